# How the program lives on a Linux desktop: the tray icon and the bar's menu,
# the quit path, one program per data directory, start at login, the global
# capture key; and what `cmake --install` puts on the system (the program, its
# desktop entry, icons and AppStream data). Included after shell.cmake.
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
# Both are optional at build time: without them the program has no tray icon
# (the bar's menu remains) or no global capture key.
pkg_check_modules(APPINDICATOR IMPORTED_TARGET ayatana-appindicator3-0.1)
pkg_check_modules(KEYBINDER IMPORTED_TARGET keybinder-3.0)
if(NOT APPINDICATOR_FOUND)
  message(WARNING "libayatana-appindicator3-dev not found: building without the tray icon")
endif()
if(NOT KEYBINDER_FOUND)
  message(WARNING "libkeybinder-3.0-dev not found: building without the global capture key")
endif()

set(QUORVIN_DATA_DIR ${CMAKE_SOURCE_DIR}/data)
set(QUORVIN_ICON_DIR ${QUORVIN_DATA_DIR}/icons/hicolor)
set(QUORVIN_ICON_FILES
  ${QUORVIN_ICON_DIR}/scalable/apps/app.quorvin.desktop.svg
  ${QUORVIN_ICON_DIR}/48x48/apps/app.quorvin.desktop.png
  ${QUORVIN_ICON_DIR}/128x128/apps/app.quorvin.desktop.png
  ${QUORVIN_ICON_DIR}/256x256/apps/app.quorvin.desktop.png)

# Desktop rules that need no display: the tray's menu model, the page's
# "desktop" requests, the autostart entry, the instance lock and the probe
# that keeps a capture from counting as a switch.
add_library(quorvin_desktop_support STATIC
  src/shell/tray_menu.cpp
  src/shell/desktop_messages.cpp
  src/shell/autostart.cpp
  src/shell/instance_lock.cpp
  src/shell/capture_probe.cpp
  src/shell/visibility_rules.cpp)
target_include_directories(quorvin_desktop_support PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(quorvin_desktop_support PUBLIC quorvin_core)

set(QUORVIN_ICON_RESOURCES ${CMAKE_BINARY_DIR}/generated/shell/icon_resources.c)
add_custom_command(
  OUTPUT ${QUORVIN_ICON_RESOURCES}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated/shell
  COMMAND ${GLIB_COMPILE_RESOURCES} --sourcedir=${QUORVIN_ICON_DIR} --generate-source --manual-register
          --c-name quorvin_icons --target=${QUORVIN_ICON_RESOURCES}
          ${QUORVIN_DATA_DIR}/icons/icons.gresource.xml
  DEPENDS ${QUORVIN_DATA_DIR}/icons/icons.gresource.xml ${QUORVIN_ICON_FILES}
  VERBATIM)

# The GTK side: tray, capture key, focus hand-back, quit question.
add_library(quorvin_desktop STATIC
  src/shell/tray.cpp
  src/shell/capture_key.cpp
  src/shell/focus_return.cpp
  src/shell/desktop_services.cpp
  src/shell/visibility_watch.cpp
  src/shell/status_hub.cpp
  src/shell/command_server.cpp
  src/shell/remote_commands.cpp
  src/shell/dbus_interface.cpp
  src/shell/quiet_notifications.cpp
  src/shell/global_shortcuts.cpp
  src/shell/wayland_focus_return.cpp
  ${QUORVIN_ICON_RESOURCES})
target_link_libraries(quorvin_desktop PUBLIC quorvin_desktop_support quorvin_shell PkgConfig::X11)
# Whether anyone can see the bar: the screensaver (xcb, as the X11 probe reads it) and DPMS (Xext).
pkg_check_modules(QUORVIN_SIGHT REQUIRED IMPORTED_TARGET xcb xcb-screensaver xext)
target_link_libraries(quorvin_desktop PRIVATE PkgConfig::QUORVIN_SIGHT)
if(QUORVIN_TEST_AUTOMATION)
  target_compile_definitions(quorvin_desktop PRIVATE QUORVIN_TEST_AUTOMATION=1)
endif()
# A program run from its build folder finds its tray icon in the source tree.
target_compile_definitions(quorvin_desktop PRIVATE QUORVIN_SOURCE_ICON_DIR="${QUORVIN_DATA_DIR}/icons")
if(APPINDICATOR_FOUND)
  target_link_libraries(quorvin_desktop PRIVATE PkgConfig::APPINDICATOR)
  target_compile_definitions(quorvin_desktop PRIVATE QUORVIN_HAVE_APPINDICATOR=1)
  # The library's own headers use GLib API it has since deprecated.
  target_compile_options(quorvin_desktop PRIVATE -Wno-deprecated-declarations)
endif()
if(KEYBINDER_FOUND)
  target_link_libraries(quorvin_desktop PRIVATE PkgConfig::KEYBINDER)
  target_compile_definitions(quorvin_desktop PRIVATE QUORVIN_HAVE_KEYBINDER=1)
endif()

target_link_libraries(quorvin PRIVATE quorvin_desktop)

# Installed files. The desktop entry's name is the application id, so the
# window (GtkApplication id, WM_CLASS "quorvin") and the entry match.
include(GNUInstallDirs)
install(FILES ${QUORVIN_DATA_DIR}/app.quorvin.desktop.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${QUORVIN_DATA_DIR}/app.quorvin.desktop.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(icon ${QUORVIN_ICON_FILES})
  file(RELATIVE_PATH relative ${QUORVIN_ICON_DIR} ${icon})
  get_filename_component(folder ${relative} DIRECTORY)
  install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${folder})
endforeach()
