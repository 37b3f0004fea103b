# SPDX-License-Identifier: MIT
# Read by ctest as it starts, from a file that add_gtest_cases
# (CMakeLists.txt) generates with these set: program, a GoogleTest program;
# prefix, put before each case's name; runner, the command that runs the
# program, if any; fixtures, lock and timeout, the properties of each test.
#
# Adds each case the program lists as a test of its own, named as
# gtest_discover_tests would name it.

execute_process(COMMAND ${program} --gtest_list_tests
    OUTPUT_VARIABLE listing RESULT_VARIABLE status TIMEOUT 30)
if(NOT status EQUAL 0)
    # A test that fails and shows why, rather than no tests at all.
    add_test(${prefix}listing_cases ${program} --gtest_list_tests)
    return()
endif()

string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
    if(line MATCHES "^([^ #]+\\.)$")
        set(suite ${CMAKE_MATCH_1})
    elseif(line MATCHES "^  ([^ #]+)")
        set(name ${suite}${CMAKE_MATCH_1})
        add_test(${prefix}${name} ${runner} ${program} --gtest_filter=${name})
        set_tests_properties(${prefix}${name} PROPERTIES
            FIXTURES_REQUIRED "${fixtures}"
            RESOURCE_LOCK "${lock}"
            TIMEOUT ${timeout}
            SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]"
            # A filter that reaches no case would otherwise pass.
            FAIL_REGULAR_EXPRESSION "Running 0 tests")
    endif()
endforeach()
