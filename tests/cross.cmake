# SPDX-License-Identifier: MIT
# The builds of the program for other platforms, tested here through a
# launcher: Wine for Windows, QEMU's user-mode emulation for ARM Linux.
#
# For each platform this cross-compiles the program (and its
# failing-allocation twin) with that platform's preset, checks the
# executable's format and that it needs nothing beside it, and runs the
# black-box cases and the screen test against it through the launcher.
# 32-bit Wine is itself a 32-bit Linux program; where the kernel cannot run
# those, the 32-bit Windows cases run in an x86-64 machine emulated in
# software (vm/vm.py), whose kernel can. Where a platform's cases cannot
# run, they are reported as skipped, with the reason.

option(TEST_CROSS_BUILDS "Cross-compile for Windows and ARM Linux and test the results here" ON)
if(NOT TEST_CROSS_BUILDS)
    return()
endif()
# For machines where every platform's cases must run: there, a reason to
# skip them is an error.
option(REQUIRE_CROSS_TESTS "Fail instead of skipping the tests of the other platforms' builds" OFF)

include(${PROJECT_SOURCE_DIR}/cmake/cross-build.cmake)

# The emulated machine (vm/vm.py).
find_package(Python3 COMPONENTS Interpreter)
set(TEST_VM_CACHE ${CMAKE_BINARY_DIR}/vm CACHE PATH
    "Where the emulated machine's kernel package and boot image are kept")
set(vm_helper ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/vm/vm.py)
set(TEST_WINE_PREFIXES ${CMAKE_BINARY_DIR} CACHE PATH
    "Where the Wine prefixes the tests use are made")

# The tests can also check the programs in the packages the package preset
# makes (zip files and .deb files), unpacked, rather than those built here.
set(TEST_PACKAGES "" CACHE PATH
    "The folder holding the packages to test; empty to test the programs built here")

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

