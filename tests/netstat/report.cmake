larkspur_test(netstat_report_test LIBS larkspur_netstat SOURCES ${CMAKE_CURRENT_LIST_DIR}/NetstatReportTest.cpp)
# The real program against ss inside the namespace harness, with no display.
larkspur_test(netstat_report_netns_test NETNS LIBS nlohmann_json::nlohmann_json larkspur_platform
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/NetstatReportNetnsTest.cpp ${CMAKE_CURRENT_LIST_DIR}/../platform/LoopbackSockets.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NamespaceListeners.cpp)
add_dependencies(netstat_report_netns_test larkspur)
