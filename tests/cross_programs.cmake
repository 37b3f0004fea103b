# SPDX-License-Identifier: MIT
# Where the tests of another platform's build find its programs: in its
# build folder, or, where TEST_PACKAGES names a folder of packages, in the
# platform's package, unpacked.

set(TEST_PACKAGES "" CACHE PATH
    "The folder holding the packages to test; empty to test the programs built here")

# cross_programs(platform build_dir) sets, in the caller, program and
# failing_new (the program and its failing-allocation twin) and page (the
# web page's folder, for a platform that has one). With TEST_PACKAGES it
# adds the test that unpacks the package, which sets up the fixtures
# PLATFORM and PLATFORM-package. The .deb is used where the platform has
# one, else the zip file; the web page's zip holds the page, not the
# program for Node.js.
function(cross_programs platform build_dir)
    set(suffix ${PLATFORM_${platform}_suffix})
    set(program ${build_dir}/pointer-by-value${suffix})
    set(failing_new ${build_dir}/tests/pointer-by-value-failing-new${suffix})
    set(page ${build_dir}/web/page)
    if(TEST_PACKAGES)
        set(unpacked ${CMAKE_BINARY_DIR}/${platform}-package)
        if(PLATFORM_${platform}_deb)
            set(package pointer-by-value_${PROJECT_VERSION}_${PLATFORM_${platform}_deb}.deb)
            set(unpack dpkg-deb --extract ${TEST_PACKAGES}/${package} .)
            set(program ${unpacked}/usr/bin/pointer-by-value${suffix})
        else()
            set(package pointer-by-value-${PROJECT_VERSION}-${PLATFORM_${platform}_package})
            set(unpack ${CMAKE_COMMAND} -E tar xf ${TEST_PACKAGES}/${package}.zip)
            if("web" IN_LIST PLATFORM_${platform}_kind)
                set(page ${unpacked}/${package})
            else()
                set(program ${unpacked}/${package}/pointer-by-value${suffix})
            endif()
        endif()
        add_test(NAME ${platform}/unpack_package COMMAND ${unpack} WORKING_DIRECTORY ${unpacked})
        file(MAKE_DIRECTORY ${unpacked})
        set_tests_properties(${platform}/unpack_package PROPERTIES
            FIXTURES_SETUP "${platform};${platform}-package")
    endif()
    set(program ${program} PARENT_SCOPE)
    set(failing_new ${failing_new} PARENT_SCOPE)
    set(page ${page} PARENT_SCOPE)
endfunction()
