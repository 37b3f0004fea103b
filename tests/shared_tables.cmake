# SPDX-License-Identifier: MIT
# The tables that the tests of every platform, the web page's included,
# read: the expected report (expected-report.txt) and what a person types at
# the waiting program (typing.json). For the C++ tests they are made into
# headers, in generated/; the page's tests read the files themselves.

set(expected_report_file ${CMAKE_CURRENT_LIST_DIR}/expected-report.txt)
set(typing_file ${CMAKE_CURRENT_LIST_DIR}/typing.json)
set(generated ${CMAKE_CURRENT_BINARY_DIR}/generated)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${expected_report_file} ${typing_file})

# A C++ string literal holding text's bytes, each written as \xNN, so that
# no byte of it needs escaping.
function(cxx_literal text out)
    string(HEX "${text}" hex)
    string(REGEX REPLACE "(..)" "\\\\x\\1" escaped "${hex}")
    set(${out} "\"${escaped}\"" PARENT_SCOPE)
endfunction()

file(READ ${expected_report_file} expected_report)
cxx_literal("${expected_report}" expected_report)
file(CONFIGURE OUTPUT ${generated}/expected_report.hpp CONTENT "\
// Made by the build from tests/expected-report.txt.
#pragma once
inline constexpr const char *expected_report = @expected_report@;
" @ONLY)

file(READ ${typing_file} typing)
string(JSON count LENGTH "${typing}" cases)
math(EXPR last "${count} - 1")
set(typing_cases "")
foreach(index RANGE ${last})
    string(JSON name GET "${typing}" cases ${index} name)
    string(JSON input GET "${typing}" cases ${index} input)
    cxx_literal("${input}" input)
    string(JSON lines LENGTH "${typing}" cases ${index} keeps_waiting)
    set(keeps_waiting "")
    if(lines GREATER 0)
        math(EXPR last_line "${lines} - 1")
        foreach(line RANGE ${last_line})
            string(JSON text GET "${typing}" cases ${index} keeps_waiting ${line})
            cxx_literal("${text}" text)
            list(APPEND keeps_waiting "${text}")
        endforeach()
    endif()
    list(JOIN keeps_waiting ", " keeps_waiting)
    string(JSON not_on ERROR_VARIABLE none GET "${typing}" cases ${index} not_on windows)
    set(on_windows true)
    if(NOT none)
        set(on_windows false)
    endif()
    string(APPEND typing_cases
        "    {\"${name}\", {${keeps_waiting}}, ${input}, ${on_windows}},\n")
endforeach()
file(CONFIGURE OUTPUT ${generated}/typing_cases.hpp CONTENT "\
// Made by the build from tests/typing.json.
#pragma once
#include <ostream>
#include <string>
#include <vector>
namespace blackbox {
struct TypingCase {
    const char *name;
    std::vector<std::string> keeps_waiting;
    std::string input;
    bool on_windows;
};
inline std::ostream &operator<<(std::ostream &os, const TypingCase &keys)
{
    return os << keys.name;
}
inline const std::vector<TypingCase> typing_cases = {
@typing_cases@};
} // namespace blackbox
" @ONLY)
