larkspur_test(netstat_conntable_test LIBS larkspur_netstat SOURCES ConnectTableTest.cpp)
larkspur_test(netstat_conntable_netns_test NETNS LIBS larkspur_netstat
  SOURCES ConnectTableNetnsTest.cpp ${CMAKE_CURRENT_SOURCE_DIR}/../platform/LoopbackSockets.cpp)
larkspur_test(netstat_container_label_test LIBS larkspur_netstat SOURCES ${CMAKE_CURRENT_LIST_DIR}/ContainerLabelTest.cpp)
larkspur_test(netstat_namespace_label_test LIBS larkspur_netstat SOURCES NamespaceLabelTest.cpp)
larkspur_test(netstat_namespace_table_netns_test NETNS LIBS larkspur_netstat
  SOURCES NamespaceTableNetnsTest.cpp NamespaceListeners.cpp)
