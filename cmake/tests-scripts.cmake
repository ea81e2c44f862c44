# The set-up scripts' own logic: whether the system's Node satisfies the page's
# lock file decides whether a pinned Node is installed.
if(QUORVIN_NODE)
  add_test(NAME scripts_node_engines
    COMMAND ${QUORVIN_NODE} --test ${CMAKE_SOURCE_DIR}/scripts/test/node-engines.test.js)
  set_tests_properties(scripts_node_engines PROPERTIES LABELS unit)
endif()
