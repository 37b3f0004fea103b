# SPDX-License-Identifier: MIT
# The builds of the program for the other platforms in the table
# (cmake/platforms.txt), tested here through each one's launcher: Wine for
# Windows, QEMU's user-mode emulation for ARM Linux, Node.js for
# WebAssembly, whose web page is also tested in Chromium (web/tests.cmake).
#
# For each platform this cross-compiles the program (and its
# failing-allocation twin) with that platform's preset, checks the
# executable's format, that it needs nothing beside it and that it is
# hardened as the table says, and runs the black-box cases and the screen
# test against it through the launcher. Where a platform's cases cannot
# run, they are reported as skipped, with the reason.

option(TEST_CROSS_BUILDS "Cross-compile for the other platforms (cmake/platforms.txt) and test the results here" ON)
if(NOT TEST_CROSS_BUILDS)
    return()
endif()
# For machines where every platform's cases must run: there, a reason to
# skip them is an error.
option(REQUIRE_CROSS_TESTS "Fail instead of skipping the tests of the other platforms' builds" OFF)

# Where Wine runs here, its cases run here; this runs them in the emulated
# machine all the same, to try that machine.
option(TEST_WINE_IN_MACHINE "Run the cases under Wine in the emulated machine even where Wine runs here" OFF)

include(${PROJECT_SOURCE_DIR}/cmake/cross-build.cmake)
include(cross_programs.cmake)
include(wine.cmake)

# Finds why launcher cannot start programs here; empty if it can.
function(launcher_start_failure launcher out)
    execute_process(COMMAND ${launcher} --version
        RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE error TIMEOUT 60)
    set(reason "")
    if(NOT status EQUAL 0)
        string(STRIP "${error}" error)
        string(REGEX REPLACE "[\"\\\\\n]" " " error "${error}")
        set(reason "${launcher} cannot start programs on this machine: ${error}")
        if(error MATCHES "Exec format error")
            string(APPEND reason " (the kernel cannot run the 32-bit Linux programs it is made of)")
        endif()
    endif()
    set(${out} "${reason}" PARENT_SCOPE)
endfunction()

# The tests of the build for platform (a line of cmake/platforms.txt), made
# with the configure preset of the same name.
function(add_cross_suite platform)
    set(kind ${PLATFORM_${platform}_kind})
    set(build_dir ${CMAKE_BINARY_DIR}/${platform})
    cross_programs(${platform} ${build_dir})

    find_program(${platform}_CXX ${PLATFORM_${platform}_compiler})
    if(${platform}_CXX)
        add_cross_build(${platform} ${platform} ${build_dir}
            CONFIGURE_ARGS -DBUILD_TESTING=ON
            BYPRODUCTS ${build_dir}/pointer-by-value${PLATFORM_${platform}_suffix} ${failing_new})
        if(PLATFORM_${platform}_format)
            find_program(${platform}_OBJDUMP ${PLATFORM_${platform}_objdump})
            add_test(NAME ${platform}/executable_format
                COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${${platform}_OBJDUMP}
                    -DPROGRAM=${program} -DFORMAT=${PLATFORM_${platform}_format}
                    -P ${CMAKE_CURRENT_SOURCE_DIR}/check_executable.cmake)
            if(TEST_PACKAGES)
                set_tests_properties(${platform}/executable_format PROPERTIES
                    FIXTURES_REQUIRED ${platform}-package)
            endif()
        endif()
        # A packaged program is stripped of the symbols checksec reads.
        if(PLATFORM_${platform}_hardening AND NOT TEST_PACKAGES)
            add_hardening_test(${platform}/hardening ${platform} ${program} ${build_dir})
        endif()
    endif()

    # Where the cases run: "host", through the launcher here; "machine",
    # through Wine in the emulated machine; or nowhere, for the reason
    # given.
    set(launcher_name ${PLATFORM_${platform}_launcher})
    string(MAKE_C_IDENTIFIER "${launcher_name}" launcher_variable)
    find_program(${launcher_variable}_LAUNCHER ${launcher_name} PATHS /usr/lib/wine /usr/lib64/wine)
    set(launcher ${${launcher_variable}_LAUNCHER})
    set(route "")
    if(NOT ${platform}_CXX)
        set(reason "the cross compiler was not found (${PLATFORM_${platform}_compiler})")
    elseif(NOT launcher)
        set(reason "${launcher_name} not found")
    else()
        launcher_start_failure("${launcher}" reason)
        if(NOT reason AND NOT ("wine" IN_LIST kind AND TEST_WINE_IN_MACHINE))
            set(route host)
        elseif("wine" IN_LIST kind)
            if(NOT reason)
                set(reason "TEST_WINE_IN_MACHINE is on")
            endif()
            vm_missing(vm_reason)
            if(NOT vm_reason)
                message(STATUS "${platform}: ${reason}; the tests under Wine run in an emulated x86-64 machine")
                set(route machine)
                set(reason "")
            else()
                string(APPEND reason "; the emulated machine cannot stand in: ${vm_reason}")
            endif()
        endif()
    endif()

    if(reason AND REQUIRE_CROSS_TESTS)
        message(FATAL_ERROR "${platform}: the tests cannot run: ${reason}")
    elseif(reason)
        message(STATUS "${platform}: the tests will be skipped: ${reason}")
    endif()

    if("web" IN_LIST kind)
        include(${PROJECT_SOURCE_DIR}/web/tests.cmake)
        add_page_tests(${platform} ${page} ${build_dir}/web/npm
            REASON "${reason}" FIXTURES ${platform}-package)
        # The zip holds the page alone: the program for Node.js, built and
        # tested by the developer build, is in no package.
        if(TEST_PACKAGES)
            return()
        endif()
    endif()

    # How each case is run, and what it waits for.
    set(runner "")
    set(fixtures ${platform})
    set(lock "")
    set(timeout 120)
    set(wine_env "")
    if("wine" IN_LIST kind AND route)
        add_wine_setup(${platform} ${launcher} ${route} ${program})
    endif()

    set(settings TEST_LAUNCHER="${launcher}" TEST_TIMEOUT_SECONDS=60)
    if("wine" IN_LIST kind)
        list(APPEND settings TEST_WINDOWS)
    endif()
    if(wine_env)
        # Wine's own chatter must not be taken for the program's.
        list(TRANSFORM wine_env REPLACE "(.+)" "\"\\1\"")
        list(JOIN wine_env "," wine_env)
        list(APPEND settings TEST_ENV=${wine_env})
    endif()
    if(route STREQUAL "machine")
        # Software emulation is slow to react: a program that wrongly ended
        # after a keystroke must have had time to do so.
        list(APPEND settings TEST_GRACE_MS=2000)
    endif()
    if("node" IN_LIST kind)
        list(APPEND settings "TEST_STDOUT_CLOSED_UNSEEN=\"Node.js opens /dev/null on a closed \
standard stream before the program starts, so the program cannot see it closed\"")
    endif()
    add_black_box_tests(black-box-tests-${platform} ${program} ${failing_new} ${settings}
        $<$<BOOL:${reason}>:TEST_SKIP_REASON="${reason}">)
    if(NOT reason)
        add_dependencies(black-box-tests-${platform} ${platform})
    endif()
    add_gtest_cases(black-box-tests-${platform} ${platform}/
        RUNNER ${runner} FIXTURES ${fixtures} LOCK ${lock} TIMEOUT ${timeout})
endfunction()

foreach(platform IN LISTS PLATFORMS)
    if(PLATFORM_${platform}_cross)
        add_cross_suite(${platform})
    endif()
endforeach()
