# cmake -DOBJDUMP=<objdump> -DPROGRAM=<file.exe> -P CheckImports.cmake
# Fails when the program imports a library that is not a KnownDLL.
cmake_minimum_required(VERSION 3.20)
set(known_dlls
    advapi32 clbcatq combase comdlg32 coml2 difxapi gdi32 imagehlp imm32 kernel32 msctf msvcrt normaliz nsi
    ole32 oleaut32 psapi rpcrt4 sechost setupapi shcore shell32 shlwapi user32 wldap32 ws2_32)
execute_process(COMMAND ${OBJDUMP} -p ${PROGRAM} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${PROGRAM}: ${OBJDUMP} could not read the import table")
endif()
string(REGEX MATCHALL "DLL Name: [^\r\n]+" lines "${dump}")
if(NOT lines)
  message(FATAL_ERROR "${PROGRAM}: no import table found")
endif()
set(unknown "")
foreach(line ${lines})
  string(REGEX REPLACE "DLL Name: " "" dll "${line}")
  string(STRIP "${dll}" dll)
  string(TOLOWER "${dll}" name)
  string(REGEX REPLACE "\\.dll$" "" name "${name}")
  if(NOT name IN_LIST known_dlls)
    list(APPEND unknown ${dll})
  endif()
endforeach()
if(unknown)
  list(JOIN unknown ", " text)
  message(FATAL_ERROR "${PROGRAM} imports ${text}, which Windows would look for beside the program first; "
                      "load it at run time through TSystemLibrary (src/common/Win32SystemLibrary.h) instead")
endif()
