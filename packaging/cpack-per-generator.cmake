# SPDX-License-Identifier: MIT
# Read by CPack for each generator.

if(CPACK_SOURCE_DATE_EPOCH)
    set(ENV{SOURCE_DATE_EPOCH} ${CPACK_SOURCE_DATE_EPOCH})
endif()
# A zip file keeps local times: make them the same whatever the time zone.
set(ENV{TZ} UTC)

# The .deb installs under /usr; the .tar.gz holds the same tree under a
# folder of its own, to be unpacked wherever the user likes.
if(CPACK_GENERATOR STREQUAL "DEB")
    set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
elseif(CPACK_GENERATOR STREQUAL "TGZ")
    set(CPACK_PACKAGING_INSTALL_PREFIX "")
endif()
