# Netlink answers and single dump messages read from crafted bytes (the kernel side of the
# exchanges is tested on the real kernel by the sock_diag and address tests).
larkspur_test(platform_netlink_test LIBS larkspur_platform SOURCES ${CMAKE_CURRENT_LIST_DIR}/NetlinkAnswerTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NetlinkMessagesTest.cpp)
