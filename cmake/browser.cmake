# The browser companion: the WebExtension packaged for each browser family,
# and the native-messaging host the browsers start, which relays between the
# extension and the running program over the user's private socket. The
# program's side (the hub and the socket listener) is part of the telemetry
# library; the host shares only the framing and socket files with it.
include(GNUInstallDirs)

set(QUORVIN_COMPANION_SHARED_SOURCES
  ${CMAKE_SOURCE_DIR}/src/telemetry/companion/message_frame.cpp
  ${CMAKE_SOURCE_DIR}/src/telemetry/companion/companion_socket.cpp
  ${CMAKE_SOURCE_DIR}/src/telemetry/companion/companion_install.cpp)

# Small on purpose: no database, no X, nothing of the core.
add_library(quorvin_browser_host_lib STATIC
  ${CMAKE_SOURCE_DIR}/src/browser_host/host_session.cpp
  ${CMAKE_SOURCE_DIR}/src/bridge/json_depth.cpp
  ${QUORVIN_COMPANION_SHARED_SOURCES})
target_include_directories(quorvin_browser_host_lib PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(quorvin_browser_host_lib PUBLIC nlohmann_json::nlohmann_json)

add_executable(quorvin-browser-host ${CMAKE_SOURCE_DIR}/src/browser_host/main.cpp)
target_link_libraries(quorvin-browser-host PRIVATE quorvin_browser_host_lib)
# Beside the program in the build folder, where the program looks for it.
set_target_properties(quorvin-browser-host PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

# The unpacked extension folders (and .zip/.xpi when zip is installed) in
# <build>/browser/{chromium,firefox}.
find_program(QUORVIN_NODE node)
set(QUORVIN_EXTENSION_OUT ${CMAKE_BINARY_DIR}/browser)
file(GLOB QUORVIN_EXTENSION_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/browser/extension/*.json
  ${CMAKE_SOURCE_DIR}/browser/extension/src/*.js)
if(QUORVIN_NODE)
  add_custom_command(
    OUTPUT ${QUORVIN_EXTENSION_OUT}/chromium/manifest.json ${QUORVIN_EXTENSION_OUT}/firefox/manifest.json
    COMMAND ${QUORVIN_NODE} ${CMAKE_SOURCE_DIR}/browser/package.mjs ${QUORVIN_EXTENSION_OUT}
    DEPENDS ${CMAKE_SOURCE_DIR}/browser/package.mjs ${QUORVIN_EXTENSION_SOURCES}
    COMMENT "Packaging the browser companion"
    VERBATIM)
  add_custom_target(quorvin_browser_extension ALL
    DEPENDS ${QUORVIN_EXTENSION_OUT}/chromium/manifest.json ${QUORVIN_EXTENSION_OUT}/firefox/manifest.json)
  install(DIRECTORY ${QUORVIN_EXTENSION_OUT}/chromium ${QUORVIN_EXTENSION_OUT}/firefox
          DESTINATION ${CMAKE_INSTALL_DATADIR}/quorvin/browser-companion)
  # Only packaged when zip is installed; the install command names it when it is there.
  install(FILES ${QUORVIN_EXTENSION_OUT}/quorvin-companion-firefox.xpi
          DESTINATION ${CMAKE_INSTALL_DATADIR}/quorvin/browser-companion OPTIONAL)
else()
  message(WARNING "node not found: the browser companion extension is not packaged")
endif()

install(TARGETS quorvin-browser-host RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/quorvin)
# An install for this machine's user also tells the user's browsers where the
# host is; a staged install (DESTDIR, or CPack's staging folder) cannot know
# the user, who runs `quorvin --install-browser-companion` instead.
install(CODE "
  if(\"\$ENV{DESTDIR}\" STREQUAL \"\" AND NOT \"\${CMAKE_INSTALL_PREFIX}\" MATCHES \"/_CPack_Packages/\")
    execute_process(
      COMMAND \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBEXECDIR}/quorvin/quorvin-browser-host\" --install-manifests
      RESULT_VARIABLE quorvin_manifests_result)
    if(NOT quorvin_manifests_result EQUAL 0)
      message(WARNING \"The browser companion's manifests were not written (\${quorvin_manifests_result})\")
    endif()
  else()
    message(STATUS \"Staged install: run quorvin --install-browser-companion as the user to connect the browsers\")
  endif()")
