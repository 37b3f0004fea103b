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
# test against it through the launcher.
# 32-bit Wine is itself a 32-bit Linux program; where the kernel cannot run
# those, the 32-bit Windows cases run in an x86-64 machine emulated in
# software (vm/vm.py), whose kernel can. Where a platform's cases cannot
# run, they are reported as skipped, with the reason.

option(TEST_CROSS_BUILDS "Cross-compile for the other platforms (cmake/platforms.txt) and test the results here" ON)
if(NOT TEST_CROSS_BUILDS)
    return()
endif()
# For machines where every platform's cases must run: there, a reason to
# skip them is an error.
option(REQUIRE_CROSS_TESTS "Fail instead of skipping the tests of the other platforms' builds" OFF)

include(${PROJECT_SOURCE_DIR}/cmake/cross-build.cmake)

# The emulated machine (vm/vm.py), run with the Python found beside the
# document check (CMakeLists.txt).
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

# The tests of the build for platform (a line of cmake/platforms.txt), made
# with the configure preset of the same name.
function(add_cross_suite suite)
    set(platform PLATFORM_${suite})
    set(build_dir ${CMAKE_BINARY_DIR}/${suite})
    set(suffix ${${platform}_suffix})
    set(program ${build_dir}/pointer-by-value${suffix})
    set(failing_new ${build_dir}/tests/pointer-by-value-failing-new${suffix})
    set(wine_prefix ${TEST_WINE_PREFIXES}/wine-prefix-${suite})
    # WebAssembly's is the web page.
    set(web FALSE)
    if(${platform}_system STREQUAL "Emscripten")
        set(web TRUE)
    endif()
    set(page ${build_dir}/web/page)
    if(TEST_PACKAGES)
        # The .deb where the platform has one, else the zip file; the web
        # page's zip holds the page, not the program for Node.js.
        set(unpacked ${CMAKE_BINARY_DIR}/${suite}-package)
        if(${platform}_deb)
            set(package pointer-by-value_${PROJECT_VERSION}_${${platform}_deb}.deb)
            set(unpack dpkg-deb --extract ${TEST_PACKAGES}/${package} .)
            set(program ${unpacked}/usr/bin/pointer-by-value${suffix})
        else()
            set(package pointer-by-value-${PROJECT_VERSION}-${${platform}_package})
            set(unpack ${CMAKE_COMMAND} -E tar xf ${TEST_PACKAGES}/${package}.zip)
            if(web)
                set(page ${unpacked}/${package})
            else()
                set(program ${unpacked}/${package}/pointer-by-value${suffix})
            endif()
        endif()
        add_test(NAME ${suite}/unpack_package COMMAND ${unpack} WORKING_DIRECTORY ${unpacked})
        file(MAKE_DIRECTORY ${unpacked})
        set_tests_properties(${suite}/unpack_package PROPERTIES
            FIXTURES_SETUP "${suite};${suite}-package")
    endif()

    find_program(${suite}_CXX ${${platform}_compiler})
    if(${suite}_CXX)
        add_cross_build(${suite} ${suite} ${build_dir}
            CONFIGURE_ARGS -DBUILD_TESTING=ON
            BYPRODUCTS ${build_dir}/pointer-by-value${suffix} ${failing_new})
        if(${platform}_format)
            find_program(${suite}_OBJDUMP ${${platform}_objdump})
            add_test(NAME ${suite}/executable_format
                COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${${suite}_OBJDUMP}
                    -DPROGRAM=${program} -DFORMAT=${${platform}_format}
                    -P ${CMAKE_CURRENT_SOURCE_DIR}/check_executable.cmake)
            if(TEST_PACKAGES)
                set_tests_properties(${suite}/executable_format PROPERTIES
                    FIXTURES_REQUIRED ${suite}-package)
            endif()
        endif()
        # A packaged program is stripped of the symbols checksec reads.
        if(${platform}_hardening AND NOT TEST_PACKAGES)
            add_hardening_test(${suite}/hardening ${suite} ${program} ${build_dir})
        endif()
    endif()

    # Where the cases run: "host", through the launcher here; "machine",
    # through Wine in the emulated machine; or nowhere, for the reason
    # given.
    set(launcher_name ${${platform}_launcher})
    string(MAKE_C_IDENTIFIER "${launcher_name}" launcher_variable)
    find_program(${launcher_variable}_LAUNCHER ${launcher_name} PATHS /usr/lib/wine /usr/lib64/wine)
    set(launcher ${${launcher_variable}_LAUNCHER})
    set(wine FALSE)
    if(launcher_name MATCHES "^wine")
        set(wine TRUE)
    endif()
    set(route "")
    if(NOT ${suite}_CXX)
        set(reason "the cross compiler was not found (${${platform}_compiler})")
    elseif(NOT launcher)
        set(reason "${launcher_name} not found")
    else()
        launcher_start_failure("${launcher}" reason)
        if(NOT reason)
            set(route host)
        elseif(wine)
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

    if(reason AND REQUIRE_CROSS_TESTS)
        message(FATAL_ERROR "${suite}: the tests cannot run: ${reason}")
    elseif(reason)
        message(STATUS "${suite}: the tests will be skipped: ${reason}")
    endif()

    if(web)
        include(${PROJECT_SOURCE_DIR}/web/tests.cmake)
        add_page_tests(${suite} ${page} ${build_dir}/web/npm
            REASON "${reason}" FIXTURES ${suite}-package)
        # The zip holds the page alone: the program for Node.js, built and
        # tested by the developer build, is in no package.
        if(TEST_PACKAGES)
            return()
        endif()
    endif()

    set(settings TEST_LAUNCHER="${launcher}" TEST_TIMEOUT_SECONDS=60)
    if(${platform}_system STREQUAL "Windows")
        list(APPEND settings TEST_WINDOWS)
    endif()
    if(wine)
        # Wine's own chatter must not be taken for the program's.
        list(APPEND settings TEST_ENV="WINEDEBUG=-all","WINEPREFIX=${wine_prefix}")
    endif()
    if(route STREQUAL "machine")
        # Software emulation is slow to react: a program that wrongly ended
        # after a keystroke must have had time to do so.
        list(APPEND settings TEST_GRACE_MS=2000)
    endif()
    if(launcher_name STREQUAL "node")
        list(APPEND settings "TEST_STDOUT_CLOSED_UNSEEN=\"Node.js opens /dev/null on a closed \
standard stream before the program starts, so the program cannot see it closed\"")
    endif()
    add_black_box_tests(black-box-tests-${suite} ${program} ${failing_new} ${settings}
        $<$<BOOL:${reason}>:TEST_SKIP_REASON="${reason}">)
    if(NOT reason)
        add_dependencies(black-box-tests-${suite} ${suite})
    endif()

    # How each case is run, and what it waits for.
    set(runner "")
    set(fixtures ${suite})
    set(lock "")
    if(wine AND route)
        # Wine makes a prefix on first start, which takes a while; it is
        # made once, up front, and then used by every case.
        set(lock wine)
        set(make_prefix ${CMAKE_COMMAND} -E env WINEPREFIX=${wine_prefix} WINEDEBUG=-all
            WINEDLLOVERRIDES=mscoree,mshtml=
            sh ${CMAKE_CURRENT_SOURCE_DIR}/make_wine_prefix.sh ${launcher})
        if(route STREQUAL "host")
            add_test(NAME ${suite}/wine_prefix COMMAND ${make_prefix})
        else()
            # The prefix is written through a share; the cases see it, like
            # the rest of the host, read-only.
            add_test(NAME ${suite}/wine_prefix
                COMMAND ${vm_helper} run --cache ${TEST_VM_CACHE} --share ${wine_prefix}
                    -- ${make_prefix})
        endif()
        set_tests_properties(${suite}/wine_prefix PROPERTIES
            FIXTURES_SETUP ${suite} RESOURCE_LOCK wine TIMEOUT 600)
    endif()
    if(route STREQUAL "machine")
        # One machine, started once, runs every case: starting one takes far
        # longer than a case does. Wine's background services start with
        # the first Wine program and then outlive it, holding its standard
        # streams; they are started here, with those streams going nowhere,
        # rather than by a case.
        set(session ${CMAKE_BINARY_DIR}/vm-session-${suite})
        add_test(NAME ${suite}/machine_start
            COMMAND ${vm_helper} start --cache ${TEST_VM_CACHE} --session ${session}
                --env WINEPREFIX=${wine_prefix} --env WINEDEBUG=-all
                -- sh -c "wineserver -p && ${launcher} cmd /c exit 0 >/dev/null 2>&1")
        add_test(NAME ${suite}/machine_stop
            COMMAND ${vm_helper} stop --session ${session})
        set_tests_properties(${suite}/machine_start PROPERTIES
            FIXTURES_SETUP ${suite}-machine FIXTURES_REQUIRED ${suite}
            RESOURCE_LOCK wine TIMEOUT 300)
        set_tests_properties(${suite}/machine_stop PROPERTIES
            FIXTURES_CLEANUP ${suite}-machine RESOURCE_LOCK wine TIMEOUT 60)
        set(runner ${vm_helper} exec --session ${session} --)
        list(APPEND fixtures ${suite}-machine)
    endif()
    add_gtest_cases(black-box-tests-${suite} ${suite}/
        RUNNER ${runner} FIXTURES ${fixtures} LOCK ${lock} TIMEOUT 120)
endfunction()

foreach(platform IN LISTS PLATFORMS)
    if(PLATFORM_${platform}_cross)
        add_cross_suite(${platform})
    endif()
endforeach()
