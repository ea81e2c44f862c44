# Badges, streaks and lifetime counters.
file(GLOB QUORVIN_BADGES_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/src/badges/*.cpp
  ${CMAKE_SOURCE_DIR}/src/commands/badge_*.cpp)
list(REMOVE_ITEM QUORVIN_BADGES_SOURCES ${CMAKE_SOURCE_DIR}/src/badges/badge_schema.cpp)

# The badge catalogue has one source, shared with the page (which imports the
# same file). The native build embeds its bytes as a string literal; the
# program parses and checks them once, on first use. Editing the file
# re-runs this step.
set(QUORVIN_BADGE_CATALOGUE ${CMAKE_SOURCE_DIR}/ui/src/badges/catalogue.json)
set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${QUORVIN_BADGE_CATALOGUE})
file(READ ${QUORVIN_BADGE_CATALOGUE} QUORVIN_BADGE_CATALOGUE_JSON)
string(JSON QUORVIN_BADGE_COUNT ERROR_VARIABLE QUORVIN_BADGE_JSON_ERROR LENGTH "${QUORVIN_BADGE_CATALOGUE_JSON}")
if(QUORVIN_BADGE_JSON_ERROR)
  message(FATAL_ERROR "Badge catalogue ${QUORVIN_BADGE_CATALOGUE} is not a JSON array: ${QUORVIN_BADGE_JSON_ERROR}")
endif()
string(FIND "${QUORVIN_BADGE_CATALOGUE_JSON}" ")catalogue\"" QUORVIN_BADGE_DELIMITER_AT)
if(NOT QUORVIN_BADGE_DELIMITER_AT EQUAL -1)
  message(FATAL_ERROR "Badge catalogue contains the text that ends its embedding literal: )catalogue\"")
endif()
set(QUORVIN_BADGE_CATALOGUE_CPP ${CMAKE_BINARY_DIR}/generated/badges/catalogue_data.cpp)
file(CONFIGURE OUTPUT ${QUORVIN_BADGE_CATALOGUE_CPP} @ONLY CONTENT [==[
// Generated from ui/src/badges/catalogue.json by cmake/badges.cmake; do not edit.
#include "badges/catalogue_data.h"

namespace quorvin::badges {

std::string_view catalogue_json() {
  static constexpr char kJson[] = R"catalogue(@QUORVIN_BADGE_CATALOGUE_JSON@)catalogue";
  return {kJson, sizeof kJson - 1};
}

}  // namespace quorvin::badges
]==])

add_library(quorvin_badges OBJECT ${QUORVIN_BADGES_SOURCES} ${QUORVIN_BADGE_CATALOGUE_CPP})
target_link_libraries(quorvin_badges PUBLIC quorvin_base)
