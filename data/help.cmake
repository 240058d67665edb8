# The help pages ship beside the program in its "help" folder; the program
# opens the page of the selected tool in the browser. English pages lie in
# help/ itself, each other language's in help/<code>/ (help/de/).
file(GLOB_RECURSE LARKSPUR_HELP_FILES CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}/help
     ${CMAKE_CURRENT_SOURCE_DIR}/help/*.html ${CMAKE_CURRENT_SOURCE_DIR}/help/*.css)
set(LARKSPUR_HELP_DIR ${LARKSPUR_PROGRAM_DIR}/help)

set(help_outputs)
foreach(name IN LISTS LARKSPUR_HELP_FILES)
  set(source ${CMAKE_CURRENT_SOURCE_DIR}/help/${name})
  get_filename_component(folder ${LARKSPUR_HELP_DIR}/${name} DIRECTORY)
  add_custom_command(
    OUTPUT ${LARKSPUR_HELP_DIR}/${name}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${LARKSPUR_HELP_DIR}/${name}
    DEPENDS ${source}
    VERBATIM)
  list(APPEND help_outputs ${LARKSPUR_HELP_DIR}/${name})
endforeach()
add_custom_target(larkspur_help ALL DEPENDS ${help_outputs})
