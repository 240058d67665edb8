# The NetStat tool's rules tab with its Advanced dialog and country picker,
# the popup window and the log tab, offscreen; the rule file's load at
# start-up and write at shutdown through the main window.
larkspur_test(netstat_rules_ui_test QT LIBS larkspur_netstat_ui
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/RulesUiTest.cpp)
larkspur_test(netstat_notify_log_ui_test QT LIBS larkspur_netstat_ui
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/NotifyLogUiTest.cpp)
# The start-up builds the NetStat page on the live socket table with its
# resolver: in a private namespace, so names are never asked of the machine.
larkspur_test(netstat_rules_startup_test QT NETNS LIBS larkspur_main
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/RulesStartupTest.cpp)
# The start-up reads the language files from the program folder.
add_dependencies(netstat_rules_startup_test larkspur_language)
# Notices through the desktop's notification service on a private session bus.
add_executable(netstat_desktop_notices_test ${CMAKE_CURRENT_LIST_DIR}/DesktopNoticesTest.cpp)
target_link_libraries(netstat_desktop_notices_test PRIVATE larkspur_netstat_ui larkspur_testsupport Qt6::DBus Qt6::Test)
target_include_directories(netstat_desktop_notices_test PRIVATE ${CMAKE_CURRENT_LIST_DIR})
set_target_properties(netstat_desktop_notices_test PROPERTIES AUTOMOC ON RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
add_test(NAME netstat_desktop_notices_test
  COMMAND dbus-run-session -- $<TARGET_FILE:netstat_desktop_notices_test>)
set_tests_properties(netstat_desktop_notices_test PROPERTIES TIMEOUT 120
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LARKSPUR_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
