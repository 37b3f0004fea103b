#!/bin/sh
# SPDX-License-Identifier: MIT
# Makes the Wine prefix named by WINEPREFIX with the Wine command $1, unless
# that Wine version has already made it. Wine writes part of a new prefix
# from background processes; wineserver -w waits until they are done.
set -e
wine=$1
version=$("$wine" --version)
stamp="$WINEPREFIX/.made-by"
if [ "$(cat "$stamp" 2>/dev/null)" != "$version" ]; then
    "$wine" wineboot --init
    wineserver -w
    echo "$version" >"$stamp"
fi
