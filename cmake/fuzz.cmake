# libFuzzer over CommandRegistry::invoke (address and undefined-behaviour
# sanitizers are switched on for every target near the top of the build).
# Configure with CC=clang CXX=clang++ -DQUORVIN_BUILD_FUZZ=ON -DQUORVIN_BUILD_SHELL=OFF.
add_executable(registry_fuzz ${CMAKE_SOURCE_DIR}/fuzz/registry_fuzz.cpp)
target_include_directories(registry_fuzz PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(registry_fuzz PRIVATE quorvin_core quorvin_test_support)
target_link_options(registry_fuzz PRIVATE -fsanitize=fuzzer)
