larkspur_test(controls_record_model_test QT
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/RecordModelTest.cpp
  LIBS larkspur_controls)
