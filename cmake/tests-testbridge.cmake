# The test bridge's own tests: token checks, commands, events, clock, files.
if(TARGET quorvin_testbridge_lib)
  add_executable(quorvin_tests_testbridge ${CMAKE_SOURCE_DIR}/tests/testbridge/testbridge_test.cpp)
  target_link_libraries(quorvin_tests_testbridge PRIVATE quorvin_testbridge_lib GTest::gtest_main)
  gtest_discover_tests(quorvin_tests_testbridge DISCOVERY_TIMEOUT 60 PROPERTIES LABELS unit)
endif()
