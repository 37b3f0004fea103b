# SPDX-License-Identifier: MIT
# Checks a Windows executable: its file format, that it is a console
# program, and that it imports nothing but DLLs every Windows system has.
# Run with cmake -DOBJDUMP=... -DPROGRAM=... -DFORMAT=... -P this file.

execute_process(COMMAND ${OBJDUMP} -p ${PROGRAM}
    RESULT_VARIABLE status OUTPUT_VARIABLE headers ERROR_VARIABLE error)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "cannot read ${PROGRAM}: ${error}")
endif()

if(NOT headers MATCHES "file format ${FORMAT}\n")
    string(REGEX MATCH "file format [^\n]*" found "${headers}")
    message(FATAL_ERROR "expected file format ${FORMAT}, found ${found}")
endif()
if(NOT headers MATCHES "Subsystem[ \t]+0*3[ \t]+\\(Windows CUI\\)")
    message(FATAL_ERROR "not a console program")
endif()

string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${headers}")
foreach(import IN LISTS imports)
    string(REPLACE "DLL Name: " "" dll "${import}")
    string(TOLOWER "${dll}" dll)
    if(NOT dll MATCHES "^(kernel32|msvcrt|user32|advapi32|ntdll)\\.dll$")
        message(FATAL_ERROR "needs ${dll} beside it; it should be linked statically")
    endif()
endforeach()
message(STATUS "${PROGRAM}: ${FORMAT}, console, imports ${imports}")
