# Desktop tests of the activity monitor: the X11 probe, the loop and app
# control against real windows on a private Xvfb + openbox display.
if(NOT APPLE)
  add_executable(quorvin_x11_test_client ${CMAKE_SOURCE_DIR}/tests/telemetry/desktop/x11_test_client.cpp)
  target_link_libraries(quorvin_x11_test_client PRIVATE PkgConfig::QUORVIN_X11)

  file(GLOB QUORVIN_TELEMETRY_DESKTOP_SOURCES CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/tests/telemetry/desktop/*_desktop.cpp)
  add_executable(quorvin_tests_telemetry_desktop ${QUORVIN_TELEMETRY_DESKTOP_SOURCES})
  target_link_libraries(quorvin_tests_telemetry_desktop PRIVATE
    quorvin_base quorvin_telemetry quorvin_test_support GTest::gtest_main GTest::gmock)
  target_compile_definitions(quorvin_tests_telemetry_desktop PRIVATE
    QUORVIN_X11_TEST_CLIENT="$<TARGET_FILE:quorvin_x11_test_client>")
  add_dependencies(quorvin_tests_telemetry_desktop quorvin_x11_test_client)

  add_test(NAME telemetry_desktop
    COMMAND ${CMAKE_SOURCE_DIR}/scripts/with-xvfb -- $<TARGET_FILE:quorvin_tests_telemetry_desktop>)
  set_tests_properties(telemetry_desktop PROPERTIES LABELS desktop TIMEOUT 300)
endif()

# The scripted probe's endpoints on the test bridge.
if(TARGET quorvin_testbridge_lib)
  add_executable(quorvin_tests_probe_endpoints ${CMAKE_SOURCE_DIR}/tests/telemetry/bridge/probe_endpoints_bridge.cpp)
  target_link_libraries(quorvin_tests_probe_endpoints PRIVATE
    quorvin_testbridge_lib quorvin_test_support GTest::gtest_main)
  gtest_discover_tests(quorvin_tests_probe_endpoints DISCOVERY_TIMEOUT 60 PROPERTIES LABELS unit)
endif()

# Desktop tests of the wlroots probe and app control under a private headless
# sway with foot terminals as the applications.
if(NOT APPLE)
  add_executable(quorvin_tests_telemetry_sway ${CMAKE_SOURCE_DIR}/tests/telemetry/wayland/wlr_monitor_sway.cpp)
  target_link_libraries(quorvin_tests_telemetry_sway PRIVATE
    quorvin_base quorvin_telemetry quorvin_test_support GTest::gtest_main GTest::gmock)
  add_test(NAME telemetry_sway
    COMMAND ${CMAKE_SOURCE_DIR}/scripts/with-sway -- $<TARGET_FILE:quorvin_tests_telemetry_sway>)
  set_tests_properties(telemetry_sway PROPERTIES LABELS desktop TIMEOUT 300)

  # The Wayland read loop both probes run, against a socket pair the test
  # holds the compositor's end of.
  add_executable(quorvin_tests_wayland_loop ${CMAKE_SOURCE_DIR}/tests/telemetry/wayland/wayland_loop_socketpair.cpp)
  target_link_libraries(quorvin_tests_wayland_loop PRIVATE
    quorvin_wayland_loop PkgConfig::QUORVIN_WAYLAND quorvin_test_support GTest::gtest_main)
  gtest_discover_tests(quorvin_tests_wayland_loop DISCOVERY_TIMEOUT 60 PROPERTIES LABELS unit)

  # The path where nothing can be watched, under a private headless weston.
  add_executable(quorvin_tests_telemetry_weston ${CMAKE_SOURCE_DIR}/tests/telemetry/wayland/unavailable_weston.cpp)
  target_link_libraries(quorvin_tests_telemetry_weston PRIVATE
    quorvin_base quorvin_telemetry quorvin_test_support GTest::gtest_main)
  add_test(NAME telemetry_weston
    COMMAND ${CMAKE_SOURCE_DIR}/scripts/with-weston -- $<TARGET_FILE:quorvin_tests_telemetry_weston>)
  set_tests_properties(telemetry_weston PROPERTIES LABELS desktop TIMEOUT 120)
endif()

# Desktop tests of the KDE Plasma probe and app control under a private
# headless KWin with GTK 3 windows as the applications. The factory's own
# watch holds the bus name for the rest of its process, so its test runs in
# a process (and a KWin) of its own.
if(NOT APPLE)
  add_executable(quorvin_kwin_test_client ${CMAKE_SOURCE_DIR}/tests/telemetry/kwin/kwin_test_client.cpp)
  target_link_libraries(quorvin_kwin_test_client PRIVATE PkgConfig::GTK3)
  add_executable(quorvin_tests_telemetry_kwin ${CMAKE_SOURCE_DIR}/tests/telemetry/kwin/kwin_monitor_kwin.cpp)
  target_link_libraries(quorvin_tests_telemetry_kwin PRIVATE
    quorvin_base quorvin_telemetry quorvin_test_support GTest::gtest_main GTest::gmock)
  target_compile_definitions(quorvin_tests_telemetry_kwin PRIVATE
    QUORVIN_KWIN_TEST_CLIENT="$<TARGET_FILE:quorvin_kwin_test_client>"
    QUORVIN_KWIN_WATCH_SCRIPT="${CMAKE_SOURCE_DIR}/data/kwin/quorvin-watch.js")
  # Input under a headless KWin: its fake-input protocol (plasma-wayland-protocols),
  # which KWin offers only to the program scripts/with-kwin --fake-input names.
  find_file(QUORVIN_FAKE_INPUT_XML fake-input.xml PATHS /usr/share/plasma-wayland-protocols NO_DEFAULT_PATH)
  if(NOT QUORVIN_FAKE_INPUT_XML)
    message(FATAL_ERROR "plasma-wayland-protocols' fake-input.xml not found: run scripts/install-deps.sh")
  endif()
  add_custom_command(
    OUTPUT ${QUORVIN_WLR_GENERATED}/fake-input-client-protocol.h ${QUORVIN_WLR_GENERATED}/fake-input-protocol.c
    COMMAND ${QUORVIN_WAYLAND_SCANNER} client-header ${QUORVIN_FAKE_INPUT_XML} ${QUORVIN_WLR_GENERATED}/fake-input-client-protocol.h
    COMMAND ${QUORVIN_WAYLAND_SCANNER} private-code ${QUORVIN_FAKE_INPUT_XML} ${QUORVIN_WLR_GENERATED}/fake-input-protocol.c
    DEPENDS ${QUORVIN_FAKE_INPUT_XML}
    VERBATIM)
  add_executable(quorvin_kwin_fake_input ${CMAKE_SOURCE_DIR}/tests/telemetry/kwin/kwin_fake_input.cpp
    ${QUORVIN_WLR_GENERATED}/fake-input-client-protocol.h ${QUORVIN_WLR_GENERATED}/fake-input-protocol.c)
  target_include_directories(quorvin_kwin_fake_input PRIVATE ${QUORVIN_WLR_GENERATED})
  target_link_libraries(quorvin_kwin_fake_input PRIVATE PkgConfig::QUORVIN_WAYLAND)
  target_compile_definitions(quorvin_tests_telemetry_kwin PRIVATE
    QUORVIN_KWIN_FAKE_INPUT="$<TARGET_FILE:quorvin_kwin_fake_input>")
  add_dependencies(quorvin_tests_telemetry_kwin quorvin_kwin_test_client quorvin_kwin_fake_input)
  add_test(NAME telemetry_kwin
    COMMAND ${CMAKE_SOURCE_DIR}/scripts/with-kwin --fake-input $<TARGET_FILE:quorvin_kwin_fake_input>
            -- $<TARGET_FILE:quorvin_tests_telemetry_kwin> --gtest_filter=-KWinFactory.*)
  add_test(NAME telemetry_kwin_factory
    COMMAND ${CMAKE_SOURCE_DIR}/scripts/with-kwin -- $<TARGET_FILE:quorvin_tests_telemetry_kwin>
            --gtest_filter=KWinFactory.*)
  set_tests_properties(telemetry_kwin telemetry_kwin_factory PROPERTIES LABELS desktop TIMEOUT 300)

  # The watch against a stand-in for KWin's scripting on a private bus.
  add_executable(quorvin_tests_kwin_watch ${CMAKE_SOURCE_DIR}/tests/telemetry/kwin/kwin_desktop_test.cpp)
  target_link_libraries(quorvin_tests_kwin_watch PRIVATE
    quorvin_base quorvin_telemetry quorvin_test_support GTest::gtest_main GTest::gmock)
  target_compile_definitions(quorvin_tests_kwin_watch PRIVATE
    QUORVIN_KWIN_WATCH_SCRIPT="${CMAKE_SOURCE_DIR}/data/kwin/quorvin-watch.js")
  add_test(NAME telemetry_kwin_watch COMMAND dbus-run-session -- $<TARGET_FILE:quorvin_tests_kwin_watch>)
  set_tests_properties(telemetry_kwin_watch PROPERTIES LABELS unit TIMEOUT 120)
endif()
