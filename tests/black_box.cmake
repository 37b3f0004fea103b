# SPDX-License-Identifier: MIT
# The black-box test programs, and their cases as tests of their own.

# A test program holding the black-box cases and the screen test, run
# against program and its failing-allocation twin; the remaining arguments
# are further settings for the test sources (under_test.hpp).
function(add_black_box_tests target program failing_new)
    add_executable(${target} black_box_test.cpp screen_test.cpp)
    target_link_libraries(${target} PRIVATE blackbox vterm)
    target_compile_definitions(${target} PRIVATE
        PROGRAM="${program}" FAILING_NEW_PROGRAM="${failing_new}" ${ARGN})
endfunction()

# Adds each case of the GoogleTest program target as a test of its own,
# named prefix, the case's suite and its name, that runs the program
# filtered to that case, through RUNNER if given (a command that runs it
# elsewhere). gtest_discover_tests cannot do this: it would list the cases
# through the runner as well, at build time, before the machine the runner
# needs is up. Here the cases are listed natively as ctest starts
# (gtest_cases.cmake). FIXTURES, LOCK and TIMEOUT: each test's properties.
function(add_gtest_cases target prefix)
    cmake_parse_arguments(PARSE_ARGV 2 arg "" "LOCK;TIMEOUT" "RUNNER;FIXTURES")
    set(script ${CMAKE_CURRENT_BINARY_DIR}/${target}-cases.cmake)
    list(JOIN arg_RUNNER "]==] [==[" runner)
    file(GENERATE OUTPUT ${script} CONTENT "\
set(program [==[$<TARGET_FILE:${target}>]==])
set(prefix [==[${prefix}]==])
set(runner [==[${runner}]==])
set(fixtures [==[${arg_FIXTURES}]==])
set(lock [==[${arg_LOCK}]==])
set(timeout ${arg_TIMEOUT})
include([==[${CMAKE_CURRENT_LIST_DIR}/gtest_cases.cmake]==])
")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
endfunction()
