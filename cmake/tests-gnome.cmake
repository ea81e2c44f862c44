# Tests of the GNOME backend, the Shell extension and its installer beside a
# private headless GNOME Shell (scripts/with-gnome), with GTK 3 windows as the
# applications.
if(NOT APPLE)
  pkg_check_modules(QUORVIN_TEST_GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
  add_executable(quorvin_gnome_test_window ${CMAKE_SOURCE_DIR}/tests/telemetry/gnome/gnome_test_window.c)
  target_link_libraries(quorvin_gnome_test_window PRIVATE PkgConfig::QUORVIN_TEST_GTK3)

  add_executable(quorvin_tests_telemetry_gnome ${CMAKE_SOURCE_DIR}/tests/telemetry/gnome/gnome_monitor_gnome.cpp)
  target_link_libraries(quorvin_tests_telemetry_gnome PRIVATE
    quorvin_base quorvin_telemetry quorvin_test_support GTest::gtest_main GTest::gmock)
  target_compile_definitions(quorvin_tests_telemetry_gnome PRIVATE
    QUORVIN_GNOME_TEST_WINDOW="$<TARGET_FILE:quorvin_gnome_test_window>"
    QUORVIN_GNOME_EXTENSIONS_DIR="${QUORVIN_GNOME_OUT}"
    QUORVIN_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  add_dependencies(quorvin_tests_telemetry_gnome quorvin_gnome_test_window)

  add_test(NAME telemetry_gnome
    COMMAND ${CMAKE_SOURCE_DIR}/scripts/with-gnome -- $<TARGET_FILE:quorvin_tests_telemetry_gnome>
            --gtest_filter=-GnomeExtensionInstallerWithoutStore.*)
  set_tests_properties(telemetry_gnome PROPERTIES LABELS desktop TIMEOUT 300)
  # GLib chooses its settings store once per process, so the case without
  # one runs in a process of its own.
  add_test(NAME telemetry_gnome_no_settings_store
    COMMAND ${CMAKE_SOURCE_DIR}/scripts/with-gnome -- env GSETTINGS_BACKEND=memory
            $<TARGET_FILE:quorvin_tests_telemetry_gnome> --gtest_filter=GnomeExtensionInstallerWithoutStore.*)
  set_tests_properties(telemetry_gnome_no_settings_store PROPERTIES LABELS desktop TIMEOUT 120)
endif()
