# SPDX-License-Identifier: MIT
# Reads the table of platforms (platforms.txt). For each platform NAME it
# sets PLATFORM_<NAME>_<field> for every column of the table, lists turned
# into CMake lists and "-" into an empty value, and three derived from them:
#   PLATFORM_<NAME>_suffix       the executable's file name suffix
#   PLATFORM_<NAME>_objdump      the objdump that reads its executables
#   PLATFORM_<NAME>_cross        true if another machine's compiler builds it
# PLATFORMS lists the names, and THIS_PLATFORM names the line that
# describes the build being configured (empty if none does).

include_guard(GLOBAL)

set(platform_columns name system processor compiler launcher format hardening package deb needs)
set(PLATFORMS "")
set(THIS_PLATFORM "")
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/platforms.txt platform_lines REGEX "^[^#]")
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY
    CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/platforms.txt)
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
    if(PLATFORM_${name}_system STREQUAL "Windows")
        set(PLATFORM_${name}_suffix .exe)
    elseif(PLATFORM_${name}_system STREQUAL "Emscripten")
        set(PLATFORM_${name}_suffix .js)
    endif()
    set(PLATFORM_${name}_objdump objdump)
    if(PLATFORM_${name}_compiler MATCHES "^(.*-)g\\+\\+$")
        set(PLATFORM_${name}_objdump ${CMAKE_MATCH_1}objdump)
    endif()
    set(PLATFORM_${name}_cross FALSE)
    if(PLATFORM_${name}_compiler)
        set(PLATFORM_${name}_cross TRUE)
    endif()

    list(APPEND PLATFORMS ${name})
    if(CMAKE_SYSTEM_NAME STREQUAL PLATFORM_${name}_system
        AND CMAKE_SYSTEM_PROCESSOR STREQUAL PLATFORM_${name}_processor)
        set(THIS_PLATFORM ${name})
    endif()
endforeach()
