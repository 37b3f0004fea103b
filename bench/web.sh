#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Measures the WebAssembly build: the web page's size (files and bytes),
# the time from starting to load it in headless Chromium to line 7 on its
# screen, the time a step of a stepped run takes, and the peak memory of the program under Node.js with no input,
# 20 MB and 80 MB of digits, beside Node.js running nothing and the native
# release with the same input.
#
# Usage: bench/web.sh [RUNS]   (page loads and memory runs, default 5)
# Needs: cmake, emscripten, Node.js and npm, Chromium, GNU time
# (/usr/bin/time), python3.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}

for tool in cmake em++ node chromium python3 /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "bench: $tool not found" >&2; exit 1; }
done

# The WebAssembly platform's preset and build folder, from the table.
wasm=$(awk '!/^#/ && $2 == "Emscripten" { print $1 }' cmake/platforms.txt)
cmake --workflow --preset "$wasm" >/dev/null
cmake --workflow --preset release >/dev/null
node_program=build/$wasm/pointer-by-value.js
page=build/$wasm/web/page
native=build/release/pointer-by-value

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 - "$work" <<'PY'
import sys
for megabytes in (20, 80):
    with open(f"{sys.argv[1]}/digits-{megabytes}", "wb") as f:
        f.write(b"1234567890" * (megabytes * 100_000))
PY
: >"$work/digits-0"
echo 'let x = 0;' >"$work/nothing.js"

# The median of RUNS peak resident sets, in KiB.
peak_kib() {
    local input=$1
    shift
    for ((run = 0; run < runs; run++)); do
        /usr/bin/time -f %M -o "$work/time" "$@" <"$input" >/dev/null
        cat "$work/time"
    done | sort -n | sed -n "$(((runs + 1) / 2))p"
}

median() { sort -n | sed -n "$(((runs + 1) / 2))p"; }

files=$(find "$page" -type f | wc -l)
bytes=$(find "$page" -type f -printf '%s\n' | awk '{ total += $1 } END { print total }')
echo "web page: $files files, $bytes bytes ($page)"

loads=$(for ((run = 0; run < runs; run++)); do
    NODE_PATH=build/$wasm/web/npm/node_modules node web/test/page_test.cjs "$page" number |
        sed -n 's/^line 7 on the screen \([0-9]*\) ms.*/\1/p'
done | median)
echo "headless Chromium, loading the page to line 7 on the screen: $loads ms (median of $runs)"

# A stepped run with the keys: of each run's steps, the median and the
# slowest, from the key press to the frame after the new step; the medians
# of those over the runs.
steps=$(for ((run = 0; run < runs; run++)); do
    NODE_PATH=build/$wasm/web/npm/node_modules node web/test/page_test.cjs "$page" stepped_by_keys |
        sed -n 's/.*median \([0-9]*\) ms, slowest \([0-9]*\) ms.*/\1 \2/p'
done)
echo "headless Chromium, a step from the key press to the new screen:" \
    "$(cut -d' ' -f1 <<<"$steps" | median) ms, slowest $(cut -d' ' -f2 <<<"$steps" | median) ms" \
    "(medians of $runs stepped runs)"

echo
printf '%-28s %14s %14s %10s\n' "peak memory (KiB)" "Node.js" "native" "ratio"
printf '%-28s %14s\n' "Node.js running nothing" "$(peak_kib "$work/digits-0" node "$work/nothing.js")"
for megabytes in 0 20 80; do
    wasm=$(peak_kib "$work/digits-$megabytes" node "$node_program")
    host=$(peak_kib "$work/digits-$megabytes" "$native")
    label="$megabytes MB of digits"
    ((megabytes > 0)) || label="no input"
    printf '%-28s %14s %14s %10.1f\n' "$label" "$wasm" "$host" \
        "$(python3 -c "print($wasm / $host)")"
done
