# Connection rules and their actions, the rule file, the popup queue and the
# connection log. The rule file needs TinyXML-2 and the atomic file writer.
larkspur_test(netstat_rules_test LIBS larkspur_netstat larkspur_app PkgConfig::TINYXML2
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ConRuleActionsTest.cpp)
target_sources(netstat_rules_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/XmlDatabaseTest.cpp)
target_sources(netstat_rules_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/NotifyQueueTest.cpp)
target_sources(netstat_rules_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/ConnectionLogTest.cpp)

# End to end on the real kernel, inside a private network namespace; the
# program of the rule is the argument dumper of the launcher tests.
larkspur_test(netstat_rules_netns_test NETNS LIBS larkspur_netstat
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/RulesNetnsTest.cpp ${CMAKE_CURRENT_LIST_DIR}/../platform/LoopbackSockets.cpp)
add_dependencies(netstat_rules_netns_test argv_dump)
target_compile_definitions(netstat_rules_netns_test PRIVATE ARGV_DUMP_PATH="$<TARGET_FILE:argv_dump>")
larkspur_test(netstat_log_full_disk_netns_test NETNS LIBS larkspur_netstat
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/LogFullDiskNetnsTest.cpp)
