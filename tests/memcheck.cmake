# SPDX-License-Identifier: MIT
# Runs the program once under valgrind's memcheck and fails on any error,
# leaks included, but for the two integers the program keeps on purpose.
# Run with cmake -DVALGRIND=... -DPROGRAM=... -DSUPPRESSIONS=... -P this file.

set(input ${CMAKE_CURRENT_BINARY_DIR}/memcheck-input.txt)
file(WRITE ${input} "5\n")
execute_process(
    COMMAND ${VALGRIND} --tool=memcheck --error-exitcode=99
        --leak-check=full --show-leak-kinds=all --errors-for-leak-kinds=all
        --suppressions=${SUPPRESSIONS} ${PROGRAM}
    INPUT_FILE ${input}
    RESULT_VARIABLE status
    OUTPUT_QUIET
    ERROR_VARIABLE report)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "memcheck found errors (status ${status}):\n${report}")
endif()
if(NOT report MATCHES "suppressed: 8 bytes in 2 blocks")
    message(FATAL_ERROR "expected exactly the two integers to be suppressed:\n${report}")
endif()
