find_package(benchmark REQUIRED)
# Each bench/*.cpp is one Google Benchmark program against the core.
file(GLOB QUORVIN_BENCH_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/*_bench.cpp)
foreach(source ${QUORVIN_BENCH_SOURCES})
  get_filename_component(name ${source} NAME_WE)
  add_executable(${name} ${source})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE quorvin_core quorvin_test_support benchmark::benchmark)
endforeach()
