# The ARP table engine on a fake neighbour source; the neighbour layer, the
# engine and the `arp` verb on the real kernel inside the namespace harness
# (a veth pair into a peer namespace).
larkspur_test(arp_table_test LIBS larkspur_arp
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ArpTableTest.cpp ${CMAKE_CURRENT_LIST_DIR}/ArpFormTest.cpp)
larkspur_test(arp_netns_test NETNS LIBS larkspur_arp
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ArpNetnsTest.cpp)
# ARP rules and their actions on the fake source; the rule file's section.
larkspur_test(arp_rules_test LIBS larkspur_arp
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ArpRulesTest.cpp)
# The ARP tool's pages offscreen on the fake source.
larkspur_test(arp_page_test QT LIBS larkspur_arp_ui
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ArpPageTest.cpp)
