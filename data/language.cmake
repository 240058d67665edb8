# Language files ship beside the program, in the program folder's Language/
# folder. They are copied at build time and again whenever one of them changes.
file(GLOB LARKSPUR_LANGUAGE_FILES CONFIGURE_DEPENDS
     ${CMAKE_CURRENT_SOURCE_DIR}/Language/*.rc)
set(LARKSPUR_LANGUAGE_DIR ${LARKSPUR_PROGRAM_DIR}/Language)

set(language_outputs)
foreach(source IN LISTS LARKSPUR_LANGUAGE_FILES)
  get_filename_component(name ${source} NAME)
  set(target_file ${LARKSPUR_LANGUAGE_DIR}/${name})
  add_custom_command(
    OUTPUT ${target_file}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${LARKSPUR_LANGUAGE_DIR}
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${target_file}
    DEPENDS ${source}
    COMMENT "Language file ${name}"
    VERBATIM)
  list(APPEND language_outputs ${target_file})
endforeach()
add_custom_target(larkspur_language ALL DEPENDS ${language_outputs})
