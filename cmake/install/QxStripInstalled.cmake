# Run at install time: keeps the debug information of the installed library
# in a file of its own (<libdir>/.debug/<name>.debug), strips the library and
# links the two by a debug link, so debuggers still find the symbols.
#   -DLIB=<installed library file> -DOBJCOPY=<objcopy> -DSTRIP=<strip>
get_filename_component(dir "${LIB}" DIRECTORY)
get_filename_component(name "${LIB}" NAME)
file(MAKE_DIRECTORY "${dir}/.debug")
set(dbg "${dir}/.debug/${name}.debug")
execute_process(COMMAND "${OBJCOPY}" --only-keep-debug "${LIB}" "${dbg}" RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "objcopy --only-keep-debug ${LIB} failed")
endif()
execute_process(COMMAND "${STRIP}" --strip-debug --strip-unneeded "${LIB}" RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "strip ${LIB} failed")
endif()
# The debug link names the file only; debuggers look in .debug/ beside it.
execute_process(COMMAND "${OBJCOPY}" "--add-gnu-debuglink=${dbg}" "${LIB}" RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "objcopy --add-gnu-debuglink ${LIB} failed")
endif()
message(STATUS "Stripped: ${LIB} (debug information in ${dbg})")
