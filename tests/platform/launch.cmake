# A child that writes the arguments it received, one per NUL-terminated
# record, to the file named by ARGV_DUMP_FILE.
add_executable(argv_dump ${CMAKE_CURRENT_LIST_DIR}/ArgvDump.cpp)
set_target_properties(argv_dump PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
larkspur_test(platform_launch_test LIBS larkspur_core SOURCES ${CMAKE_CURRENT_LIST_DIR}/ProgramLauncherTest.cpp)
add_dependencies(platform_launch_test argv_dump)
target_compile_definitions(platform_launch_test PRIVATE ARGV_DUMP_PATH="$<TARGET_FILE:argv_dump>")
