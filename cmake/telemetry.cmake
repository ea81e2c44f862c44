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
  list(FILTER QUORVIN_TELEMETRY_SOURCES EXCLUDE REGEX "/platform/x11_[^/]*\\.cpp$")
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

add_library(quorvin_telemetry OBJECT ${QUORVIN_TELEMETRY_SOURCES})
target_link_libraries(quorvin_telemetry PUBLIC quorvin_base)
if(NOT APPLE)
  target_compile_definitions(quorvin_telemetry PRIVATE QUORVIN_HAVE_X11=1)
  target_link_libraries(quorvin_telemetry PUBLIC quorvin_x11)
else()
  target_link_libraries(quorvin_telemetry PUBLIC "-framework AppKit")
endif()
