# SPDX-License-Identifier: MIT
# Run by CPack once the files are in place and before it packs them:
# lintian's notes on the package belong in the .deb alone.
if(CPACK_GENERATOR STREQUAL "TGZ")
    file(REMOVE_RECURSE ${CPACK_TEMPORARY_INSTALL_DIRECTORY}/share/lintian)
endif()
