# add_unit_test(<name> SOURCES <files...> [LIBS <libs...>])
#   A native GoogleTest program; each test case becomes a ctest test.
# add_wine_test(<name> SOURCES <files...> [LIBS <libs...>] [DISPLAY] [RESOURCES <rc files...>])
#   A Windows GoogleTest program run under Wine as one ctest test, in the prefix
#   that tools/wine-session.sh prepares. DISPLAY marks tests that open windows
#   (the session provides an X server for them).
include(GoogleTest)

function(add_unit_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} fakes GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS native)
endfunction()

function(add_wine_test name)
  cmake_parse_arguments(ARG "DISPLAY" "" "SOURCES;LIBS;RESOURCES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES} ${ARG_RESOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest_main)
  # Console programs, so gtest's report reaches the terminal.
  target_link_options(${name} PRIVATE -mconsole)
  add_test(NAME ${name} COMMAND ${name} --gtest_color=no)
  set(labels wine)
  if(ARG_DISPLAY)
    list(APPEND labels display)
  endif()
  set_tests_properties(${name} PROPERTIES LABELS "${labels}" TIMEOUT 600)
endfunction()
