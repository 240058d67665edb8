# Ping and trace route: packet reading, statistics and the run loops on a
# scripted engine; the sockets and the runs on a routed topology of network
# namespaces (host, router, target; IPv4 and IPv6) made by the test.
larkspur_test(tools_ping_test LIBS larkspur_tools SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/IcmpPacketTest.cpp)
larkspur_test(tools_icmp_fuzz_sample_test LIBS larkspur_tools SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/FuzzIcmpReplyTest.cpp ${CMAKE_SOURCE_DIR}/tools/fuzz/FuzzIcmpReply.cpp)
