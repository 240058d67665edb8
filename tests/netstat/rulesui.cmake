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
