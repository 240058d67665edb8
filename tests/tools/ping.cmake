# Ping and trace route: packet reading, statistics and the run loops on a
# scripted engine; the sockets and the runs on a routed topology of network
# namespaces (host, router, target; IPv4 and IPv6) made by the test.
larkspur_test(tools_ping_test LIBS larkspur_tools SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/IcmpPacketTest.cpp ${CMAKE_CURRENT_LIST_DIR}/ProbeRunTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FakeIcmpEcho.h)
target_include_directories(tools_ping_test PRIVATE ${CMAKE_CURRENT_LIST_DIR})
larkspur_test(tools_ping_netns_test NETNS LIBS larkspur_tools SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/IcmpNetnsTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RoutedTopology.cpp ${CMAKE_CURRENT_LIST_DIR}/RoutedTopology.h)
target_include_directories(tools_ping_netns_test PRIVATE ${CMAKE_CURRENT_LIST_DIR})
larkspur_test(tools_icmp_fuzz_sample_test LIBS larkspur_tools SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/FuzzIcmpReplyTest.cpp ${CMAKE_SOURCE_DIR}/tools/fuzz/FuzzIcmpReply.cpp)

