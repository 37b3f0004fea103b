# SPDX-License-Identifier: MIT
# The Windows builds of the program, tested under Wine.
#
# For each Windows target this cross-compiles the program (and its
# failing-allocation twin) with that target's preset, checks that the result
# is a console executable of the right kind that needs no DLLs beside it,
# and runs the black-box cases under Wine. 32-bit Wine is itself a 32-bit
# Linux program; where the kernel cannot run those, the 32-bit cases run in
# an x86-64 machine emulated in software (vm/vm.py), whose kernel can.
# Where neither way is open, the cases are reported as skipped, with the
# reason.

option(TEST_WINDOWS_BUILDS "Cross-compile for Windows and test the result under Wine" ON)
if(NOT TEST_WINDOWS_BUILDS)
    return()
endif()
# For machines where the Windows cases must run: there, a reason to skip
# them is an error.
option(REQUIRE_WINDOWS_TESTS "Fail instead of skipping the tests under Wine" OFF)

include(${PROJECT_SOURCE_DIR}/cmake/windows-build.cmake)

find_program(WINE32_LAUNCHER wine)
find_program(WINE64_LAUNCHER wine64 PATHS /usr/lib/wine /usr/lib64/wine)

# The emulated machine (vm/vm.py).
find_package(Python3 COMPONENTS Interpreter)
set(TEST_VM_CACHE ${CMAKE_BINARY_DIR}/vm CACHE PATH
    "Where the emulated machine's kernel package and boot image are kept")
set(vm_helper ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/vm/vm.py)
set(TEST_WINE_PREFIXES ${CMAKE_BINARY_DIR} CACHE PATH
    "Where the Wine prefixes the tests use are made")

# The tests can also check the programs in the Windows packages (the zip
# files the package preset makes), unpacked, rather than those built here.
set(TEST_WINDOWS_PACKAGES "" CACHE PATH
    "The folder holding the Windows zip files to test; empty to test the programs built here")

# Finds why launcher cannot start programs here; empty if it can.
function(wine_start_failure launcher out)
    execute_process(COMMAND ${launcher} --version
        RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE error TIMEOUT 60)
    set(reason "")
    if(NOT status EQUAL 0)
        string(STRIP "${error}" error)
        string(REGEX REPLACE "[\"\\\\\n]" " " error "${error}")
        set(reason "Wine cannot start programs on this machine: ${error}")
        if(error MATCHES "Exec format error")
            string(APPEND reason " (the kernel cannot run the 32-bit Linux programs this Wine is made of)")
        endif()
    endif()
    set(${out} "${reason}" PARENT_SCOPE)
endfunction()

# Finds why the emulated machine cannot be used here; empty if it can.
function(vm_missing out)
    set(reason "python3 not found")
    if(Python3_Interpreter_FOUND)
        execute_process(COMMAND ${vm_helper} check --cache ${TEST_VM_CACHE}
            RESULT_VARIABLE status OUTPUT_VARIABLE reason OUTPUT_STRIP_TRAILING_WHITESPACE)
        if(status EQUAL 0)
            set(reason "")
        endif()
    endif()
    set(${out} "${reason}" PARENT_SCOPE)
endfunction()

