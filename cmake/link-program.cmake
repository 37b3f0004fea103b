# SPDX-License-Identifier: MIT
# link_program(target): how the program, and each test build of it, is
# linked. A release is one self-contained file that starts quickly
# (release-link.cmake); for WebAssembly it is one script that Node.js runs.

option(STATIC_LINK "Link the program statically, tuned for a quick start" OFF)
if(STATIC_LINK AND NOT EMSCRIPTEN)
    include(${CMAKE_CURRENT_LIST_DIR}/release-link.cmake)
endif()

function(link_program target)
    if(EMSCRIPTEN)
        # Under Node.js the standard streams are the process's own
        # descriptors, read and written directly (NODERAWFS), the
        # environment is the process's own, and the runtime exits when main
        # returns, with main's status and its output flushed. The
        # WebAssembly is embedded in the script. Running out of memory
        # throws std::bad_alloc, as elsewhere, which needs exceptions; until
        # then the memory grows as needed, since the C++ library keeps every
        # digit of a number it reads.
        set(environment ${PROJECT_SOURCE_DIR}/cmake/node-environment.js)
        target_compile_options(${target} PRIVATE -fexceptions)
        target_link_options(${target} PRIVATE -fexceptions -sNODERAWFS=1 -sEXIT_RUNTIME=1
            -sSINGLE_FILE=1 -sALLOW_MEMORY_GROWTH=1 -sENVIRONMENT=node --pre-js ${environment})
        set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${environment})
    elseif(STATIC_LINK)
        link_release(${target})
    endif()
endfunction()
