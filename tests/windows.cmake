# The Windows builds of the program, tested under Wine.
#
# For each Windows target this cross-compiles the program (and its
# failing-allocation twin) with that target's preset, checks that the result
# is a console executable of the right kind that needs no DLLs beside it,
# and runs the black-box cases under Wine. Where the cross compiler or Wine
# is missing, or Wine cannot start programs on this machine, the cases are
# reported as skipped, with the reason.

option(TEST_WINDOWS_BUILDS "Cross-compile for Windows and test the result under Wine" ON)
if(NOT TEST_WINDOWS_BUILDS)
    return()
endif()

include(ExternalProject)

find_program(WINE32_LAUNCHER wine)
find_program(WINE64_LAUNCHER wine64 PATHS /usr/lib/wine /usr/lib64/wine)

# Finds why the cases of one Windows target cannot run here; empty if they can.
function(windows_skip_reason compiler launcher out)
    set(reason "")
    if(NOT compiler)
        set(reason "the cross compiler was not found (${compiler})")
    elseif(NOT launcher)
        set(reason "Wine not found")
    else()
        execute_process(COMMAND ${launcher} --version
            RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE error TIMEOUT 60)
        if(NOT status EQUAL 0)
            string(STRIP "${error}" error)
            string(REGEX REPLACE "[\"\\\\\n]" " " error "${error}")
            set(reason "Wine cannot start programs on this machine: ${error}")
            if(error MATCHES "Exec format error")
                string(APPEND reason " (the kernel cannot run the 32-bit Linux programs this Wine is made of)")
            endif()
        endif()
    endif()
    set(${out} "${reason}" PARENT_SCOPE)
endfunction()

# arch: the preset's suffix; format: what objdump calls the file format.
function(add_windows_suite arch triplet launcher format)
    set(suite windows-${arch})
    set(build_dir ${CMAKE_BINARY_DIR}/${suite})
    set(program ${build_dir}/pointer-by-value.exe)
    set(failing_new ${build_dir}/tests/pointer-by-value-failing-new.exe)
    set(prefix ${CMAKE_BINARY_DIR}/wine-prefix-${arch})

    find_program(${triplet}_CXX ${triplet}-g++)
    if(${triplet}_CXX)
        ExternalProject_Add(${suite}
            SOURCE_DIR ${PROJECT_SOURCE_DIR}
            BINARY_DIR ${build_dir}
            CONFIGURE_COMMAND ${CMAKE_COMMAND} --preset ${suite} -S <SOURCE_DIR> -B <BINARY_DIR>
            BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR>
            BUILD_BYPRODUCTS ${program} ${failing_new}
            INSTALL_COMMAND ""
            BUILD_ALWAYS ON
            USES_TERMINAL_BUILD ON)
        find_program(${triplet}_OBJDUMP ${triplet}-objdump)
        add_test(NAME ${suite}/executable_format
            COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${${triplet}_OBJDUMP}
                -DPROGRAM=${program} -DFORMAT=${format}
                -P ${CMAKE_CURRENT_SOURCE_DIR}/check_windows_executable.cmake)
    endif()

    windows_skip_reason("${${triplet}_CXX}" "${launcher}" reason)
    add_executable(black-box-tests-${suite} black_box_test.cpp)
    target_link_libraries(black-box-tests-${suite} PRIVATE blackbox)
    target_compile_definitions(black-box-tests-${suite} PRIVATE
        PROGRAM="${program}"
        FAILING_NEW_PROGRAM="${failing_new}"
        TEST_WINDOWS
        TEST_LAUNCHER="${launcher}"
        TEST_WINE_PREFIX="${prefix}"
        TEST_TIMEOUT_SECONDS=60
        $<$<BOOL:${reason}>:TEST_SKIP_REASON="${reason}">)
    if(reason)
        message(STATUS "${suite}: the tests under Wine will be skipped: ${reason}")
    else()
        add_dependencies(black-box-tests-${suite} ${suite})
        # Wine makes its prefix on first start; do that once, up front.
        add_test(NAME ${suite}/wine_prefix
            COMMAND ${CMAKE_COMMAND} -E env WINEPREFIX=${prefix} WINEDEBUG=-all
                ${launcher} wineboot --init)
        set_tests_properties(${suite}/wine_prefix PROPERTIES
            FIXTURES_SETUP ${suite} RESOURCE_LOCK wine TIMEOUT 300)
    endif()
    gtest_discover_tests(black-box-tests-${suite}
        TEST_PREFIX ${suite}/
        DISCOVERY_TIMEOUT 30
        PROPERTIES FIXTURES_REQUIRED ${suite} RESOURCE_LOCK wine TIMEOUT 120)
endfunction()

add_windows_suite(i686 i686-w64-mingw32 "${WINE32_LAUNCHER}" pei-i386)
add_windows_suite(x86_64 x86_64-w64-mingw32 "${WINE64_LAUNCHER}" pei-x86-64)
