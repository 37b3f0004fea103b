# SPDX-License-Identifier: MIT
# Configures and builds a release of the project with a compiler that
# cannot link statically (no_static_link.sh), and checks that the build
# says so, links the program the ordinary way, and that the program runs.
# Run with cmake -DSOURCE=... -DWORK=... -DCXX=... -DREPORT=... -P this
# file, REPORT being the expected report.

cmake_minimum_required(VERSION 3.25)

set(wrapper ${CMAKE_CURRENT_LIST_DIR}/no_static_link.sh)
set(ENV{REAL_CXX} ${CXX})
file(REMOVE_RECURSE ${WORK})
execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${WORK} -G Ninja -DCMAKE_BUILD_TYPE=Release
        -DSTATIC_LINK=ON -DBUILD_TESTING=OFF -DCMAKE_CXX_COMPILER=${wrapper}
    RESULT_VARIABLE status OUTPUT_VARIABLE configure_log ERROR_VARIABLE configure_log)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "configuring failed:\n${configure_log}")
endif()
set(expected "can link neither with -static-pie nor with -static: pointer-by-value is linked the ordinary way")
string(FIND "${configure_log}" "${expected}" at)
if(at EQUAL -1)
    message(FATAL_ERROR "configuring did not say \"${expected}\":\n${configure_log}")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK}
    RESULT_VARIABLE status OUTPUT_VARIABLE build_log ERROR_VARIABLE build_log)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "building failed:\n${build_log}")
endif()

set(program ${WORK}/pointer-by-value)
execute_process(COMMAND objdump -p ${program} OUTPUT_VARIABLE headers)
if(NOT headers MATCHES "\n *NEEDED ")
    message(FATAL_ERROR "${program} needs no shared library: it was not linked the ordinary way")
endif()
execute_process(COMMAND ${program} INPUT_FILE /dev/null
    RESULT_VARIABLE status OUTPUT_VARIABLE out)
# The whole report (REPORT, with <A> and <B> for the two addresses).
file(READ ${REPORT} report)
string(REGEX REPLACE "[][\\^$.|?*+(){}]" "\\\\\\0" pattern "${report}")
string(REPLACE "<A>" "0x[1-9a-f][0-9a-f]*" pattern "${pattern}")
string(REPLACE "<B>" "0x[1-9a-f][0-9a-f]*" pattern "${pattern}")
if(NOT status EQUAL 0 OR NOT out MATCHES "^${pattern}$")
    message(FATAL_ERROR "${program} ended with status ${status}, having written:\n${out}")
endif()
message(STATUS "linked the ordinary way, with shared libraries; it runs")
