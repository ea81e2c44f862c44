# Tests of the browser companion: the host's framing and relaying, the
# socket's user check, the extension's logic (Node's test runner), and the
# journey through a real Chromium under Xvfb.
if(TARGET quorvin_browser_host_lib)
  # Connects to the program's socket as whatever user runs it (the user
  # check runs it as another one through setpriv).
  add_executable(quorvin_companion_test_client ${CMAKE_SOURCE_DIR}/tests/browser_host/companion_test_client.cpp)
  target_link_libraries(quorvin_companion_test_client PRIVATE quorvin_browser_host_lib)

  file(GLOB QUORVIN_BROWSER_HOST_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/browser_host/*_test.cpp)
  add_executable(quorvin_tests_browser_host ${QUORVIN_BROWSER_HOST_TESTS})
  target_link_libraries(quorvin_tests_browser_host PRIVATE
    quorvin_browser_host_lib quorvin_base quorvin_telemetry quorvin_test_support GTest::gtest_main GTest::gmock)
  target_compile_definitions(quorvin_tests_browser_host PRIVATE
    QUORVIN_BROWSER_HOST="$<TARGET_FILE:quorvin-browser-host>"
    QUORVIN_COMPANION_TEST_CLIENT="$<TARGET_FILE:quorvin_companion_test_client>")
  add_dependencies(quorvin_tests_browser_host quorvin-browser-host quorvin_companion_test_client)
  gtest_discover_tests(quorvin_tests_browser_host DISCOVERY_TIMEOUT 60 PROPERTIES LABELS unit)
endif()

if(QUORVIN_NODE)
  add_test(NAME browser_extension
    COMMAND ${QUORVIN_NODE} --test
            ${CMAKE_SOURCE_DIR}/browser/test/companion.test.js
            ${CMAKE_SOURCE_DIR}/browser/test/package.test.js)
  set_tests_properties(browser_extension PROPERTIES LABELS unit)
endif()
