# Connection rules and their actions, the rule file, the popup queue and the
# connection log. The rule file needs TinyXML-2 and the atomic file writer.
larkspur_test(netstat_rules_test LIBS larkspur_netstat larkspur_app PkgConfig::TINYXML2
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ConRuleActionsTest.cpp)
target_sources(netstat_rules_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/XmlDatabaseTest.cpp)
target_sources(netstat_rules_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/NotifyQueueTest.cpp)
target_sources(netstat_rules_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/ConnectionLogTest.cpp)
