#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Measures one whole run of the release build (standard input empty,
# standard output to /dev/null) against two others: a static C program
# that writes the same report with stdio (bench/yardstick.c), the floor a
# small static program starts and ends at, and the same source linked the
# ordinary, dynamic way. Instructions executed, peak memory and wall time,
# and the peak memory of a run fed 80 MB of input.
#
# Every run gets an empty environment: the C library's start-up reads the
# whole environment, so its size changes the figures.
#
# Usage: bench/run.sh [ROUNDS]   (ROUNDS of paired timing, default 5)
# Exits 1 if the release build misses one of its targets.
# Needs: cmake, ninja, a C compiler with a static C library, valgrind,
# hyperfine, GNU time (/usr/bin/time), python3.
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-5}

for tool in cmake cc valgrind hyperfine python3 /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "bench: $tool not found" >&2; exit 1; }
done

cmake --workflow --preset release >/dev/null
cmake --workflow --preset release-dynamic >/dev/null
release=build/release/pointer-by-value
dynamic=build/release-dynamic/pointer-by-value

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
yardstick=$work/yardstick
cc -O2 -static -o "$yardstick" bench/yardstick.c

instructions() {
    env -i valgrind --tool=callgrind --callgrind-out-file=/dev/null "$1" \
        </dev/null >/dev/null 2>"$work/callgrind"
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$work/callgrind"
}

# The median peak resident set, in KiB, of nine runs.
peak_kib() {
    local input=$2
    for _ in 1 2 3 4 5 6 7 8 9; do
        env -i /usr/bin/time -f %M -o "$work/time" "$1" <"$input" >/dev/null
        cat "$work/time"
    done | sort -n | sed -n 5p
}

# Wall time: ROUNDS hyperfine runs of the three, the order turning between
# rounds, so that all see the same machine; each round gives ratios.
programs=("$release" "$yardstick" "$dynamic")
for ((round = 0; round < rounds; round++)); do
    shift_by=$((round % 3))
    order=("${programs[@]:shift_by}" "${programs[@]:0:shift_by}")
    env -i PATH=/usr/bin:/bin hyperfine -N --warmup 50 --runs 300 \
        --export-json "$work/round$round.json" "${order[@]}" \
        </dev/null >/dev/null 2>"$work/hyperfine.log"
done

# 40 MB of spaces, then 40 MB of digits.
python3 - "$work/long-input" <<'PY'
import sys
with open(sys.argv[1], "wb") as f:
    f.write(b" " * 40_000_000)
    f.write(b"1234567890" * 4_000_000)
PY

python3 - "$release" "$yardstick" "$dynamic" "$rounds" "$work" \
    "$(instructions "$release")" "$(instructions "$yardstick")" "$(instructions "$dynamic")" \
    "$(peak_kib "$release" /dev/null)" "$(peak_kib "$yardstick" /dev/null)" \
    "$(peak_kib "$dynamic" /dev/null)" "$(peak_kib "$release" "$work/long-input")" <<'PY'
import json, statistics, sys
release, yardstick, dynamic, rounds, work = sys.argv[1:6]
ins = dict(zip((release, yardstick, dynamic), map(int, sys.argv[6:9])))
mem = dict(zip((release, yardstick, dynamic), map(int, sys.argv[9:12])))
mem_long = int(sys.argv[12])

wall = {release: [], yardstick: [], dynamic: []}
ratios = []
for r in range(int(rounds)):
    results = json.load(open(f"{work}/round{r}.json"))["results"]
    times = {res["command"]: res["median"] for res in results}
    for program in wall:
        wall[program].append(times[program])
    ratios.append(times[release] / times[yardstick])
ms = {program: statistics.median(t) * 1000 for program, t in wall.items()}
wall_ratio = statistics.median(ratios)

columns = ((release, "release"), (yardstick, "C yardstick"), (dynamic, "dynamic"))
print(f"{'':24}" + "".join(f"{name:>14}" for _, name in columns) + f"{'release/C':>12}")
def row(label, values, fmt, ratio):
    print(f"{label:24}" + "".join(f"{values[p]:>14{fmt}}" for p, _ in columns) + f"{ratio:>12.3f}")
row("instructions", ins, ",", ins[release] / ins[yardstick])
row("peak memory (KiB)", mem, ",", mem[release] / mem[yardstick])
row("wall time (ms, median)", ms, ".3f", wall_ratio)
print(f"wall-time ratio to the C yardstick, per round: {', '.join(f'{x:.3f}' for x in ratios)}")
print(f"80 MB of input (release): peak memory {mem_long:,} KiB")
print()
targets = [
    ("instructions <= 120,000", ins[release] <= 120_000),
    ("wall time <= 1.2 x the C yardstick", wall_ratio <= 1.2),
    ("peak memory <= 2 MiB", mem[release] <= 2048),
    ("80 MB of input in a few MiB (<= 4 MiB)", mem_long <= 4096),
]
for name, met in targets:
    print(f"{'met   ' if met else 'MISSED'}  {name}")
sys.exit(0 if all(met for _, met in targets) else 1)
PY
