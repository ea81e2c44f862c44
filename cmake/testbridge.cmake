# The loopback HTTP test bridge: the real core behind 127.0.0.1 for browser and
# script tests. Test-only: never installed.
pkg_check_modules(CPP_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)

file(GLOB QUORVIN_TESTBRIDGE_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/testbridge/*.cpp)
list(REMOVE_ITEM QUORVIN_TESTBRIDGE_SOURCES ${CMAKE_SOURCE_DIR}/tools/testbridge/main.cpp)

add_library(quorvin_testbridge_lib STATIC
  ${QUORVIN_TESTBRIDGE_SOURCES}
  # The recording window is the same fake the unit tests use.
  ${CMAKE_SOURCE_DIR}/tests/testing/recording_window_host.cpp)
target_include_directories(quorvin_testbridge_lib PUBLIC
  ${CMAKE_SOURCE_DIR}/tools/testbridge
  ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(quorvin_testbridge_lib PUBLIC quorvin_core PkgConfig::CPP_HTTPLIB Threads::Threads)
# Newer cpp-httplib builds (Debian 13's 0.18) call OpenSSL from their inline
# code but do not name libcrypto in their pkg-config file; with the linker's
# --as-needed the library is kept only where it is really used.
find_package(OpenSSL COMPONENTS Crypto)
if(OpenSSL_FOUND)
  target_link_libraries(quorvin_testbridge_lib PUBLIC OpenSSL::Crypto)
endif()

add_executable(quorvin-testbridge ${CMAKE_SOURCE_DIR}/tools/testbridge/main.cpp)
target_link_libraries(quorvin-testbridge PRIVATE quorvin_testbridge_lib)
set_target_properties(quorvin-testbridge PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools/testbridge)
