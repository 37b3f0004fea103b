# SPDX-License-Identifier: MIT
# The checks of how a release-linked program was linked.

find_program(CHECKSEC checksec)

# Adds a hardening test, named name, for the release-linked program built
# for platform, whose build folder is build_dir: it must show what the
# platform's line in cmake/platforms.txt says (check_hardening.cmake).
function(add_hardening_test name platform program build_dir)
    find_program(${platform}_OBJDUMP ${PLATFORM_${platform}_objdump})
    list(JOIN PLATFORM_${platform}_hardening "," hardening)
    add_test(NAME ${name}
        COMMAND ${CMAKE_COMMAND} -DPROGRAM=${program} -DHARDENING=${hardening}
            -DOBJDUMP=${${platform}_OBJDUMP} -DCHECKSEC=${CHECKSEC}
            -DCOMPILE_COMMANDS=${build_dir}/compile_commands.json
            -P ${CMAKE_CURRENT_LIST_DIR}/check_hardening.cmake)
    set_tests_properties(${name} PROPERTIES SKIP_REGULAR_EXPRESSION "SKIPPED: ")
endfunction()

# Adds a test, named name, that the release-linked program was linked by
# lld, which lays its start-up code out in order (cmake/release-link.cmake
# says when it means to). Where lld is missing, the build falls back to the
# default linker, and the test is reported as skipped, with the reason.
function(add_layout_test name program)
    find_program(LLD ld.lld)
    find_program(READELF readelf)
    if(NOT LLD)
        add_test(NAME ${name} COMMAND ${CMAKE_COMMAND} -E echo
            "SKIPPED: ld.lld not found (Debian: lld): the release is linked by the default linker")
    else()
        add_test(NAME ${name}
            COMMAND ${CMAKE_COMMAND} -DPROGRAM=${program} -DREADELF=${READELF}
                -P ${CMAKE_CURRENT_LIST_DIR}/check_layout.cmake)
    endif()
    set_tests_properties(${name} PROPERTIES SKIP_REGULAR_EXPRESSION "SKIPPED: ")
endfunction()
