# The AS data converter: builds AsnBase.dat from the numeric AS range files
# at build time, so it stays out of the program folder.
add_library(larkspur_asndata STATIC ${CMAKE_CURRENT_LIST_DIR}/AsnCsv.cpp)
target_link_libraries(larkspur_asndata PUBLIC larkspur_names)
add_executable(asnbase_convert ${CMAKE_CURRENT_LIST_DIR}/asnbase_convert.cpp)
target_link_libraries(asnbase_convert PRIVATE larkspur_asndata)
set_target_properties(asnbase_convert PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
