# SPDX-License-Identifier: MIT
# Cross-compiles for 32-bit ARM Linux with hardware floating point, as
# Raspberry Pi OS and Debian's armhf run it (Debian: g++-arm-linux-gnueabihf).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CROSS_TRIPLET arm-linux-gnueabihf)
include(${CMAKE_CURRENT_LIST_DIR}/cross-toolchain.cmake)
