# SPDX-License-Identifier: MIT
# Checks that a release was linked by lld, so that its start-up code is
# laid out in the order cmake/startup-order.txt gives: a build that fell
# back to the default linker works, but starts measurably slower. Run with
# cmake -DPROGRAM=... -DREADELF=... -P this file.

cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND ${READELF} --string-dump=.comment ${PROGRAM}
    RESULT_VARIABLE status OUTPUT_VARIABLE comment ERROR_VARIABLE error)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "cannot read ${PROGRAM}: ${error}")
endif()
if(NOT comment MATCHES "Linker: [^\n]*LLD")
    message(FATAL_ERROR "${PROGRAM} was not linked by lld: its start-up code is not laid out in "
        "order. Its .comment section:\n${comment}")
endif()
message(STATUS "linked by lld: start-up code laid out in order")
