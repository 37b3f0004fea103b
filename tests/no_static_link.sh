#!/bin/sh
# SPDX-License-Identifier: MIT
# A C++ compiler that cannot link statically, as on macOS: it runs the
# compiler REAL_CXX names, but fails when asked for -static or -static-pie.
for arg in "$@"; do
    case $arg in
    -static | -static-pie)
        echo "no_static_link.sh: $arg: static linking is not supported" >&2
        exit 1
        ;;
    esac
done
exec "$REAL_CXX" "$@"
