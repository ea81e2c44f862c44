# The desktop program: a GTK 3 + WebKitGTK 4.1 window around the core, with
# the built UI bundle (ui/dist) embedded as a GResource.
pkg_check_modules(GLIB2 REQUIRED IMPORTED_TARGET glib-2.0)
pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
pkg_check_modules(WEBKITGTK REQUIRED IMPORTED_TARGET webkit2gtk-4.1)
find_program(GLIB_COMPILE_RESOURCES glib-compile-resources REQUIRED)

option(QUORVIN_BENCH_COMMANDS "Register benchmark-only commands (never in a shipped build)" OFF)

# The bundle's file list is read when CMake configures; CONFIGURE_DEPENDS makes a
# rebuilt bundle with new hashed file names trigger a fresh configure. When the
# bundle is missing the list is empty and the generator below stops the build
# with a message saying how to build the UI.
file(GLOB_RECURSE QUORVIN_UI_FILES CONFIGURE_DEPENDS "${QUORVIN_UI_DIST}/*")
set(QUORVIN_UI_GEN_DIR "${CMAKE_BINARY_DIR}/generated/shell")
add_custom_command(
  OUTPUT "${QUORVIN_UI_GEN_DIR}/ui_bundle.gresource.xml" "${QUORVIN_UI_GEN_DIR}/ui_bundle_resources.c"
  COMMAND ${CMAKE_COMMAND} -DUI_DIST=${QUORVIN_UI_DIST}
          -DOUT_XML=${QUORVIN_UI_GEN_DIR}/ui_bundle.gresource.xml
          -P ${CMAKE_SOURCE_DIR}/cmake/shell_gresource.cmake
  COMMAND ${GLIB_COMPILE_RESOURCES} --sourcedir=${QUORVIN_UI_DIST} --generate-source
          --c-name quorvin_ui --target=${QUORVIN_UI_GEN_DIR}/ui_bundle_resources.c
          ${QUORVIN_UI_GEN_DIR}/ui_bundle.gresource.xml
  DEPENDS ${QUORVIN_UI_FILES} ${CMAKE_SOURCE_DIR}/cmake/shell_gresource.cmake
  COMMENT "Embedding the UI bundle from ${QUORVIN_UI_DIST}"
  VERBATIM)

# Pure helpers of the shell (message shapes, MIME types, URL checks): GLib only,
# so unit tests can link them without a display.
add_library(quorvin_shell_support STATIC
  src/shell/bridge_messages.cpp
  src/shell/bundle_paths.cpp
  src/shell/program_status.cpp
  src/shell/sway_placement.cpp)
target_include_directories(quorvin_shell_support PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(quorvin_shell_support PUBLIC quorvin_base PkgConfig::GLIB2)

# The window, the webview and the page bridge. The bundle itself is compiled
# into the executable (its resources register themselves at load time, which a
# static library could drop), so tests can link this with a page of their own.
add_library(quorvin_shell STATIC
  src/shell/bundle_scheme.cpp
  src/shell/console_forwarding.cpp
  src/shell/data_dialogs.cpp
  src/shell/gtk_window_host.cpp
  src/shell/main_window.cpp
  src/shell/page_bridge.cpp
  src/shell/page_event_sink.cpp
  src/shell/startup_facts.cpp)
target_link_libraries(quorvin_shell PUBLIC quorvin_shell_support PkgConfig::GTK3 PkgConfig::WEBKITGTK)
# The web inspector is a developer tool: only debug builds may open it.
target_compile_definitions(quorvin_shell PRIVATE $<$<CONFIG:Debug>:QUORVIN_DEVELOPER_EXTRAS=1>)
# WebKit's accelerated compositing: "never" (the product's, chosen by
# measurement, see the design notes) or "default" (WebKit's own, on). The
# option exists so that bench/screens_bench.sh can build and measure both.
set(QUORVIN_WEBKIT_ACCELERATION "never" CACHE STRING "WebKit hardware-acceleration policy: never or default")
set_property(CACHE QUORVIN_WEBKIT_ACCELERATION PROPERTY STRINGS never default)
if(QUORVIN_WEBKIT_ACCELERATION STREQUAL "never")
  target_compile_definitions(quorvin_shell PRIVATE QUORVIN_WEBKIT_ACCELERATION_NEVER=1)
elseif(NOT QUORVIN_WEBKIT_ACCELERATION STREQUAL "default")
  message(FATAL_ERROR "QUORVIN_WEBKIT_ACCELERATION must be default or never, not ${QUORVIN_WEBKIT_ACCELERATION}")
endif()

add_executable(quorvin
  src/main/main.cpp
  "${QUORVIN_UI_GEN_DIR}/ui_bundle_resources.c")
target_link_libraries(quorvin PRIVATE quorvin_core quorvin_shell)
if(QUORVIN_BENCH_COMMANDS)
  target_compile_definitions(quorvin PRIVATE QUORVIN_BENCH_COMMANDS=1)
endif()
install(TARGETS quorvin RUNTIME DESTINATION bin)
