# embed_files(<header> <namespace> <files...>)
#
# Writes a header holding each file's bytes as `inline constexpr unsigned char
# k<Name>[]`, <Name> being the file's stem in CamelCase ("arrow_down.png" gives
# kArrowDown, "arrow_down@2x.png" kArrowDown2x). The header is rewritten when a
# file changes (at configure time).
function(embed_files header ns)
  set(body "// Generated from ${ARGN}; do not edit.\n#pragma once\n\nnamespace ${ns} {\n\n")
  foreach(f ${ARGN})
    get_filename_component(stem ${f} NAME_WE)
    string(REPLACE "@" "_" stem ${stem})
    string(REPLACE "_" ";" parts ${stem})
    set(name "k")
    foreach(part ${parts})
      string(SUBSTRING ${part} 0 1 first)
      string(SUBSTRING ${part} 1 -1 rest)
      string(TOUPPER ${first} first)
      string(APPEND name "${first}${rest}")
    endforeach()
    file(READ ${f} hex HEX)
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    string(APPEND body "inline constexpr unsigned char ${name}[] = {${bytes}};\n")
  endforeach()
  string(APPEND body "\n}  // namespace ${ns}\n")
  file(WRITE ${header}.new "${body}")
  configure_file(${header}.new ${header} COPYONLY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ARGN})
endfunction()
