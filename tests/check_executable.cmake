# SPDX-License-Identifier: MIT
# Checks an executable built for another platform: its file format, and
# that it needs nothing beside it. A Windows executable must be a console
# program that imports only DLLs every Windows system has; an ELF one must
# be linked statically, needing neither a dynamic loader nor libraries.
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

if(FORMAT MATCHES "^pei-")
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
else()
    if(headers MATCHES "\n *INTERP ")
        message(FATAL_ERROR "needs a dynamic loader; it should be linked statically")
    endif()
    string(REGEX MATCHALL "\n *NEEDED +[^\n]+" needed "${headers}")
    if(needed)
        message(FATAL_ERROR "needs shared libraries:${needed}\nit should be linked statically")
    endif()
    message(STATUS "${PROGRAM}: ${FORMAT}, statically linked")
endif()
