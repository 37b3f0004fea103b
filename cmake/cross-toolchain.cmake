# SPDX-License-Identifier: MIT
# Shared part of the toolchain files: cross-compiles for CMAKE_SYSTEM_NAME
# with the GNU compiler whose target triplet is CROSS_TRIPLET, against the
# libraries that come with it, which Debian's cross toolchains keep in
# /usr/CROSS_TRIPLET.
set(CMAKE_CXX_COMPILER ${CROSS_TRIPLET}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
