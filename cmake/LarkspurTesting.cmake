# larkspur_test(NAME SOURCES ... LIBS ... [NETNS] [QT] [LABELS ...])
#
# GoogleTest executables (or QtTest ones with QT). NETNS runs the test inside a
# private network and mount namespace (tests/harness/netns-run.sh): only
# loopback exists there and /etc/hosts and /etc/resolv.conf are the test's own,
# so nothing the test does can reach the machine's network or resolver.
find_package(GTest REQUIRED)

function(larkspur_test name)
  cmake_parse_arguments(ARG "NETNS;QT" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} larkspur_testsupport)
  if(ARG_QT)
    set_target_properties(${name} PROPERTIES AUTOMOC ON AUTORCC ON)
    target_link_libraries(${name} PRIVATE Qt6::Test)
  else()
    target_link_libraries(${name} PRIVATE GTest::gtest_main GTest::gmock)
  endif()
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  set(cmd $<TARGET_FILE:${name}>)
  set(labels ${ARG_LABELS})
  if(ARG_NETNS)
    set(cmd ${CMAKE_SOURCE_DIR}/tests/harness/netns-run.sh ${cmd})
    list(APPEND labels netns)
  endif()
  add_test(NAME ${name} COMMAND ${cmd})
  set(timeout 300)
  if(ARG_TIMEOUT)
    set(timeout ${ARG_TIMEOUT})
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${timeout}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LARKSPUR_SOURCE_DIR=${CMAKE_SOURCE_DIR};LARKSPUR_PROGRAM_DIR=${LARKSPUR_PROGRAM_DIR}")
  if(labels)
    set_tests_properties(${name} PROPERTIES LABELS "${labels}")
  endif()
endfunction()
