# The install layout (cmake --install, and the .deb made from it):
#   bin/larkspur                       the program (app/main)
#   <libdir>/libcountry.so.*           flag icons (country/)
#   share/larkspur/                    read-only data the program finds beside
#                                      its bin/ folder: language files, help,
#                                      country data, the alert sound, icons
#   share/applications/, share/metainfo/, share/icons/hicolor/
#                                      desktop entry, AppStream data, the icon
set(LARKSPUR_APP_ID org.example.Larkspur)
set(LARKSPUR_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/larkspur)

install(FILES ${LARKSPUR_LANGUAGE_FILES} DESTINATION ${LARKSPUR_INSTALL_DATADIR}/Language)
install(DIRECTORY ${CMAKE_CURRENT_LIST_DIR}/help/ DESTINATION ${LARKSPUR_INSTALL_DATADIR}/help
        FILES_MATCHING PATTERN "*.html" PATTERN "*.css")
install(FILES ${CMAKE_CURRENT_LIST_DIR}/beep.wav ${CMAKE_CURRENT_LIST_DIR}/icons/larkspur.svg
        DESTINATION ${LARKSPUR_INSTALL_DATADIR})
# Built data files; a build without the data packages installs what it has.
foreach(name Countries.dat GeoBase.dat GeoBase6.dat GeoBase.idx AsnBase.dat)
  install(FILES ${LARKSPUR_PROGRAM_DIR}/${name} DESTINATION ${LARKSPUR_INSTALL_DATADIR} OPTIONAL)
endforeach()

install(FILES ${CMAKE_CURRENT_LIST_DIR}/desktop/${LARKSPUR_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
configure_file(${CMAKE_CURRENT_LIST_DIR}/desktop/${LARKSPUR_APP_ID}.metainfo.xml
               ${CMAKE_CURRENT_BINARY_DIR}/${LARKSPUR_APP_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${LARKSPUR_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The icon: scalable, and as PNG at the usual hicolor sizes.
set(icon_svg ${CMAKE_CURRENT_LIST_DIR}/icons/larkspur.svg)
install(FILES ${icon_svg} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${LARKSPUR_APP_ID}.svg)
add_executable(render_icon ${CMAKE_CURRENT_LIST_DIR}/desktop/render_icon.cpp)
target_link_libraries(render_icon PRIVATE Qt6::Gui Qt6::Svg)
set_target_properties(render_icon PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
set(icon_outputs)
foreach(size 16 22 24 32 48 64 128 256)
  set(png ${CMAKE_CURRENT_BINARY_DIR}/icons/${size}/${LARKSPUR_APP_ID}.png)
  add_custom_command(
    OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/icons/${size}
    COMMAND render_icon ${icon_svg} ${size} ${png}
    DEPENDS render_icon ${icon_svg}
    COMMENT "Program icon ${size}x${size}"
    VERBATIM)
  list(APPEND icon_outputs ${png})
  install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
add_custom_target(larkspur_icons ALL DEPENDS ${icon_outputs})
