# The HTTP checker's engine on fakes.
larkspur_test(tools_http_checker_test LIBS larkspur_tools
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/HttpCheckerTest.cpp ${CMAKE_CURRENT_LIST_DIR}/HttpFakes.h)
target_include_directories(tools_http_checker_test PRIVATE ${CMAKE_CURRENT_LIST_DIR})
