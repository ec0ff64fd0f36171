# Fails when EXE imports anything but a Windows system DLL.
execute_process(COMMAND ${OBJDUMP} -p ${EXE} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "objdump failed on ${EXE}")
endif()
# Only KnownDLLs: Windows loads any other library (version, comctl32) from the
# program's own folder first, where a planted copy would run; those are
# loaded at run time from the system directory instead.
set(allowed kernel32 user32 gdi32 advapi32 shell32 ole32 oleaut32 comdlg32 msvcrt shlwapi uuid)
string(REGEX MATCHALL "DLL Name: [^\n]+" names "${dump}")
if(NOT names)
  message(FATAL_ERROR "${EXE}: no import table found")
endif()
foreach(line ${names})
  string(REGEX REPLACE "DLL Name: *" "" dll "${line}")
  string(STRIP "${dll}" dll)
  string(TOLOWER "${dll}" dll)
  string(REGEX REPLACE "\\.dll$" "" base "${dll}")
  list(FIND allowed "${base}" found)
  if(found EQUAL -1)
    message(FATAL_ERROR "${EXE} imports ${dll}, which is not a system DLL")
  endif()
  message(STATUS "imports ${dll}")
endforeach()
