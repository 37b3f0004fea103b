# SPDX-License-Identifier: MIT
# Compiles for WebAssembly with emscripten (Debian: emscripten): the program
# as a script that Node.js runs, and the web page (web/).
set(EMSCRIPTEN_SYSTEM_PROCESSOR wasm32)
find_file(EMSCRIPTEN_TOOLCHAIN_FILE Emscripten.cmake
    PATHS $ENV{EMSCRIPTEN}/cmake/Modules/Platform
        /usr/share/emscripten/cmake/Modules/Platform
    NO_DEFAULT_PATH)
if(NOT EMSCRIPTEN_TOOLCHAIN_FILE)
    message(FATAL_ERROR "emscripten not found (Debian: emscripten)")
endif()
include(${EMSCRIPTEN_TOOLCHAIN_FILE})

# em++ optimises the JavaScript it writes with a tool that needs the acorn
# module, which Debian keeps in a folder Node.js does not search by itself.
set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)
set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_CXX_COMPILER_LAUNCHER})
