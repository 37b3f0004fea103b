# SPDX-License-Identifier: MIT
# The toolchain file of every cross build: it builds for the platform whose
# line in platforms.txt is named by PLATFORM (set by the platform's preset).
# With a GNU cross compiler it builds against the libraries that come with
# the compiler, which Debian's cross toolchains keep in /usr/TRIPLET; for
# WebAssembly it hands over to emscripten's own toolchain file.

# try_compile reads this file again, in a project of its own.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES PLATFORM)
if(NOT PLATFORM)
    message(FATAL_ERROR "PLATFORM is not set: it names the line of cmake/platforms.txt to build "
        "for, and each platform's preset sets it")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/platforms.cmake)

if(PLATFORM_${PLATFORM}_system STREQUAL "Emscripten")
    set(EMSCRIPTEN_SYSTEM_PROCESSOR ${PLATFORM_${PLATFORM}_processor})
    find_file(EMSCRIPTEN_TOOLCHAIN_FILE Emscripten.cmake
        PATHS $ENV{EMSCRIPTEN}/cmake/Modules/Platform
            /usr/share/emscripten/cmake/Modules/Platform
        NO_DEFAULT_PATH)
    if(NOT EMSCRIPTEN_TOOLCHAIN_FILE)
        message(FATAL_ERROR "emscripten not found (Debian: emscripten)")
    endif()
    include(${EMSCRIPTEN_TOOLCHAIN_FILE})

    # em++ optimises the JavaScript it writes with a tool that needs the
    # acorn module, which Debian keeps in a folder Node.js does not search
    # by itself.
    set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)
    set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_CXX_COMPILER_LAUNCHER})
    return()
endif()

if(NOT PLATFORM_${PLATFORM}_triplet)
    message(FATAL_ERROR "cmake/platforms.txt names no GNU cross compiler (TRIPLET-g++) for "
        "${PLATFORM}, and a native build needs no toolchain file")
endif()
set(CMAKE_SYSTEM_NAME ${PLATFORM_${PLATFORM}_system})
set(CMAKE_SYSTEM_PROCESSOR ${PLATFORM_${PLATFORM}_processor})
set(CMAKE_CXX_COMPILER ${PLATFORM_${PLATFORM}_compiler})

set(CMAKE_FIND_ROOT_PATH /usr/${PLATFORM_${PLATFORM}_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
