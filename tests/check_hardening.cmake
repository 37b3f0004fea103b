# SPDX-License-Identifier: MIT
# Checks that a release-linked executable is hardened as its platform's
# line in cmake/platforms.txt says. Run with cmake -P this file and
#   -DPROGRAM=...          the executable
#   -DHARDENING=a,b,...    what it must show (the table's hardening column)
#   -DOBJDUMP=...          an objdump that reads it
#   -DCHECKSEC=...         checksec, for an ELF executable; empty if missing
#   -DCOMPILE_COMMANDS=... the compile_commands.json of its build
# Prints "SKIPPED: " and the reason where a tool it needs is missing.

cmake_minimum_required(VERSION 3.25)

string(REPLACE "," ";" expected "${HARDENING}")
execute_process(COMMAND ${OBJDUMP} -p ${PROGRAM}
    RESULT_VARIABLE status OUTPUT_VARIABLE headers ERROR_VARIABLE error)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "cannot read ${PROGRAM}: ${error}")
endif()

# What the executable shows, in the words of the table.
set(shows "")
if(headers MATCHES "file format pei-")
    # The loader may move the program (ASLR), anywhere in a 64-bit address
    # space, and never runs its data.
    set(known dynamic-base high-entropy-va nx)
    set(flags DYNAMIC_BASE HIGH_ENTROPY_VA NX_COMPAT)
    foreach(word flag IN ZIP_LISTS known flags)
        if(headers MATCHES "\n[ \t]+${flag}\n")
            list(APPEND shows ${word})
        endif()
    endforeach()
else()
    set(known static pie fixed full-relro relro-segment canary nx fortify)
    if(NOT CHECKSEC)
        message("SKIPPED: checksec not found (Debian: checksec); it reads the hardening of ELF executables")
        return()
    endif()
    execute_process(COMMAND ${CHECKSEC} --output=json --file=${PROGRAM}
        RESULT_VARIABLE status OUTPUT_VARIABLE json ERROR_VARIABLE error)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "checksec failed: ${error}")
    endif()
    string(JSON file MEMBER "${json}" 0)
    foreach(key pie relro canary nx fortified)
        string(JSON ${key} GET "${json}" ${file} ${key})
    endforeach()
    string(JSON fortifiable GET "${json}" ${file} fortify-able)
    file(READ ${COMPILE_COMMANDS} commands)
    string(REGEX MATCH "\"command\": \"[^\"]*pointer_by_value\\.cpp\"" program_compile "${commands}")

    # No program interpreter: no dynamic loader, no shared libraries.
    if(NOT headers MATCHES "\n *INTERP ")
        list(APPEND shows static)
    endif()
    if(pie STREQUAL "yes")
        list(APPEND shows pie)
    elseif(pie STREQUAL "no")
        list(APPEND shows fixed)
    endif()
    if(relro STREQUAL "full")
        list(APPEND shows full-relro)
    endif()
    # At a fixed address a static program has no dynamic section, so no
    # BIND_NOW for checksec to see, and nothing binds lazily either: there
    # the segment made read-only after start-up is what can be checked.
    if(headers MATCHES "\n *RELRO ")
        list(APPEND shows relro-segment)
    endif()
    if(canary STREQUAL "yes")
        list(APPEND shows canary)
    endif()
    if(nx STREQUAL "yes")
        list(APPEND shows nx)
    endif()
    # checksec counts fortified calls; with none to fortify it says "no",
    # so the flag itself is looked for in the compile command too.
    if(fortified STREQUAL fortifiable AND program_compile MATCHES "-D_FORTIFY_SOURCE=")
        list(APPEND shows fortify)
    endif()
endif()

set(missing "")
foreach(word IN LISTS expected)
    if(NOT word IN_LIST known)
        message(FATAL_ERROR "no such hardening for this format: ${word} (known: ${known})")
    elseif(word IN_LIST shows)
        message(STATUS "ok      ${word}")
    else()
        message(STATUS "FAILED  ${word}")
        list(APPEND missing ${word})
    endif()
endforeach()
if(missing)
    message(FATAL_ERROR "${PROGRAM} lacks: ${missing}")
endif()
