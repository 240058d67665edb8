# Host cache and background resolver: unit tests on a fake resolver, and the
# real system resolver inside the private namespace (its own hosts file and a
# DNS server the test starts on 127.0.0.1).
larkspur_test(names_resolver_test LIBS larkspur_names SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/HostCacheTest.cpp ${CMAKE_CURRENT_LIST_DIR}/ResolverTest.cpp)
larkspur_test(names_resolver_netns_test NETNS LIBS larkspur_names SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/ResolverNetnsTest.cpp)
