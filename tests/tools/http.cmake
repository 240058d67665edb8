# The HTTP checker's engine on fakes.
larkspur_test(tools_http_checker_test LIBS larkspur_tools
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/HttpCheckerTest.cpp ${CMAKE_CURRENT_LIST_DIR}/HttpFakes.h)
target_include_directories(tools_http_checker_test PRIVATE ${CMAKE_CURRENT_LIST_DIR})

# The checker on real sockets: nginx, small servers and the real resolver in
# the namespace harness.
larkspur_test(tools_http_netns_test NETNS LIBS larkspur_tools
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/HttpCheckNetnsTest.cpp ${CMAKE_CURRENT_LIST_DIR}/HttpTestSites.h)
target_include_directories(tools_http_netns_test PRIVATE ${CMAKE_CURRENT_LIST_DIR})

