# The default alert sound, beside the executable.
configure_file(${CMAKE_CURRENT_LIST_DIR}/beep.wav ${LARKSPUR_PROGRAM_DIR}/beep.wav COPYONLY)
