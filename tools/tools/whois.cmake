# The converter that builds the whois server list from the per-TLD data of
# the whoisserver-world npm package. It runs at build time, outside the
# program folder.
add_executable(whois_list_convert ${CMAKE_CURRENT_LIST_DIR}/whois_list_convert.cpp)
target_link_libraries(whois_list_convert PRIVATE larkspur_app PkgConfig::TINYXML2)
set_target_properties(whois_list_convert PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
