# The options dialog and the update dialog, offscreen.
larkspur_test(app_options_test QT LIBS larkspur_options SOURCES OptionsDlgTest.cpp)
larkspur_test(app_update_ui_netns_test QT NETNS LIBS larkspur_options SOURCES UpdateDlgNetnsTest.cpp)
