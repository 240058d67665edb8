# Whois: the engine's texts and lists on their own; look-ups against whois
# and RDAP servers the test runs inside a private namespace.
larkspur_test(tools_whois_test LIBS larkspur_tools SOURCES ${CMAKE_CURRENT_LIST_DIR}/WhoisTest.cpp)
larkspur_test(tools_whois_netns_test NETNS LIBS larkspur_tools
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/WhoisNetnsTest.cpp)
add_dependencies(tools_whois_netns_test larkspur_language)
larkspur_test(tools_rdap_netns_test NETNS LIBS larkspur_tools
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/RdapNetnsTest.cpp)
add_dependencies(tools_rdap_netns_test larkspur_language)

# The page on a real X server inside the namespace harness; the pictures go to
# build/screenshots/.
add_executable(tools_whois_screenshot ${CMAKE_CURRENT_LIST_DIR}/WhoisPageScreenshot.cpp)
target_link_libraries(tools_whois_screenshot PRIVATE larkspur_tools_ui larkspur_testsupport Qt6::Test)
target_include_directories(tools_whois_screenshot PRIVATE ${CMAKE_CURRENT_LIST_DIR})
set_target_properties(tools_whois_screenshot PROPERTIES AUTOMOC ON RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
add_test(NAME tools_whois_screenshots
  COMMAND ${CMAKE_SOURCE_DIR}/tests/harness/netns-run.sh
          xvfb-run -a -s "-screen 0 1280x800x24" $<TARGET_FILE:tools_whois_screenshot>)
set_tests_properties(tools_whois_screenshots PROPERTIES TIMEOUT 120 LABELS "netns;screenshots" RESOURCE_LOCK xvfb
  ENVIRONMENT "QT_QPA_PLATFORM=xcb;LARKSPUR_SOURCE_DIR=${CMAKE_SOURCE_DIR};LARKSPUR_PROGRAM_DIR=${LARKSPUR_PROGRAM_DIR};LARKSPUR_SCREENSHOT_DIR=${CMAKE_BINARY_DIR}/screenshots")
