larkspur_test(country_flags_test QT LIBS country SOURCES ${CMAKE_CURRENT_LIST_DIR}/FlagIconTest.cpp)
