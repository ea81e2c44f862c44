include(GoogleTest)

# One test program per area, so an area builds and runs on its own.
function(quorvin_test_program name)
  cmake_parse_arguments(ARG "" "" "GLOBS;LIBS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${ARG_GLOBS})
  # The tests that run against a live compositor (tests/telemetry/gnome,
  # tests/telemetry/kwin) are programs of their own, with the defines and the
  # helper windows their cmake files give them; they must not also land here.
  list(FILTER sources EXCLUDE REGEX "/tests/telemetry/(gnome|kwin)/")
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} quorvin_test_support GTest::gtest_main GTest::gmock)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS unit)
endfunction()

quorvin_test_program(quorvin_tests_base
  GLOBS ${CMAKE_SOURCE_DIR}/tests/bridge/*_test.cpp
        ${CMAKE_SOURCE_DIR}/tests/support/*_test.cpp
        ${CMAKE_SOURCE_DIR}/tests/storage/database_test.cpp
        ${CMAKE_SOURCE_DIR}/tests/storage/migrations_test.cpp
        ${CMAKE_SOURCE_DIR}/tests/commands/window_commands_test.cpp
        ${CMAKE_SOURCE_DIR}/tests/commands/system_commands_test.cpp
  LIBS quorvin_base)

# The command hammer needs every command area behind one registry: the core.
quorvin_test_program(quorvin_tests_core
  GLOBS ${CMAKE_SOURCE_DIR}/tests/main/*_test.cpp
        ${CMAKE_SOURCE_DIR}/tests/commands/command_hammer_test.cpp
  LIBS quorvin_core)

quorvin_test_program(quorvin_tests_records
  GLOBS ${CMAKE_SOURCE_DIR}/tests/models/*_test.cpp
        ${CMAKE_SOURCE_DIR}/tests/storage/*_store_test.cpp
        ${CMAKE_SOURCE_DIR}/tests/commands/data_*_test.cpp
  LIBS quorvin_base quorvin_records)

quorvin_test_program(quorvin_tests_telemetry
  GLOBS ${CMAKE_SOURCE_DIR}/tests/telemetry/*_test.cpp
        ${CMAKE_SOURCE_DIR}/tests/permissions/*_test.cpp
        ${CMAKE_SOURCE_DIR}/tests/commands/telemetry_*_test.cpp
        ${CMAKE_SOURCE_DIR}/tests/commands/permission_*_test.cpp
  LIBS quorvin_base quorvin_telemetry)

quorvin_test_program(quorvin_tests_badges
  GLOBS ${CMAKE_SOURCE_DIR}/tests/badges/*_test.cpp
        ${CMAKE_SOURCE_DIR}/tests/commands/badge_*_test.cpp
  LIBS quorvin_base quorvin_badges)

# Areas with desktop (Xvfb) or browser tests add them here.
file(GLOB QUORVIN_EXTRA_TEST_CMAKE CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/cmake/tests-*.cmake)
foreach(extra ${QUORVIN_EXTRA_TEST_CMAKE})
  include(${extra})
endforeach()
