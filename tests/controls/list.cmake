larkspur_test(controls_list_test QT
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ExtReportCtrlTest.cpp
  LIBS larkspur_controls)
