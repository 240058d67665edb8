# Diagnostic log and language texts.
larkspur_test(app_diagnostic_log_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/DiagnosticLogTest.cpp
  LIBS larkspur_app)

larkspur_test(app_language_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/LanguageTest.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/LanguageFilesTest.cpp
  LIBS larkspur_app)
# The listing test reads the language files from the program folder; the
# numbering test reads the string numbers the build generated.
add_dependencies(app_language_test larkspur_language)
target_compile_definitions(app_language_test PRIVATE LARKSPUR_STRING_IDS_HEADER="${LARKSPUR_STRING_IDS_HEADER}")
