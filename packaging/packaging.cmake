# SPDX-License-Identifier: MIT
# What is installed, and the packages CPack makes of it: a .deb and a
# .tar.gz on Linux (x86-64 and ARM), a .zip on Windows, and a .zip of the
# web page for WebAssembly. The package preset builds them all.

set(CPACK_PACKAGE_NAME pointer-by-value)
set(CPACK_PACKAGE_CONTACT
    "pointer-by-value maintainers <maintainers@users.noreply.c-seed-79e5c0c6.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "shows what happens to a pointer passed to a function by value")
# Lines of at most 80 characters, as Debian's control files want them.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
    "A small console program for learners of C++. It prints the address a pointer"
    "holds in main, inside a function that receives a copy of the pointer and"
    "points that copy at an integer of its own, and back in main, so that one can"
    "see that the caller's pointer never changes. It then waits for one number on"
    "standard input.")
set(CPACK_STRIP_FILES ON)
# Each package gets a NAME.sha256 beside it, to publish with it.
set(CPACK_PACKAGE_CHECKSUM SHA256)

# Every time stamp in the packages is that of the last commit (or the
# SOURCE_DATE_EPOCH given), so that two builds of one commit give the same
# bytes. CPack takes it from its environment (cpack-per-generator.cmake).
if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(CPACK_SOURCE_DATE_EPOCH $ENV{SOURCE_DATE_EPOCH})
else()
    execute_process(COMMAND git log -1 --format=%ct
        WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
        OUTPUT_VARIABLE CPACK_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE
        RESULT_VARIABLE status ERROR_QUIET)
    if(NOT status EQUAL 0)
        set(CPACK_SOURCE_DATE_EPOCH "")
    endif()
endif()
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/cpack-per-generator.cmake)

# The packages are named after the platform (cmake/platforms.txt); a
# platform the table does not know after its system and processor.
include(${PROJECT_SOURCE_DIR}/cmake/platforms.cmake)
if(THIS_PLATFORM)
    set(package_platform ${PLATFORM_${THIS_PLATFORM}_package})
else()
    string(TOLOWER ${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR} package_platform)
endif()
set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-${package_platform})

if("web" IN_LIST PLATFORM_${THIS_PLATFORM}_kind)
    # The web page's folder (web/CMakeLists.txt says what it holds).
    set(CPACK_GENERATOR ZIP)
elseif(WIN32)
    # A folder holding the program, a README that says how to run it, and
    # the licence; the texts with Windows line ends, for Notepad.
    install(TARGETS pointer-by-value RUNTIME DESTINATION .)
    configure_file(${CMAKE_CURRENT_LIST_DIR}/windows-readme.txt README.txt
        @ONLY NEWLINE_STYLE CRLF)
    configure_file(${PROJECT_SOURCE_DIR}/LICENSE LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
    install(FILES ${CMAKE_CURRENT_BINARY_DIR}/README.txt ${CMAKE_CURRENT_BINARY_DIR}/LICENSE.txt
        DESTINATION .)

    set(CPACK_GENERATOR ZIP)
else()
    include(GNUInstallDirs)
    set(docdir ${CMAKE_INSTALL_DATADIR}/doc/pointer-by-value)
    install(TARGETS pointer-by-value RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    install(FILES
        ${PROJECT_SOURCE_DIR}/README.md
        ${PROJECT_SOURCE_DIR}/docs/pointer-copy.svg
        ${CMAKE_CURRENT_LIST_DIR}/copyright
        DESTINATION ${docdir})

    # Debian keeps a package's changelog and manual page compressed; gzip -n
    # leaves the file's name and time out, so the result is the same every
    # time.
    function(gzip_copy source out)
        get_filename_component(name ${source} NAME)
        set(copy ${CMAKE_CURRENT_BINARY_DIR}/${name})
        add_custom_command(OUTPUT ${copy}.gz
            COMMAND ${CMAKE_COMMAND} -E copy ${source} ${copy}
            COMMAND gzip -9nf ${copy}
            DEPENDS ${source}
            VERBATIM)
        set(${out} ${copy}.gz PARENT_SCOPE)
    endfunction()
    gzip_copy(${CMAKE_CURRENT_LIST_DIR}/changelog changelog)
    gzip_copy(${CMAKE_CURRENT_LIST_DIR}/pointer-by-value.1 manual)
    add_custom_target(compressed-docs ALL DEPENDS ${changelog} ${manual})
    install(FILES ${changelog} DESTINATION ${docdir})
    install(FILES ${manual} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    if(HAVE_STATIC_PIE)
        set(lintian_tag shared-library-lacks-prerequisites)
    else()
        set(lintian_tag statically-linked-binary)
    endif()
    configure_file(${CMAKE_CURRENT_LIST_DIR}/lintian-overrides.in lintian-overrides @ONLY)
    install(FILES ${CMAKE_CURRENT_BINARY_DIR}/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME pointer-by-value)

    # Debian's name for the processor; CPack would ask the build machine's
    # dpkg, which gives the wrong one for a cross build.
    if(THIS_PLATFORM)
        set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${PLATFORM_${THIS_PLATFORM}_deb})
    endif()

    set(CPACK_GENERATOR DEB TGZ)
    set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/cpack-pre-build.cmake)
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    set(CPACK_DEBIAN_PACKAGE_SECTION education)
    set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
    # The release is linked statically: it needs nothing installed beside it.
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "")
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)

    # The packages for the other platforms, made by their builds alongside
    # this one, land in the same folder.
    option(PACKAGE_CROSS "Cross-compile for the other platforms (cmake/platforms.txt) and package those builds too" OFF)
    if(PACKAGE_CROSS)
        include(${PROJECT_SOURCE_DIR}/cmake/cross-build.cmake)
        foreach(platform IN LISTS PLATFORMS)
            if(PLATFORM_${platform}_cross)
                add_cross_build(${platform}-package ${platform} ${CMAKE_BINARY_DIR}/${platform}
                    CONFIGURE_ARGS -DBUILD_TESTING=OFF
                    INSTALL_COMMAND ${CMAKE_COMMAND} -E chdir <BINARY_DIR>
                        ${CMAKE_CPACK_COMMAND} -B ${CMAKE_BINARY_DIR})
            endif()
        endforeach()
    endif()
endif()

include(CPack)
