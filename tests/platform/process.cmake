larkspur_test(platform_process_test LIBS larkspur_platform SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/ProcessInfoTest.cpp ${CMAKE_CURRENT_LIST_DIR}/ModuleVersionTest.cpp)
