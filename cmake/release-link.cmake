# SPDX-License-Identifier: MIT
# How a release of the program is linked, for x86-64 and ARM alike: into one
# self-contained file that starts quickly.
#
# link_release(target) links target statically. Where the toolchain can, it
# is a position-independent executable (static PIE), so its addresses still
# differ from run to run; where it cannot (Debian's C library for 32-bit
# ARM has no rcrt1.o, the start-up file a static PIE needs), it is an
# ordinary static executable at a fixed address, and a message says so;
# where it cannot link statically at all, it is linked the ordinary way,
# and a message says that. Then the link is tuned for a quicker start, as
# far as the toolchain can.

include(CheckCXXCompilerFlag)
include(CheckCXXSourceCompiles)

# Sets var if a program compiled with CMAKE_REQUIRED_FLAGS links with the
# options that follow, and the linker ignored none of them: GNU ld only
# warns about a -z value it does not know.
function(check_links var)
    set(CMAKE_REQUIRED_LINK_OPTIONS ${ARGN})
    check_cxx_source_compiles([[
#include <iostream>
int main() { std::cout << "linked"; }
]] ${var} FAIL_REGEX "warning: .*ignored" "[Uu]nknown .*option" "[Uu]nrecogni[sz]ed .*option")
endfunction()

function(link_release target)
    set(CMAKE_REQUIRED_FLAGS -fPIE)
    check_links(HAVE_STATIC_PIE -static-pie)
    if(HAVE_STATIC_PIE)
        set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
        set(static -static-pie)
    else()
        unset(CMAKE_REQUIRED_FLAGS)
        check_links(HAVE_STATIC -static)
        if(HAVE_STATIC)
            message(STATUS "The toolchain cannot link with -static-pie: "
                "${target} is linked statically, at a fixed address")
            set(static -static)
        else()
            # macOS, for one, allows no static programs at all.
            message(STATUS "The toolchain can link neither with -static-pie nor with -static: "
                "${target} is linked the ordinary way, with shared libraries")
            set(static "")
        endif()
    endif()
    target_link_options(${target} PRIVATE ${static})

    # The less a static program carries, the sooner it starts: section
    # garbage collection drops what nothing uses.
    check_cxx_compiler_flag("-ffunction-sections -fdata-sections" HAVE_SPLIT_SECTIONS)
    check_links(HAVE_GC_SECTIONS ${static} -Wl,--gc-sections)
    if(HAVE_SPLIT_SECTIONS AND HAVE_GC_SECTIONS)
        target_compile_options(${target} PRIVATE -ffunction-sections -fdata-sections)
        target_link_options(${target} PRIVATE -Wl,--gc-sections)
    endif()

    # Starting up runs a few hundred functions of the C and C++ libraries,
    # strewn over a megabyte of code, and each 64 KiB of it touched costs a
    # page fault. lld can lay those functions side by side, in the order
    # cmake/startup-order.txt gives (bench/startup-order.sh writes it, on
    # x86-64, so only x86-64 uses it); names it cannot find are passed over,
    # so a stale list only costs speed.
    set(linker "")
    if(HAVE_STATIC_PIE AND CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
        # The tests check that it was (tests/hardening.cmake).
        set_property(GLOBAL PROPERTY RELEASE_STARTUP_ORDER TRUE)
        set(startup_order ${PROJECT_SOURCE_DIR}/cmake/startup-order.txt)
        set(lld_ordering -fuse-ld=lld
            "LINKER:--symbol-ordering-file=${startup_order},--no-warn-symbol-ordering")
        check_links(HAVE_LLD_SYMBOL_ORDERING ${static} ${lld_ordering})
        if(HAVE_LLD_SYMBOL_ORDERING)
            target_link_options(${target} PRIVATE ${lld_ordering})
            set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${startup_order})
            set(linker -fuse-ld=lld)
        else()
            message(STATUS "lld cannot link the release: "
                "its start-up code stays where the default linker puts it")
        endif()
    endif()

    # A static PIE relocates itself before main; packed relative
    # relocations (RELR) shrink the table it walks. GNU ld spells them
    # -z pack-relative-relocs, lld 14 only --pack-dyn-relocs=relr (later
    # ones know both), and lld takes an unknown -z value for a mere warning.
    if(HAVE_STATIC_PIE)
        if(linker)
            set(packed_relative_relocs LINKER:--pack-dyn-relocs=relr)
        else()
            set(packed_relative_relocs LINKER:-z,pack-relative-relocs)
        endif()
        check_links(HAVE_PACKED_RELATIVE_RELOCS ${static} ${linker} ${packed_relative_relocs})
        if(HAVE_PACKED_RELATIVE_RELOCS)
            target_link_options(${target} PRIVATE ${packed_relative_relocs})
        endif()
    endif()
endfunction()
