#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the packages twice, from two clones of the last commit at two
# different paths, and compares every executable and package byte for
# byte. Exits 1 if any differs.
#
# Usage: packaging/check-reproducible.sh   (uncommitted changes are not
# part of the check: it builds what is committed)
set -euo pipefail
source=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

clones=("$work/one" "$work/a/much/longer/path/to/the/second/clone")
for clone in "${clones[@]}"; do
    git clone --quiet --no-local "$source" "$clone"
    echo "Building the packages in $clone"
    (cd "$clone" && cmake --workflow --preset package >"$clone.log" 2>&1) || {
        cat "$clone.log" >&2
        exit 1
    }
done

# The programs as built, the native one and each other platform's (in the
# folder named after it), and the packages.
cd "${clones[0]}/build/package"
artifacts=(pointer-by-value ./*/pointer-by-value ./*/pointer-by-value.exe ./*/pointer-by-value.js ./*.deb ./*.tar.gz ./*.zip)
cd - >/dev/null
status=0
for artifact in "${artifacts[@]}"; do
    artifact=build/package/${artifact#./}
    first=$(sha256sum <"${clones[0]}/$artifact" | cut -d' ' -f1)
    second=$(sha256sum <"${clones[1]}/$artifact" | cut -d' ' -f1)
    if [[ $first == "$second" ]]; then
        echo "same       $first  ${artifact#build/package/}"
    else
        echo "DIFFERENT  $first  $second  ${artifact#build/package/}"
        status=1
    fi
done
exit $status
