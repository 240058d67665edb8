larkspur_test(app_settings_test LIBS larkspur_app
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/SettingsCodecTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/SettingsDocumentTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/SettingsGroupsTest.cpp)
larkspur_test(app_file_safety_test LIBS larkspur_app
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/FileSafetyTest.cpp)
