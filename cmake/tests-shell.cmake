# Tests of the desktop program: unit tests of the shell's pure helpers, and the
# desktop smoke test of the real program on a virtual display.
if(QUORVIN_BUILD_SHELL)
  quorvin_test_program(quorvin_tests_shell
    GLOBS ${CMAKE_SOURCE_DIR}/tests/shell/*_test.cpp
    LIBS quorvin_shell_support)

  find_package(Python3 COMPONENTS Interpreter REQUIRED)
  add_test(NAME desktop_smoke
    COMMAND ${CMAKE_SOURCE_DIR}/scripts/with-xvfb --compositor --background "#3a6ea5" --
            ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/desktop/smoke_test.py
            --quorvin $<TARGET_FILE:quorvin> --out ${CMAKE_BINARY_DIR}/desktop-artifacts)
  set_tests_properties(desktop_smoke PROPERTIES LABELS desktop TIMEOUT 240)
endif()
