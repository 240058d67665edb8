larkspur_test(netstat_view_test QT
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ConnectPageTest.cpp ${CMAKE_CURRENT_LIST_DIR}/ViewFakes.h
  LIBS larkspur_netstat_ui)
target_include_directories(netstat_view_test PRIVATE ${CMAKE_CURRENT_LIST_DIR})
