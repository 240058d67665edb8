# The update check: answer handling and scheduling on their own, the network
# exchange against a small HTTP server on loopback in a private namespace.
larkspur_test(app_update_test LIBS larkspur_app SOURCES UpdateCheckerTest.cpp)
larkspur_test(app_update_netns_test NETNS LIBS larkspur_app SOURCES UpdateCheckerNetnsTest.cpp)
