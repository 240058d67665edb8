# The install layout, the installed program on Xvfb and the Debian package
# (left out of the sanitizer tree: LARKSPUR_INSTALL_TEST).
if(NOT LARKSPUR_INSTALL_TEST)
  return()
endif()
larkspur_test(install_netns_test NETNS TIMEOUT 600 LIBS nlohmann_json::nlohmann_json
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/InstallNetnsTest.cpp ${CMAKE_CURRENT_LIST_DIR}/../platform/LoopbackSockets.cpp)
add_dependencies(install_netns_test larkspur country nicswitch country_data larkspur_language larkspur_help larkspur_icons)
set_tests_properties(install_netns_test PROPERTIES RESOURCE_LOCK xvfb LABELS "netns;install")
