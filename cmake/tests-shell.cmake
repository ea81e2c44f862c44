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

# The shell's GTK pieces against a real webview, showing a small test page
# embedded in the test program in place of the UI bundle.
if(QUORVIN_BUILD_SHELL)
  set(QUORVIN_TEST_PAGE_DIR ${CMAKE_SOURCE_DIR}/tests/shell/desktop_page)
  add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/generated/shell/test_page_resources.c
    # The directory may not exist yet when this runs before the bundle's own
    # resources are generated.
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated/shell
    COMMAND ${GLIB_COMPILE_RESOURCES} --sourcedir=${QUORVIN_TEST_PAGE_DIR} --generate-source
            --c-name quorvin_test_page --target=${CMAKE_BINARY_DIR}/generated/shell/test_page_resources.c
            ${QUORVIN_TEST_PAGE_DIR}/page.gresource.xml
    DEPENDS ${QUORVIN_TEST_PAGE_DIR}/page.gresource.xml ${QUORVIN_TEST_PAGE_DIR}/index.html
            ${QUORVIN_TEST_PAGE_DIR}/page.js
    VERBATIM)
  add_executable(quorvin_tests_shell_desktop
    ${CMAKE_SOURCE_DIR}/tests/shell/shell_desktop.cpp
    ${CMAKE_SOURCE_DIR}/tests/shell/data_dialogs_desktop.cpp
    ${CMAKE_BINARY_DIR}/generated/shell/test_page_resources.c)
  # The data handlers are tested with the real core's import behind them.
  target_link_libraries(quorvin_tests_shell_desktop PRIVATE quorvin_shell quorvin_core quorvin_test_support
                        GTest::gtest_main)
  add_test(NAME shell_desktop
    COMMAND ${CMAKE_SOURCE_DIR}/scripts/with-xvfb -- $<TARGET_FILE:quorvin_tests_shell_desktop>)
  set_tests_properties(shell_desktop PROPERTIES LABELS desktop TIMEOUT 300)
  # On a screen scaled by 2, reads answer physical pixels: twice what was written.
  add_test(NAME shell_desktop_scale2
    COMMAND ${CMAKE_SOURCE_DIR}/scripts/with-xvfb -- env GDK_SCALE=2
            $<TARGET_FILE:quorvin_tests_shell_desktop> --gtest_filter=ShellDesktop.WindowHost*)
  set_tests_properties(shell_desktop_scale2 PROPERTIES LABELS desktop TIMEOUT 120)
endif()

# The capture key through the desktop portal, against a stand-in portal the
# test serves itself on a session bus of its own that starts no service of
# this machine's.
if(QUORVIN_BUILD_SHELL)
  add_executable(quorvin_tests_shell_portal ${CMAKE_SOURCE_DIR}/tests/shell/global_shortcuts_desktop.cpp)
  target_link_libraries(quorvin_tests_shell_portal PRIVATE quorvin_desktop quorvin_test_support GTest::gtest_main)
  add_test(NAME shell_portal COMMAND $<TARGET_FILE:quorvin_tests_shell_portal>)
  set_tests_properties(shell_portal PROPERTIES LABELS desktop TIMEOUT 120)
endif()

# The focus handed back after a capture on Wayland, under a private headless
# sway with foot terminals as the user's windows.
if(QUORVIN_BUILD_SHELL AND NOT APPLE)
  add_executable(quorvin_tests_shell_sway ${CMAKE_SOURCE_DIR}/tests/shell/wayland_focus_return_sway.cpp)
  target_link_libraries(quorvin_tests_shell_sway PRIVATE quorvin_desktop quorvin_test_support GTest::gtest_main)
  add_test(NAME shell_sway
    COMMAND ${CMAKE_SOURCE_DIR}/scripts/with-sway -- $<TARGET_FILE:quorvin_tests_shell_sway>)
  set_tests_properties(shell_sway PROPERTIES LABELS desktop TIMEOUT 120)
  # The tray there: the icon registers with a stand-in watcher on a bus the
  # test starts, and the bar's menu is the tray's, entry for entry.
  add_executable(quorvin_tests_shell_tray_sway ${CMAKE_SOURCE_DIR}/tests/shell/tray_menus_sway.cpp)
  target_link_libraries(quorvin_tests_shell_tray_sway PRIVATE quorvin_desktop quorvin_test_support GTest::gtest_main)
  add_test(NAME shell_tray_sway
    COMMAND ${CMAKE_SOURCE_DIR}/scripts/with-sway -- $<TARGET_FILE:quorvin_tests_shell_tray_sway>)
  set_tests_properties(shell_tray_sway PROPERTIES LABELS desktop TIMEOUT 120)
endif()

# The bar's motion pausing while the session is locked: the visibility watch
# follows a stand-in logind that the test serves on a system bus of its own.
if(QUORVIN_BUILD_SHELL AND NOT APPLE)
  add_executable(quorvin_tests_shell_lock ${CMAKE_SOURCE_DIR}/tests/shell/visibility_lock_desktop.cpp)
  target_link_libraries(quorvin_tests_shell_lock PRIVATE quorvin_desktop quorvin_test_support GTest::gtest_main)
  add_test(NAME shell_lock COMMAND ${CMAKE_SOURCE_DIR}/scripts/with-xvfb -- $<TARGET_FILE:quorvin_tests_shell_lock>)
  set_tests_properties(shell_lock PROPERTIES LABELS desktop TIMEOUT 120)
endif()
