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

# The program's own setup switch writes the manifests (no display, no store).
if(TARGET quorvin AND TARGET quorvin-browser-host)
  add_test(NAME program_installs_browser_companion
    COMMAND ${CMAKE_SOURCE_DIR}/tests/browser_host/program_install_test.sh $<TARGET_FILE:quorvin>)
  set_tests_properties(program_installs_browser_companion PROPERTIES LABELS unit)
  add_test(NAME program_help_without_display
    COMMAND ${CMAKE_SOURCE_DIR}/tests/browser_host/program_help_test.sh
            $<TARGET_FILE:quorvin> $<TARGET_FILE:quorvin-browser-host>)
  set_tests_properties(program_help_without_display PROPERTIES LABELS unit)
endif()

if(QUORVIN_NODE)
  add_test(NAME browser_extension
    COMMAND ${QUORVIN_NODE} --test
            ${CMAKE_SOURCE_DIR}/browser/test/companion.test.js
            ${CMAKE_SOURCE_DIR}/browser/test/package.test.js)
  set_tests_properties(browser_extension PROPERTIES LABELS unit)
endif()

# The journey through a real browser: Debian's Chromium with the unpacked
# extension and the real host, the real core behind the test bridge, on a
# private X display. Playwright comes from the page's own node_modules, which
# the copied spec finds through a link beside it.
set(QUORVIN_JOURNEY_DIR ${CMAKE_BINARY_DIR}/browser-journey)
if(QUORVIN_NODE AND TARGET quorvin_browser_extension AND TARGET quorvin-testbridge
   AND EXISTS /usr/bin/chromium AND EXISTS ${CMAKE_SOURCE_DIR}/ui/node_modules/@playwright/test)
  set(QUORVIN_UI_DIR ${CMAKE_SOURCE_DIR}/ui)
  set(QUORVIN_TESTBRIDGE $<TARGET_FILE:quorvin-testbridge>)
  set(QUORVIN_EXTENSION_DIR ${QUORVIN_EXTENSION_OUT}/chromium)
  configure_file(${CMAKE_SOURCE_DIR}/tests/browser_host/journey/playwright.config.ts
                 ${QUORVIN_JOURNEY_DIR}/playwright.config.ts COPYONLY)
  # Paths that depend on the build configuration are filled in at generation.
  set(QUORVIN_TESTBRIDGE "@QUORVIN_TESTBRIDGE_FILE@")
  set(QUORVIN_BROWSER_HOST "@QUORVIN_BROWSER_HOST_FILE@")
  configure_file(${CMAKE_SOURCE_DIR}/tests/browser_host/journey/companion_journey.spec.ts
                 ${QUORVIN_JOURNEY_DIR}/companion_journey.spec.ts.in @ONLY)
  file(READ ${QUORVIN_JOURNEY_DIR}/companion_journey.spec.ts.in QUORVIN_JOURNEY_SPEC)
  string(REPLACE "@QUORVIN_TESTBRIDGE_FILE@" "$<TARGET_FILE:quorvin-testbridge>" QUORVIN_JOURNEY_SPEC "${QUORVIN_JOURNEY_SPEC}")
  string(REPLACE "@QUORVIN_BROWSER_HOST_FILE@" "$<TARGET_FILE:quorvin-browser-host>" QUORVIN_JOURNEY_SPEC "${QUORVIN_JOURNEY_SPEC}")
  file(GENERATE OUTPUT ${QUORVIN_JOURNEY_DIR}/companion_journey.spec.ts CONTENT "${QUORVIN_JOURNEY_SPEC}")
  file(CREATE_LINK ${CMAKE_SOURCE_DIR}/ui/node_modules ${QUORVIN_JOURNEY_DIR}/node_modules SYMBOLIC)
  # An ES module like the page's own tests, which it imports.
  file(WRITE ${QUORVIN_JOURNEY_DIR}/package.json "{ \"type\": \"module\" }\n")

  add_test(NAME browser_companion_journey
    COMMAND ${CMAKE_SOURCE_DIR}/scripts/with-xvfb -- ${QUORVIN_NODE}
            ${CMAKE_SOURCE_DIR}/ui/node_modules/@playwright/test/cli.js test --config ${QUORVIN_JOURNEY_DIR}/playwright.config.ts
    WORKING_DIRECTORY ${QUORVIN_JOURNEY_DIR})
  set_tests_properties(browser_companion_journey PROPERTIES LABELS desktop TIMEOUT 600)
endif()
