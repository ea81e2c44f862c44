# Activity monitor: probes, monitor loop, installed apps, app control, permissions.
file(GLOB_RECURSE QUORVIN_TELEMETRY_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/src/telemetry/*.cpp
  ${CMAKE_SOURCE_DIR}/src/permissions/*.cpp
  ${CMAKE_SOURCE_DIR}/src/commands/telemetry_*.cpp
  ${CMAKE_SOURCE_DIR}/src/commands/permission_*.cpp)

# The X11 probe and app control (xcb for reading, libxdo for acting). Only
# src/telemetry/platform/x11_*.cpp include X headers.
if(NOT APPLE)
  pkg_check_modules(QUORVIN_XCB REQUIRED IMPORTED_TARGET xcb xcb-ewmh xcb-icccm xcb-screensaver)
  find_library(QUORVIN_XDO_LIBRARY NAMES xdo REQUIRED)
  find_path(QUORVIN_XDO_INCLUDE NAMES xdo.h REQUIRED)
  pkg_check_modules(QUORVIN_X11 REQUIRED IMPORTED_TARGET x11)
else()
  list(FILTER QUORVIN_TELEMETRY_SOURCES EXCLUDE REGEX "/platform/((x11|wlr|kwin|gnome|wayland)_[^/]*|session_bus_names)\\.cpp$")
  # The NSWorkspace query is the only Objective-C of the macOS probe.
  enable_language(OBJCXX)
  list(APPEND QUORVIN_TELEMETRY_SOURCES ${CMAKE_SOURCE_DIR}/src/telemetry/platform/macos_workspace.mm)
endif()

# The two files that speak to the X server are a library of their own, so the
# core's objects include no X11 header; the core reaches them only through the
# probe and app-control interfaces.
if(NOT APPLE)
  set(QUORVIN_X11_SOURCES
    ${CMAKE_SOURCE_DIR}/src/telemetry/platform/x11_desktop.cpp
    ${CMAKE_SOURCE_DIR}/src/telemetry/platform/x11_app_control.cpp)
  list(REMOVE_ITEM QUORVIN_TELEMETRY_SOURCES ${QUORVIN_X11_SOURCES})
  add_library(quorvin_x11 STATIC ${QUORVIN_X11_SOURCES})
  target_include_directories(quorvin_x11 PRIVATE ${QUORVIN_XDO_INCLUDE})
  target_link_libraries(quorvin_x11 PUBLIC quorvin_base PRIVATE PkgConfig::QUORVIN_XCB PkgConfig::QUORVIN_X11
                        ${QUORVIN_XDO_LIBRARY})
endif()

# The wlroots probe: the one file that speaks Wayland is a library of its own
# too, with the client code of zwlr_foreign_toplevel_manager_v1 generated
# from the protocol's XML as Debian ships it (the wlr-protocols package where
# the release has one, else the copy in the Rust wayland-protocols sources).
if(NOT APPLE)
  pkg_check_modules(QUORVIN_WAYLAND REQUIRED IMPORTED_TARGET wayland-client)
  pkg_get_variable(QUORVIN_WAYLAND_SCANNER wayland-scanner wayland_scanner)
  if(NOT QUORVIN_WAYLAND_SCANNER)
    find_program(QUORVIN_WAYLAND_SCANNER wayland-scanner REQUIRED)
  endif()
  set(QUORVIN_WLR_TOPLEVEL wlr-foreign-toplevel-management-unstable-v1)
  pkg_get_variable(QUORVIN_WLR_PROTOCOLS_DIR wlr-protocols pkgdatadir)
  file(GLOB QUORVIN_WLR_XML_CANDIDATES
    ${QUORVIN_WLR_PROTOCOLS_DIR}/unstable/${QUORVIN_WLR_TOPLEVEL}.xml
    /usr/share/wlr-protocols/unstable/${QUORVIN_WLR_TOPLEVEL}.xml
    /usr/share/cargo/registry/wayland-protocols*/wlr-protocols/unstable/${QUORVIN_WLR_TOPLEVEL}.xml)
  if(NOT QUORVIN_WLR_XML_CANDIDATES)
    message(FATAL_ERROR "${QUORVIN_WLR_TOPLEVEL}.xml not found: run scripts/install-deps.sh")
  endif()
  list(GET QUORVIN_WLR_XML_CANDIDATES 0 QUORVIN_WLR_XML)
  set(QUORVIN_WLR_GENERATED ${CMAKE_BINARY_DIR}/generated/wayland)
  file(MAKE_DIRECTORY ${QUORVIN_WLR_GENERATED})
  add_custom_command(
    OUTPUT ${QUORVIN_WLR_GENERATED}/${QUORVIN_WLR_TOPLEVEL}-client-protocol.h
           ${QUORVIN_WLR_GENERATED}/${QUORVIN_WLR_TOPLEVEL}-protocol.c
    COMMAND ${QUORVIN_WAYLAND_SCANNER} client-header ${QUORVIN_WLR_XML}
            ${QUORVIN_WLR_GENERATED}/${QUORVIN_WLR_TOPLEVEL}-client-protocol.h
    COMMAND ${QUORVIN_WAYLAND_SCANNER} private-code ${QUORVIN_WLR_XML}
            ${QUORVIN_WLR_GENERATED}/${QUORVIN_WLR_TOPLEVEL}-protocol.c
    DEPENDS ${QUORVIN_WLR_XML}
    VERBATIM)
  # The read loop that both Wayland connections below run on their threads.
  set(QUORVIN_WAYLAND_LOOP_SOURCES ${CMAKE_SOURCE_DIR}/src/telemetry/platform/wayland_loop.cpp)
  list(REMOVE_ITEM QUORVIN_TELEMETRY_SOURCES ${QUORVIN_WAYLAND_LOOP_SOURCES})
  add_library(quorvin_wayland_loop STATIC ${QUORVIN_WAYLAND_LOOP_SOURCES})
  target_link_libraries(quorvin_wayland_loop PUBLIC quorvin_base PRIVATE PkgConfig::QUORVIN_WAYLAND)

  set(QUORVIN_WAYLAND_SOURCES ${CMAKE_SOURCE_DIR}/src/telemetry/platform/wlr_desktop.cpp)
  list(REMOVE_ITEM QUORVIN_TELEMETRY_SOURCES ${QUORVIN_WAYLAND_SOURCES})
  add_library(quorvin_wayland STATIC ${QUORVIN_WAYLAND_SOURCES}
    ${QUORVIN_WLR_GENERATED}/${QUORVIN_WLR_TOPLEVEL}-client-protocol.h
    ${QUORVIN_WLR_GENERATED}/${QUORVIN_WLR_TOPLEVEL}-protocol.c)
  target_include_directories(quorvin_wayland PRIVATE ${QUORVIN_WLR_GENERATED})
  target_link_libraries(quorvin_wayland PUBLIC quorvin_base PRIVATE quorvin_wayland_loop PkgConfig::QUORVIN_WAYLAND)

  # Idle time on KWin (and any compositor with ext_idle_notifier_v1), its
  # client code generated from wayland-protocols' staging XML.
  pkg_get_variable(QUORVIN_WAYLAND_PROTOCOLS_DIR wayland-protocols pkgdatadir)
  set(QUORVIN_IDLE_XML ${QUORVIN_WAYLAND_PROTOCOLS_DIR}/staging/ext-idle-notify/ext-idle-notify-v1.xml)
  if(NOT EXISTS ${QUORVIN_IDLE_XML})
    message(FATAL_ERROR "ext-idle-notify-v1.xml not found in wayland-protocols: run scripts/install-deps.sh")
  endif()
  add_custom_command(
    OUTPUT ${QUORVIN_WLR_GENERATED}/ext-idle-notify-v1-client-protocol.h ${QUORVIN_WLR_GENERATED}/ext-idle-notify-v1-protocol.c
    COMMAND ${QUORVIN_WAYLAND_SCANNER} client-header ${QUORVIN_IDLE_XML} ${QUORVIN_WLR_GENERATED}/ext-idle-notify-v1-client-protocol.h
    COMMAND ${QUORVIN_WAYLAND_SCANNER} private-code ${QUORVIN_IDLE_XML} ${QUORVIN_WLR_GENERATED}/ext-idle-notify-v1-protocol.c
    DEPENDS ${QUORVIN_IDLE_XML}
    VERBATIM)
  set(QUORVIN_IDLE_SOURCES ${CMAKE_SOURCE_DIR}/src/telemetry/platform/kwin_idle.cpp)
  list(REMOVE_ITEM QUORVIN_TELEMETRY_SOURCES ${QUORVIN_IDLE_SOURCES})
  # sway 1.7 (Debian 12) offers only KDE's older org_kde_kwin_idle, whose XML
  # plasma-wayland-protocols ships; without it idle time needs the standard one.
  find_file(QUORVIN_KDE_IDLE_XML idle.xml PATHS /usr/share/plasma-wayland-protocols NO_DEFAULT_PATH)
  set(QUORVIN_KDE_IDLE_GENERATED)
  if(QUORVIN_KDE_IDLE_XML)
    add_custom_command(
      OUTPUT ${QUORVIN_WLR_GENERATED}/idle-client-protocol.h ${QUORVIN_WLR_GENERATED}/idle-protocol.c
      COMMAND ${QUORVIN_WAYLAND_SCANNER} client-header ${QUORVIN_KDE_IDLE_XML} ${QUORVIN_WLR_GENERATED}/idle-client-protocol.h
      COMMAND ${QUORVIN_WAYLAND_SCANNER} private-code ${QUORVIN_KDE_IDLE_XML} ${QUORVIN_WLR_GENERATED}/idle-protocol.c
      DEPENDS ${QUORVIN_KDE_IDLE_XML}
      VERBATIM)
    set(QUORVIN_KDE_IDLE_GENERATED ${QUORVIN_WLR_GENERATED}/idle-client-protocol.h ${QUORVIN_WLR_GENERATED}/idle-protocol.c)
  endif()
  add_library(quorvin_wayland_idle STATIC ${QUORVIN_IDLE_SOURCES}
    ${QUORVIN_WLR_GENERATED}/ext-idle-notify-v1-client-protocol.h ${QUORVIN_WLR_GENERATED}/ext-idle-notify-v1-protocol.c
    ${QUORVIN_KDE_IDLE_GENERATED})
  if(QUORVIN_KDE_IDLE_XML)
    target_compile_definitions(quorvin_wayland_idle PRIVATE QUORVIN_HAVE_KDE_IDLE=1)
  endif()
  target_include_directories(quorvin_wayland_idle PRIVATE ${QUORVIN_WLR_GENERATED})
  target_link_libraries(quorvin_wayland_idle PUBLIC quorvin_base PRIVATE quorvin_wayland_loop PkgConfig::QUORVIN_WAYLAND)
