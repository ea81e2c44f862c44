# Badges, streaks and lifetime counters.
file(GLOB QUORVIN_BADGES_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/src/badges/*.cpp
  ${CMAKE_SOURCE_DIR}/src/commands/badge_*.cpp)
list(REMOVE_ITEM QUORVIN_BADGES_SOURCES ${CMAKE_SOURCE_DIR}/src/badges/badge_schema.cpp)
add_library(quorvin_badges OBJECT ${QUORVIN_BADGES_SOURCES})
target_link_libraries(quorvin_badges PUBLIC quorvin_base)
