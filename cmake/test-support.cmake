# Shared fixtures: temporary directories, a migrated database, recording fakes.
# The tests, the benchmarks and the fuzz target all use them, so they exist
# whenever any of those is built.
find_package(GTest REQUIRED)

add_library(quorvin_test_support STATIC
  tests/testing/test_support.cpp
  tests/testing/recording_window_host.cpp)
target_include_directories(quorvin_test_support PUBLIC ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(quorvin_test_support PUBLIC quorvin_base GTest::gtest GTest::gmock)