# add_cross_suite(PRESET TRIPLET triplet LAUNCHER program FORMAT format
#                 PACKAGE file PACKAGED_PROGRAM path [WINDOWS])
#
# The tests of the build made with the configure preset PRESET, whose
# cross compiler is TRIPLET-g++. LAUNCHER: the program that runs its
# programs here. FORMAT: the file format objdump names for them. PACKAGE:
# the package the package preset makes of it, and PACKAGED_PROGRAM, the
# program's path in it. WINDOWS: a Windows build, run under Wine.
function(add_cross_suite suite)
    cmake_parse_arguments(PARSE_ARGV 1 arg "WINDOWS" "TRIPLET;LAUNCHER;FORMAT;PACKAGE;PACKAGED_PROGRAM" "")
    set(build_dir ${CMAKE_BINARY_DIR}/${suite})
    set(suffix "")
    if(arg_WINDOWS)
        set(suffix .exe)
    endif()
    set(program ${build_dir}/pointer-by-value${suffix})
    set(failing_new ${build_dir}/tests/pointer-by-value-failing-new${suffix})
    set(prefix ${TEST_WINE_PREFIXES}/wine-prefix-${suite})
    if(TEST_PACKAGES)
        set(unpacked ${CMAKE_BINARY_DIR}/${suite}-package)
        set(program ${unpacked}/${arg_PACKAGED_PROGRAM})
        if(arg_PACKAGE MATCHES "\\.deb$")
            set(unpack dpkg-deb --extract ${TEST_PACKAGES}/${arg_PACKAGE} .)
        else()
            set(unpack ${CMAKE_COMMAND} -E tar xf ${TEST_PACKAGES}/${arg_PACKAGE})
        endif()
        add_test(NAME ${suite}/unpack_package COMMAND ${unpack} WORKING_DIRECTORY ${unpacked})
        file(MAKE_DIRECTORY ${unpacked})
        set_tests_properties(${suite}/unpack_package PROPERTIES
            FIXTURES_SETUP "${suite};${suite}-package")
    endif()

    find_program(${arg_TRIPLET}_CXX ${arg_TRIPLET}-g++)
    if(${arg_TRIPLET}_CXX)
        add_cross_build(${suite} ${suite} ${build_dir}
            CONFIGURE_ARGS -DBUILD_TESTING=ON
            BYPRODUCTS ${build_dir}/pointer-by-value${suffix} ${failing_new})
        find_program(${arg_TRIPLET}_OBJDUMP ${arg_TRIPLET}-objdump)
        add_test(NAME ${suite}/executable_format
            COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${${arg_TRIPLET}_OBJDUMP}
                -DPROGRAM=${program} -DFORMAT=${arg_FORMAT}
                -P ${CMAKE_CURRENT_SOURCE_DIR}/check_executable.cmake)
        if(TEST_PACKAGES)
            set_tests_properties(${suite}/executable_format PROPERTIES
                FIXTURES_REQUIRED ${suite}-package)
        endif()
    endif()

    # Where the cases run: "host", through the launcher here; "machine",
    # through Wine in the emulated machine; or nowhere, for the reason
    # given.
    string(MAKE_C_IDENTIFIER "${arg_LAUNCHER}" launcher_variable)
    find_program(${launcher_variable}_LAUNCHER ${arg_LAUNCHER} PATHS /usr/lib/wine /usr/lib64/wine)
    set(launcher ${${launcher_variable}_LAUNCHER})
    set(route "")
    if(NOT ${arg_TRIPLET}_CXX)
        set(reason "the cross compiler was not found (${arg_TRIPLET}-g++)")
    elseif(NOT launcher)
        set(reason "${arg_LAUNCHER} not found")
    else()
        launcher_start_failure("${launcher}" reason)
        if(NOT reason)
            set(route host)
        elseif(arg_WINDOWS)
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

    set(settings TEST_LAUNCHER="${launcher}" TEST_TIMEOUT_SECONDS=60)
    if(arg_WINDOWS)
        # Wine's own chatter must not be taken for the program's.
        list(APPEND settings TEST_WINDOWS TEST_ENV="WINEDEBUG=-all","WINEPREFIX=${prefix}")
    endif()
    if(route STREQUAL "machine")
        # Software emulation is slow to react: a program that wrongly ended
        # after a keystroke must have had time to do so.
        list(APPEND settings TEST_GRACE_MS=2000)
    endif()
    add_black_box_tests(black-box-tests-${suite} ${program} ${failing_new} ${settings}
        $<$<BOOL:${reason}>:TEST_SKIP_REASON="${reason}">)
    if(reason AND REQUIRE_CROSS_TESTS)
        message(FATAL_ERROR "${suite}: the tests cannot run: ${reason}")
    elseif(reason)
        message(STATUS "${suite}: the tests will be skipped: ${reason}")
        gtest_discover_tests(black-box-tests-${suite} TEST_PREFIX ${suite}/ DISCOVERY_TIMEOUT 30)
        return()
    endif()
    add_dependencies(black-box-tests-${suite} ${suite})

    if(NOT arg_WINDOWS)
        gtest_discover_tests(black-box-tests-${suite}
            TEST_PREFIX ${suite}/
            DISCOVERY_TIMEOUT 30
            PROPERTIES FIXTURES_REQUIRED ${suite} TIMEOUT 120)
        return()
    endif()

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
        set(session ${CMAKE_BINARY_DIR}/vm-session-${suite})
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

set(version ${PROJECT_VERSION})
add_cross_suite(windows-i686 WINDOWS
    TRIPLET i686-w64-mingw32 LAUNCHER wine FORMAT pei-i386
    PACKAGE pointer-by-value-${version}-windows-i686.zip
    PACKAGED_PROGRAM pointer-by-value-${version}-windows-i686/pointer-by-value.exe)
add_cross_suite(windows-x86_64 WINDOWS
    TRIPLET x86_64-w64-mingw32 LAUNCHER wine64 FORMAT pei-x86-64
    PACKAGE pointer-by-value-${version}-windows-x86_64.zip
    PACKAGED_PROGRAM pointer-by-value-${version}-windows-x86_64/pointer-by-value.exe)
add_cross_suite(linux-arm64
    TRIPLET aarch64-linux-gnu LAUNCHER qemu-aarch64-static FORMAT elf64-littleaarch64
    PACKAGE pointer-by-value_${version}_arm64.deb PACKAGED_PROGRAM usr/bin/pointer-by-value)
add_cross_suite(linux-armhf
    TRIPLET arm-linux-gnueabihf LAUNCHER qemu-arm-static FORMAT elf32-littlearm
    PACKAGE pointer-by-value_${version}_armhf.deb PACKAGED_PROGRAM usr/bin/pointer-by-value)
