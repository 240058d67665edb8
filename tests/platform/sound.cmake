larkspur_test(platform_sound_test LIBS larkspur_platform SOURCES ${CMAKE_CURRENT_LIST_DIR}/SoundPlayerTest.cpp)
