# Header-only libraries from Debian's packages. The cross build must not see
# the rest of /usr/include, so it gets a folder holding only these headers.
set(THIRDPARTY_HEADER_DIRS nlohmann stb)
set(thirdparty_dir ${CMAKE_BINARY_DIR}/thirdparty/include)
file(MAKE_DIRECTORY ${thirdparty_dir})
foreach(h ${THIRDPARTY_HEADER_DIRS})
  if(EXISTS /usr/include/${h} AND NOT EXISTS ${thirdparty_dir}/${h})
    file(CREATE_LINK /usr/include/${h} ${thirdparty_dir}/${h} SYMBOLIC)
  endif()
endforeach()
add_library(thirdparty_headers INTERFACE)
target_include_directories(thirdparty_headers SYSTEM INTERFACE ${thirdparty_dir})

# GoogleTest from its Debian sources, compiled with this tree's compiler so the
# same framework serves the native and the Windows test programs.
if(BUILD_TESTING OR NOT DEFINED BUILD_TESTING)
  set(GTEST_SRC /usr/src/googletest)
  if(EXISTS ${GTEST_SRC}/CMakeLists.txt)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
    add_subdirectory(${GTEST_SRC} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  endif()
endif()
