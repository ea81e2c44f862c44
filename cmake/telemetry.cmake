# Activity monitor: probes, monitor loop, installed apps, app control, permissions.
file(GLOB_RECURSE QUORVIN_TELEMETRY_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/src/telemetry/*.cpp
  ${CMAKE_SOURCE_DIR}/src/permissions/*.cpp
  ${CMAKE_SOURCE_DIR}/src/commands/telemetry_*.cpp
  ${CMAKE_SOURCE_DIR}/src/commands/permission_*.cpp)
list(REMOVE_ITEM QUORVIN_TELEMETRY_SOURCES ${CMAKE_SOURCE_DIR}/src/telemetry/telemetry_schema.cpp)
add_library(quorvin_telemetry OBJECT ${QUORVIN_TELEMETRY_SOURCES})
target_link_libraries(quorvin_telemetry PUBLIC quorvin_base)
