# The resolver process of this namespace, on a fake /proc and socket table.
larkspur_test(platform_resolver_test LIBS larkspur_platform larkspur_testsupport
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ResolverProcessTest.cpp)
