larkspur_test(controls_list_test QT
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ExtReportCtrlTest.cpp
  LIBS larkspur_controls)
larkspur_test(controls_row_colors_test QT
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/RowColorsTest.cpp
  LIBS larkspur_controls)
