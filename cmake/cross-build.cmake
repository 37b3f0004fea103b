# SPDX-License-Identifier: MIT
# The program built for another platform (Windows, ARM Linux) as a project
# of its own, with the configure preset PRESET, in BINARY_DIR; the developer
# build tests it, the package build packages it. Options: CONFIGURE_ARGS,
# added to the configure command; BYPRODUCTS, the files the build makes
# that others use; INSTALL_COMMAND, run once it is built (none if not
# given).
include(ExternalProject)

function(add_cross_build name preset binary_dir)
    cmake_parse_arguments(PARSE_ARGV 3 arg "" "" "CONFIGURE_ARGS;BYPRODUCTS;INSTALL_COMMAND")
    ExternalProject_Add(${name}
        SOURCE_DIR ${PROJECT_SOURCE_DIR}
        BINARY_DIR ${binary_dir}
        CONFIGURE_COMMAND ${CMAKE_COMMAND} --preset ${preset} -S <SOURCE_DIR> -B <BINARY_DIR>
            ${arg_CONFIGURE_ARGS}
        BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR>
        BUILD_BYPRODUCTS ${arg_BYPRODUCTS}
        INSTALL_COMMAND "${arg_INSTALL_COMMAND}"
        BUILD_ALWAYS ON
        USES_TERMINAL_BUILD ON)
endfunction()
