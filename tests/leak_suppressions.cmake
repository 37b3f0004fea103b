# SPDX-License-Identifier: MIT
# Checks that the leak checker's suppressions cover the program's two
# integers, four bytes each, and nothing else.
# Run with cmake -DPROGRAM=... -DSUPPRESSIONS=... -P this file, on a build
# with AddressSanitizer.

set(input ${CMAKE_CURRENT_BINARY_DIR}/leak-suppressions-input.txt)
file(WRITE ${input} "5\n")
set(ENV{LSAN_OPTIONS} "suppressions=${SUPPRESSIONS}:print_suppressions=1")
execute_process(COMMAND ${PROGRAM}
    INPUT_FILE ${input}
    RESULT_VARIABLE status
    OUTPUT_QUIET
    ERROR_VARIABLE report)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "the program failed (status ${status}):\n${report}")
endif()
string(REGEX MATCHALL "\n +[0-9]+ +[0-9]+ [^\n]+" used "${report}")
string(REGEX REPLACE " +" " " used "${used}")
set(expected "\n 1 4 testfunc;\n 1 4 ^main$")
if(NOT used STREQUAL expected)
    message(FATAL_ERROR "expected the suppressions to cover one 4-byte object "
        "each for testfunc and main; the leak checker said:\n${report}")
endif()
