# SPDX-License-Identifier: MIT
# add_page_tests(prefix page npm_dir [REASON reason] [FIXTURES fixtures...]):
# the browser tests of the web page in the folder page, each case of
# test/page_test.cjs a test of its own named prefix/page/CASE, run in
# headless Chromium with playwright-core from npm_dir/node_modules. Some
# cases also save a screenshot in the build folder (screenshots, below).
# Where the page cannot be built (REASON says why), or Chromium or npm is
# missing, the cases are reported as skipped, with the reason; with
# REQUIRE_CROSS_TESTS, that is an error.

set(page_test ${CMAKE_CURRENT_LIST_DIR}/test/page_test.cjs)
# The cases that save a screenshot, and its file in the build folder.
set(screenshots number web-page.png stepped_run web-step.png phone web-phone.png
    accessibility_dark web-dark.png)

function(add_page_tests prefix page npm_dir)
    cmake_parse_arguments(PARSE_ARGV 3 arg "" "REASON" "FIXTURES")
    set(script ${page_test})
    find_program(NODE node)
    find_program(CHROMIUM NAMES chromium chromium-browser)
    find_program(NPM npm)
    set(reason "${arg_REASON}")
    if(NOT reason AND NOT NODE)
        set(reason "Node.js not found")
    elseif(NOT reason AND NOT NPM)
        set(reason "npm not found; the page needs xterm.js from it")
    elseif(NOT reason AND NOT CHROMIUM)
        set(reason "Chromium not found (Debian: chromium)")
    endif()
    # Without Node.js the cases cannot be listed: one test stands for them.
    set(cases all)
    if(NODE)
        execute_process(COMMAND ${NODE} ${script} --list
            OUTPUT_VARIABLE cases OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
        string(REPLACE "\n" ";" cases "${cases}")
    endif()
    foreach(name IN LISTS cases)
        set(test ${prefix}/page/${name})
        if(reason)
            if(REQUIRE_CROSS_TESTS)
                message(FATAL_ERROR "${test}: the test cannot run: ${reason}")
            endif()
            add_test(NAME ${test} COMMAND ${CMAKE_COMMAND} -E echo "SKIPPED: ${reason}")
        else()
            set(screenshot "")
            if(name IN_LIST screenshots)
                list(FIND screenshots ${name} at)
                math(EXPR at "${at} + 1")
                list(GET screenshots ${at} file)
                set(screenshot ${CMAKE_BINARY_DIR}/${file})
            endif()
            add_test(NAME ${test}
                COMMAND ${CMAKE_COMMAND} -E env NODE_PATH=${npm_dir}/node_modules
                    CHROMIUM=${CHROMIUM} ${NODE} ${script} ${page} ${name} ${screenshot})
        endif()
        set_tests_properties(${test} PROPERTIES
            SKIP_REGULAR_EXPRESSION "SKIPPED: " TIMEOUT 120
            FIXTURES_REQUIRED "${arg_FIXTURES}")
    endforeach()
endfunction()
