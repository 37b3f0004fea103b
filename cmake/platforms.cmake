# SPDX-License-Identifier: MIT
# Reads the table of platforms (platforms.txt). For each platform NAME it
# sets PLATFORM_<NAME>_<field> for every column of the table, lists turned
# into CMake lists and "-" into an empty value, and these derived from them:
#   PLATFORM_<NAME>_suffix   the executable's file name suffix
#   PLATFORM_<NAME>_triplet  the GNU target triplet of its cross compiler
#   PLATFORM_<NAME>_objdump  the objdump that reads its executables
#   PLATFORM_<NAME>_cross    true if another machine's compiler builds it
#   PLATFORM_<NAME>_kind     what sets it apart, a list of: web (a web page
#                            is built with the program), wine (a Windows
#                            program, run under Wine), node (a script that
#                            Node.js runs)
# PLATFORMS lists the names. THIS_PLATFORM names the line that describes
# the build being configured: PLATFORM where a preset sets it (an error if
# the table has no such line), else the line whose system and processor are
# those of the build (empty if none is).

include_guard(GLOBAL)

set(platform_columns name system processor compiler launcher format hardening package deb needs)
set(PLATFORMS "")
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/platforms.txt platform_lines REGEX "^[^#]")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/platforms.txt)
foreach(line IN LISTS platform_lines)
    string(REGEX MATCHALL "[^ \t]+" fields "${line}")
    list(LENGTH fields count)
    list(LENGTH platform_columns expected)
    if(NOT count EQUAL expected)
        message(FATAL_ERROR "platforms.txt: ${expected} fields expected, ${count} found in: ${line}")
    endif()
    list(GET fields 0 name)
    foreach(column IN LISTS platform_columns)
        list(POP_FRONT fields value)
        if(value STREQUAL "-")
            set(value "")
        endif()
        string(REPLACE "," ";" value "${value}")
        set(PLATFORM_${name}_${column} "${value}")
    endforeach()

    set(PLATFORM_${name}_suffix "")
    set(PLATFORM_${name}_kind "")
    if(PLATFORM_${name}_system STREQUAL "Windows")
        set(PLATFORM_${name}_suffix .exe)
        list(APPEND PLATFORM_${name}_kind wine)
    elseif(PLATFORM_${name}_system STREQUAL "Emscripten")
        set(PLATFORM_${name}_suffix .js)
        list(APPEND PLATFORM_${name}_kind web)
    endif()
    if(PLATFORM_${name}_launcher STREQUAL "node")
        list(APPEND PLATFORM_${name}_kind node)
    endif()
    set(PLATFORM_${name}_triplet "")
    set(PLATFORM_${name}_objdump objdump)
    if(PLATFORM_${name}_compiler MATCHES "^(.*)-g\\+\\+$")
        set(PLATFORM_${name}_triplet ${CMAKE_MATCH_1})
        set(PLATFORM_${name}_objdump ${CMAKE_MATCH_1}-objdump)
    endif()
    set(PLATFORM_${name}_cross FALSE)
    if(PLATFORM_${name}_compiler)
        set(PLATFORM_${name}_cross TRUE)
    endif()

    list(APPEND PLATFORMS ${name})
endforeach()

if(PLATFORM)
    if(NOT PLATFORM IN_LIST PLATFORMS)
        message(FATAL_ERROR "PLATFORM is ${PLATFORM}, but cmake/platforms.txt has no line of that "
            "name; it has: ${PLATFORMS}")
    endif()
    set(THIS_PLATFORM ${PLATFORM})
else()
    set(THIS_PLATFORM "")
    foreach(name IN LISTS PLATFORMS)
        if(CMAKE_SYSTEM_NAME STREQUAL PLATFORM_${name}_system
            AND CMAKE_SYSTEM_PROCESSOR STREQUAL PLATFORM_${name}_processor)
            set(THIS_PLATFORM ${name})
        endif()
    endforeach()
endif()
