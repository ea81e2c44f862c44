# Stored records: models, record stores and the data commands.
file(GLOB QUORVIN_RECORDS_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/src/models/*.cpp
  ${CMAKE_SOURCE_DIR}/src/storage/*_store.cpp
  ${CMAKE_SOURCE_DIR}/src/commands/data_*.cpp)
add_library(quorvin_records OBJECT ${QUORVIN_RECORDS_SOURCES})
target_link_libraries(quorvin_records PUBLIC quorvin_base)