# Adds each case of a GoogleTest program as a test of its own that runs the
# program, filtered to that case, through a launcher. gtest_discover_tests
# cannot do this: it would list the cases through the launcher as well, at
# build time, before the machine the launcher needs is up. Here the cases
# are listed natively as ctest starts (gtest_cases.cmake).
function(add_gtest_cases_through target prefix)
    cmake_parse_arguments(PARSE_ARGV 2 arg "" "LOCK;TIMEOUT" "LAUNCHER;FIXTURES")
    set(script ${CMAKE_CURRENT_BINARY_DIR}/${target}-cases.cmake)
    list(JOIN arg_LAUNCHER "]==] [==[" launcher)
    file(GENERATE OUTPUT ${script} CONTENT "\
set(program [==[$<TARGET_FILE:${target}>]==])
set(prefix [==[${prefix}]==])
set(launcher [==[${launcher}]==])
set(fixtures [==[${arg_FIXTURES}]==])
set(lock [==[${arg_LOCK}]==])
set(timeout ${arg_TIMEOUT})
include([==[${CMAKE_CURRENT_SOURCE_DIR}/gtest_cases.cmake]==])
")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
endfunction()

# arch: the preset's suffix; format: what objdump calls the file format.
function(add_windows_suite arch triplet launcher format)
    set(suite windows-${arch})
    set(build_dir ${CMAKE_BINARY_DIR}/${suite})
    set(program ${build_dir}/pointer-by-value.exe)
    set(failing_new ${build_dir}/tests/pointer-by-value-failing-new.exe)
    set(prefix ${TEST_WINE_PREFIXES}/wine-prefix-${arch})
    if(TEST_WINDOWS_PACKAGES)
        set(package pointer-by-value-${PROJECT_VERSION}-windows-${arch})
        set(unpacked ${CMAKE_BINARY_DIR}/${suite}-package)
        set(program ${unpacked}/${package}/pointer-by-value.exe)
        add_test(NAME ${suite}/unpack_package
            COMMAND ${CMAKE_COMMAND} -E tar xf ${TEST_WINDOWS_PACKAGES}/${package}.zip
            WORKING_DIRECTORY ${unpacked})
        file(MAKE_DIRECTORY ${unpacked})
        set_tests_properties(${suite}/unpack_package PROPERTIES
            FIXTURES_SETUP "${suite};${suite}-package")
    endif()

    find_program(${triplet}_CXX ${triplet}-g++)
    if(${triplet}_CXX)
        add_windows_build(${suite} ${arch} ${build_dir}
            BYPRODUCTS ${build_dir}/pointer-by-value.exe ${failing_new})
        find_program(${triplet}_OBJDUMP ${triplet}-objdump)
        add_test(NAME ${suite}/executable_format
            COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${${triplet}_OBJDUMP}
                -DPROGRAM=${program} -DFORMAT=${format}
                -P ${CMAKE_CURRENT_SOURCE_DIR}/check_windows_executable.cmake)
        if(TEST_WINDOWS_PACKAGES)
            set_tests_properties(${suite}/executable_format PROPERTIES
                FIXTURES_REQUIRED ${suite}-package)
        endif()
    endif()

    # Where the cases run: "host", under Wine here; "machine", under Wine
    # in the emulated machine; or nowhere, for the reason given.
    set(route "")
    if(NOT ${triplet}_CXX)
        set(reason "the cross compiler was not found (${triplet}-g++)")
    elseif(NOT launcher)
        set(reason "Wine not found")
    else()
        wine_start_failure("${launcher}" reason)
        if(NOT reason)
            set(route host)
        else()
            vm_missing(vm_reason)
            if(NOT vm_reason)
                message(STATUS "${suite}: ${reason}; the tests under Wine run in an emulated x86-64 machine")
                set(route machine)
                set(reason "")
            else()
                string(APPEND reason "; the emulated machine cannot stand in: ${vm_reason}")
            endif()
        endif()
    endif()

    set(grace "")
    if(route STREQUAL "machine")
        # Software emulation is slow to react: a program that wrongly ended
        # after a keystroke must have had time to do so.
        set(grace TEST_GRACE_MS=2000)
    endif()
    add_black_box_tests(black-box-tests-${suite} ${program} ${failing_new}
        TEST_WINDOWS
        TEST_LAUNCHER="${launcher}"
        # Wine's own chatter must not be taken for the program's.
        TEST_ENV="WINEDEBUG=-all","WINEPREFIX=${prefix}"
        TEST_TIMEOUT_SECONDS=60
        ${grace}
        $<$<BOOL:${reason}>:TEST_SKIP_REASON="${reason}">)
    if(reason AND REQUIRE_WINDOWS_TESTS)
        message(FATAL_ERROR "${suite}: the tests under Wine cannot run: ${reason}")
    elseif(reason)
        message(STATUS "${suite}: the tests under Wine will be skipped: ${reason}")
        gtest_discover_tests(black-box-tests-${suite} TEST_PREFIX ${suite}/ DISCOVERY_TIMEOUT 30)
        return()
    endif()
    add_dependencies(black-box-tests-${suite} ${suite})

    # Wine makes a prefix on first start, which takes a while; it is made
    # once, up front, and then used by every case.
    set(make_prefix ${CMAKE_COMMAND} -E env WINEPREFIX=${prefix} WINEDEBUG=-all
        WINEDLLOVERRIDES=mscoree,mshtml=
        sh ${CMAKE_CURRENT_SOURCE_DIR}/make_wine_prefix.sh ${launcher})
    if(route STREQUAL "host")
        add_test(NAME ${suite}/wine_prefix COMMAND ${make_prefix})
        gtest_discover_tests(black-box-tests-${suite}
            TEST_PREFIX ${suite}/
            DISCOVERY_TIMEOUT 30
            PROPERTIES FIXTURES_REQUIRED ${suite} RESOURCE_LOCK wine TIMEOUT 120)
    else()
        # The prefix is written through a share; the cases see it, like the
        # rest of the host, read-only. One machine, started once, runs every
        # case: starting one takes far longer than a case does.
        add_test(NAME ${suite}/wine_prefix
            COMMAND ${vm_helper} run --cache ${TEST_VM_CACHE} --share ${prefix} -- ${make_prefix})
        set(session ${CMAKE_BINARY_DIR}/vm-session-${arch})
        # Wine's background services start with the first Wine program and
        # then outlive it, holding its standard streams; they are started
        # here, with those streams going nowhere, rather than by a case.
        add_test(NAME ${suite}/machine_start
            COMMAND ${vm_helper} start --cache ${TEST_VM_CACHE} --session ${session}
                --env WINEPREFIX=${prefix} --env WINEDEBUG=-all
                -- sh -c "wineserver -p && ${launcher} cmd /c exit 0 >/dev/null 2>&1")
        add_test(NAME ${suite}/machine_stop
            COMMAND ${vm_helper} stop --session ${session})
        set_tests_properties(${suite}/machine_start PROPERTIES
            FIXTURES_SETUP ${suite}-machine FIXTURES_REQUIRED ${suite}
            RESOURCE_LOCK wine TIMEOUT 300)
        set_tests_properties(${suite}/machine_stop PROPERTIES
            FIXTURES_CLEANUP ${suite}-machine RESOURCE_LOCK wine TIMEOUT 60)
        add_gtest_cases_through(black-box-tests-${suite} ${suite}/
            LAUNCHER ${vm_helper} exec --session ${session} --
            FIXTURES ${suite} ${suite}-machine
            LOCK wine
            TIMEOUT 120)
    endif()
    set_tests_properties(${suite}/wine_prefix PROPERTIES
        FIXTURES_SETUP ${suite} RESOURCE_LOCK wine TIMEOUT 600)
endfunction()

add_windows_suite(i686 i686-w64-mingw32 "${WINE32_LAUNCHER}" pei-i386)
add_windows_suite(x86_64 x86_64-w64-mingw32 "${WINE64_LAUNCHER}" pei-x86-64)
