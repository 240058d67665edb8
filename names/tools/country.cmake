# Country data tools: the converter that builds the prefix files from the IP
# location ranges, the indexer that flattens them into the range file the
# program maps, and the full check of the built files against the ranges
# and against the publisher's own database (libmaxminddb, for checks only).
# They run at build time or by hand, so they stay out of the program folder.
pkg_check_modules(MAXMINDDB REQUIRED IMPORTED_TARGET libmaxminddb)
add_library(larkspur_geodata STATIC
  ${CMAKE_CURRENT_LIST_DIR}/IpRanges.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GeoBaseFormat.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CountryCheck.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PublisherDatabase.cpp)
target_link_libraries(larkspur_geodata PUBLIC larkspur_names PkgConfig::MAXMINDDB)

foreach(tool geobase_convert geobase_index country_check)
  add_executable(${tool} ${CMAKE_CURRENT_LIST_DIR}/${tool}.cpp)
  target_link_libraries(${tool} PRIVATE larkspur_geodata)
  set_target_properties(${tool} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
endforeach()
