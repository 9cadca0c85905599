# check_import_table(<target>): after each link, the program's import table
# may name only libraries Windows keeps among its KnownDLLs. Those always come
# from the system folder; any other library the loader would look for beside
# the program first (setup.exe runs from Downloads) before a line of our code
# runs. Other libraries are loaded at run time through TSystemLibrary.
function(check_import_table target)
  if(NOT WIN32)
    return()
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP} -DPROGRAM=$<TARGET_FILE:${target}>
            -P ${PROJECT_SOURCE_DIR}/cmake/CheckImports.cmake
    VERBATIM)
endfunction()
