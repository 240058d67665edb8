# The shell starts the resolver and the NetStat page on the live socket
# table: in a private namespace, so names are never asked of the machine.
larkspur_test(app_shell_test QT NETNS
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ShellTest.cpp
  LIBS larkspur_main)
# The test reads the shipped language files and help pages.
add_dependencies(app_shell_test larkspur_language larkspur_help)

# Starts the whole program on a real X server inside the namespace harness
# with a fresh data folder; it selects every tool and saves one picture each
# into build/screenshots/window/. The folder is its own: other picture tests
# write into build/screenshots/ at the same time, and the count below must
# see only this run's pictures.
add_test(NAME app_screenshots
  COMMAND ${CMAKE_SOURCE_DIR}/tests/harness/netns-run.sh
          ${CMAKE_CURRENT_LIST_DIR}/screenshots.sh $<TARGET_FILE:larkspur> ${CMAKE_BINARY_DIR}/screenshots/window)
# xvfb-run -a can pick the same display for two runs started at once.
set_tests_properties(app_screenshots PROPERTIES TIMEOUT 120 LABELS "netns;screenshots" RESOURCE_LOCK xvfb)

larkspur_test(app_crash_reporter_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/CrashReporterTest.cpp
  LIBS larkspur_main)

# The program folder copied elsewhere still loads its own libcountry.so.
add_test(NAME app_portable_folder
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/portable-folder.sh $<TARGET_FILE_DIR:larkspur>)

# The real program in real processes: one instance per data folder and the
# shutdown run by SIGTERM, SIGINT and SIGHUP.
larkspur_test(app_instance_test NETNS
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/InstanceNetnsTest.cpp)
set_property(TEST app_instance_test APPEND PROPERTY ENVIRONMENT "LARKSPUR_EXE=$<TARGET_FILE:larkspur>")
add_dependencies(app_instance_test larkspur larkspur_language)

# The window in German on a real X server inside the namespace harness: no
# English left on its pages; pictures of the NetStat page, its Process tab
# and a help page go to build/screenshots/german/.
add_executable(app_german_screenshot ${CMAKE_CURRENT_LIST_DIR}/GermanScreenshot.cpp)
target_link_libraries(app_german_screenshot PRIVATE larkspur_main larkspur_testsupport Qt6::Test)
set_target_properties(app_german_screenshot PROPERTIES AUTOMOC ON RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
add_dependencies(app_german_screenshot larkspur_language larkspur_help)
add_test(NAME app_german_screenshots
  COMMAND ${CMAKE_SOURCE_DIR}/tests/harness/netns-run.sh
          xvfb-run -a -s "-screen 0 1280x800x24" $<TARGET_FILE:app_german_screenshot>)
set_tests_properties(app_german_screenshots PROPERTIES TIMEOUT 120 LABELS "netns;screenshots" RESOURCE_LOCK xvfb
  ENVIRONMENT "QT_QPA_PLATFORM=xcb;LARKSPUR_SOURCE_DIR=${CMAKE_SOURCE_DIR};LARKSPUR_PROGRAM_DIR=${LARKSPUR_PROGRAM_DIR};LARKSPUR_SCREENSHOT_DIR=${CMAKE_BINARY_DIR}/screenshots")

# Where the single-instance lock may live, and whose lock is honoured.
larkspur_test(app_single_instance_test QT
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/SingleInstanceTest.cpp
  LIBS larkspur_ui)

# Every page walked by keyboard and at 800x500, in English and in German.
larkspur_test(app_window_walk_test QT NETNS
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/WindowWalkTest.cpp
  LIBS larkspur_main)
add_dependencies(app_window_walk_test larkspur_language larkspur_help)
add_test(NAME app_window_walk_test_german
  COMMAND ${CMAKE_SOURCE_DIR}/tests/harness/netns-run.sh $<TARGET_FILE:app_window_walk_test>)
set_tests_properties(app_window_walk_test_german PROPERTIES TIMEOUT 300 LABELS netns
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LARKSPUR_SOURCE_DIR=${CMAKE_SOURCE_DIR};LARKSPUR_PROGRAM_DIR=${LARKSPUR_PROGRAM_DIR};LARKSPUR_TEST_LANGUAGE=German.rc")
