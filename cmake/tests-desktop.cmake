# Tests of the program as a desktop citizen: unit tests of its rules, the
# installed files, single instance, tray and quit, the capture key, the .deb.
if(QUORVIN_BUILD_SHELL)
  pkg_check_modules(GIO_UNIX REQUIRED IMPORTED_TARGET gio-unix-2.0)
  quorvin_test_program(quorvin_tests_desktop
    GLOBS ${CMAKE_SOURCE_DIR}/tests/desktop/citizen/*_test.cpp
    LIBS quorvin_desktop_support PkgConfig::GIO_UNIX)

  # The real program with a small page of its own in place of the UI bundle:
  # the page plays the controller's part of the shell protocol, so tests can
  # start a session from the tray, park a thought and quit.
  set(QUORVIN_CITIZEN_PAGE_DIR ${CMAKE_SOURCE_DIR}/tests/desktop/citizen/page)
  set(QUORVIN_CITIZEN_PAGE_C ${CMAKE_BINARY_DIR}/generated/shell/citizen_page_resources.c)
  add_custom_command(
    OUTPUT ${QUORVIN_CITIZEN_PAGE_C}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated/shell
    COMMAND ${GLIB_COMPILE_RESOURCES} --sourcedir=${QUORVIN_CITIZEN_PAGE_DIR} --generate-source
            --c-name quorvin_citizen_page --target=${QUORVIN_CITIZEN_PAGE_C}
            ${QUORVIN_CITIZEN_PAGE_DIR}/page.gresource.xml
    DEPENDS ${QUORVIN_CITIZEN_PAGE_DIR}/page.gresource.xml ${QUORVIN_CITIZEN_PAGE_DIR}/index.html
            ${QUORVIN_CITIZEN_PAGE_DIR}/page.js
    VERBATIM)
  add_executable(quorvin-citizen-testapp ${CMAKE_SOURCE_DIR}/src/main/main.cpp ${QUORVIN_CITIZEN_PAGE_C})
  target_link_libraries(quorvin-citizen-testapp PRIVATE quorvin_core quorvin_shell quorvin_desktop)
  set_target_properties(quorvin-citizen-testapp PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)

  find_package(Python3 COMPONENTS Interpreter REQUIRED)
  set(citizen ${CMAKE_SOURCE_DIR}/tests/desktop/citizen)

  # What `cmake --install` lays down, checked by the desktop's own validators.
  add_test(NAME desktop_installed_files
    COMMAND ${Python3_EXECUTABLE} ${citizen}/installed_files_test.py --build ${CMAKE_BINARY_DIR})
  set_tests_properties(desktop_installed_files PROPERTIES LABELS desktop TIMEOUT 120)

  # Each scenario on a private X display; the ones that need a session bus run
  # under a private one, so the user's own session is never touched.
  foreach(scenario window single_instance capture capture_page tray_quit)
    add_test(NAME desktop_citizen_${scenario}
      COMMAND dbus-run-session -- ${CMAKE_SOURCE_DIR}/scripts/with-xvfb --compositor --
              ${Python3_EXECUTABLE} ${citizen}/citizen_test.py --scenario ${scenario}
              --quorvin $<TARGET_FILE:quorvin> --testapp $<TARGET_FILE:quorvin-citizen-testapp>)
    set_tests_properties(desktop_citizen_${scenario} PROPERTIES LABELS desktop TIMEOUT 300)
  endforeach()

  # The command line without a session bus: started by a command, answered over the
  # program's socket, a socket left by kill -9 taken over.
  add_test(NAME desktop_command_line
    COMMAND ${CMAKE_SOURCE_DIR}/scripts/with-xvfb --compositor --
            ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/desktop/command_line_test.py --quorvin $<TARGET_FILE:quorvin>)
  set_tests_properties(desktop_command_line PROPERTIES LABELS desktop TIMEOUT 120)

  # The .deb: built here (a build that accepts WebDriver automation is never
  # packaged, so then in a separate build beside it), its files and declared
  # dependencies read back, and installed with apt where that is allowed
  # (root, and CI or QUORVIN_TEST_APT_INSTALL=1).
  add_test(NAME package_deb
    COMMAND ${Python3_EXECUTABLE} ${citizen}/package_test.py --build ${CMAKE_BINARY_DIR}
            --with-xvfb ${CMAKE_SOURCE_DIR}/scripts/with-xvfb)
  set_tests_properties(package_deb PROPERTIES LABELS "desktop;package" TIMEOUT 1800 RUN_SERIAL TRUE)
endif()