endif()

add_library(quorvin_telemetry OBJECT ${QUORVIN_TELEMETRY_SOURCES})
target_link_libraries(quorvin_telemetry PUBLIC quorvin_base)
if(NOT APPLE)
  target_compile_definitions(quorvin_telemetry PRIVATE QUORVIN_HAVE_X11=1 QUORVIN_HAVE_WLROOTS=1)
  # GIO for the session bus: the backend choice lists its names, and the
  # desktops watched over D-Bus speak through it.
  pkg_check_modules(QUORVIN_GIO REQUIRED IMPORTED_TARGET gio-2.0)
  target_link_libraries(quorvin_telemetry PUBLIC quorvin_x11 quorvin_wayland PkgConfig::QUORVIN_GIO)
  include(GNUInstallDirs)
  # KDE Plasma: KWin runs the watch script, found next to the program in a
  # build tree and in share/quorvin/kwin once installed.
  target_compile_definitions(quorvin_telemetry PRIVATE QUORVIN_HAVE_KWIN=1)
  target_link_libraries(quorvin_telemetry PUBLIC quorvin_wayland_idle)
  configure_file(${CMAKE_SOURCE_DIR}/data/kwin/quorvin-watch.js ${CMAKE_BINARY_DIR}/kwin/quorvin-watch.js COPYONLY)
  install(FILES ${CMAKE_SOURCE_DIR}/data/kwin/quorvin-watch.js DESTINATION ${CMAKE_INSTALL_DATADIR}/quorvin/kwin)
  # GNOME Shell: Quorvin's Shell extension, built and installed by gnome.cmake.
  target_compile_definitions(quorvin_telemetry PRIVATE QUORVIN_HAVE_GNOME=1)
  include(${CMAKE_SOURCE_DIR}/cmake/gnome.cmake)
else()
  target_link_libraries(quorvin_telemetry PUBLIC "-framework AppKit")
endif()
