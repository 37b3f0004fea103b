# SPDX-License-Identifier: MIT
# What the cases of a Windows build need to run under Wine: a Wine prefix
# of their own, made once; and, where 32-bit Wine cannot run on this
# machine's kernel, an x86-64 machine emulated in software (vm/vm.py) that
# runs them, one at a time.

set(TEST_VM_CACHE ${CMAKE_BINARY_DIR}/vm CACHE PATH
    "Where the emulated machine's kernel package and boot image are kept")
set(TEST_WINE_PREFIXES ${CMAKE_BINARY_DIR} CACHE PATH
    "Where the Wine prefixes the tests use are made")
# The emulated machine's helper, run with the Python found beside the
# document check (CMakeLists.txt).
set(vm_helper ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/vm/vm.py)
# How long a case may run in the emulated machine before the machine ends
# it, and all it started; ctest gives each case a little longer, so that the
# machine, not ctest, ends a stuck case, and the next case finds the
# machine free.
set(machine_case_seconds 100)
set(machine_case_timeout 120)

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

# add_wine_setup(platform launcher route program) adds the tests that make the
# platform's Wine prefix and, for route "machine", start and stop the
# emulated machine; it sets, in the caller, wine_env (the settings Wine
# needs), runner (the command that runs a case), fixtures (what a case
# needs, the platform's own fixture included), lock and timeout.
function(add_wine_setup platform launcher route program)
    set(prefix ${TEST_WINE_PREFIXES}/wine-prefix-${platform})
    set(fixtures ${platform})
    set(runner "")
    set(timeout ${machine_case_timeout})
    # Wine makes a prefix on first start, which takes a while; it is made
    # once, up front, and then used by every case.
    set(make_prefix ${CMAKE_COMMAND} -E env WINEPREFIX=${prefix} WINEDEBUG=-all
        WINEDLLOVERRIDES=mscoree,mshtml=
        sh ${CMAKE_CURRENT_LIST_DIR}/make_wine_prefix.sh ${launcher})
    if(route STREQUAL "host")
        add_test(NAME ${platform}/wine_prefix COMMAND ${make_prefix})
    else()
        # The prefix is written through a share; the cases see it, like
        # the rest of the host, read-only.
        add_test(NAME ${platform}/wine_prefix
            COMMAND ${vm_helper} run --cache ${TEST_VM_CACHE} --share ${prefix}
                -- ${make_prefix})
    endif()
    set_tests_properties(${platform}/wine_prefix PROPERTIES
        FIXTURES_SETUP ${platform} RESOURCE_LOCK wine TIMEOUT 600)

    if(route STREQUAL "machine")
        # One machine, started once, runs every case: starting one takes far
        # longer than a case does. Wine's background services start with
        # the first Wine program and then outlive it, holding its standard
        # streams; they are started here, with those streams going nowhere,
        # rather than by a case.
        set(session ${CMAKE_BINARY_DIR}/vm-session-${platform})
        add_test(NAME ${platform}/machine_start
            COMMAND ${vm_helper} start --cache ${TEST_VM_CACHE} --session ${session}
                --env WINEPREFIX=${prefix} --env WINEDEBUG=-all
                -- sh -c "wineserver -p && ${launcher} cmd /c exit 0 >/dev/null 2>&1")
        add_test(NAME ${platform}/machine_stop
            COMMAND ${vm_helper} stop --session ${session})
        set_tests_properties(${platform}/machine_start PROPERTIES
            FIXTURES_SETUP ${platform}-machine FIXTURES_REQUIRED ${platform}
            RESOURCE_LOCK wine TIMEOUT 300)
        set_tests_properties(${platform}/machine_stop PROPERTIES
            FIXTURES_CLEANUP ${platform}-machine RESOURCE_LOCK wine TIMEOUT 60)
        set(runner ${vm_helper} exec --session ${session} --timeout ${machine_case_seconds} --)
        list(APPEND fixtures ${platform}-machine)

        # A case that never ends is ended by the machine, Wine's processes
        # and all, and the case after it runs as usual.
        add_test(NAME ${platform}/machine_ends_a_stuck_case
            COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/vm/check_stuck_case.sh
                "${Python3_EXECUTABLE}" ${CMAKE_CURRENT_LIST_DIR}/vm/vm.py ${session}
                ${launcher} $<TARGET_FILE:black-box-tests-${platform}> ${program})
        set_tests_properties(${platform}/machine_ends_a_stuck_case PROPERTIES
            FIXTURES_REQUIRED "${fixtures}" RESOURCE_LOCK wine TIMEOUT 180)
    endif()

    set(wine_env "WINEDEBUG=-all" "WINEPREFIX=${prefix}" PARENT_SCOPE)
    set(runner ${runner} PARENT_SCOPE)
    set(fixtures ${fixtures} PARENT_SCOPE)
    set(lock wine PARENT_SCOPE)
    set(timeout ${timeout} PARENT_SCOPE)
endfunction()
