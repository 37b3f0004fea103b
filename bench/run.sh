#!/usr/bin/env bash
# Measures the release build against the same source linked the ordinary
# (dynamic) way: instructions executed, peak memory and wall time for one
# whole run with standard input empty and standard output to /dev/null,
# and the peak memory of a run fed 80 MB of input.
#
# Usage: bench/run.sh [ROUNDS]   (ROUNDS of paired timing, default 5)
# Exits 1 if the release build misses one of its targets.
# Needs: cmake, ninja, valgrind, hyperfine, GNU time (/usr/bin/time), python3.
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-5}

for tool in cmake valgrind hyperfine python3 /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "bench: $tool not found" >&2; exit 1; }
done

cmake --workflow --preset release >/dev/null
cmake --workflow --preset release-dynamic >/dev/null
static=build/release/pointer-by-value
dynamic=build/release-dynamic/pointer-by-value

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

instructions() {
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$1" </dev/null >/dev/null 2>"$work/callgrind"
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$work/callgrind"
}

# The median peak resident set, in KiB, of nine runs.
peak_kib() {
    local input=$2
    for _ in 1 2 3 4 5 6 7 8 9; do
        /usr/bin/time -f %M -o "$work/time" "$1" <"$input" >/dev/null
        cat "$work/time"
    done | sort -n | sed -n 5p
}

# Wall time: ROUNDS hyperfine runs of both builds, the order alternating
# between rounds, so both see the same machine; each round gives a ratio.
for ((round = 1; round <= rounds; round++)); do
    if ((round % 2)); then pair=("$static" "$dynamic"); else pair=("$dynamic" "$static"); fi
    hyperfine -N --warmup 50 --runs 300 --export-json "$work/round$round.json" \
        "${pair[@]}" </dev/null >/dev/null 2>"$work/hyperfine.log"
done

# 40 MB of spaces, then 40 MB of digits.
python3 - "$work/long-input" <<'PY'
import sys
with open(sys.argv[1], "wb") as f:
    f.write(b" " * 40_000_000)
    f.write(b"1234567890" * 4_000_000)
PY

python3 - "$static" "$dynamic" "$rounds" "$work" \
    "$(instructions "$static")" "$(instructions "$dynamic")" \
    "$(peak_kib "$static" /dev/null)" "$(peak_kib "$dynamic" /dev/null)" \
    "$(peak_kib "$static" "$work/long-input")" <<'PY'
import json, statistics, sys
static, dynamic, rounds, work = sys.argv[1:5]
ins_s, ins_d, mem_s, mem_d, mem_long = map(int, sys.argv[5:10])

medians = {static: [], dynamic: []}
ratios = []
for r in range(1, int(rounds) + 1):
    results = json.load(open(f"{work}/round{r}.json"))["results"]
    times = {res["command"]: res["median"] for res in results}
    for cmd in medians:
        medians[cmd].append(times[cmd])
    ratios.append(times[static] / times[dynamic])
wall_s = statistics.median(medians[static]) * 1000
wall_d = statistics.median(medians[dynamic]) * 1000
wall_ratio = statistics.median(ratios)

print(f"{'':28}{'static-pie':>14}{'dynamic':>14}{'ratio':>9}")
print(f"{'instructions':28}{ins_s:>14,}{ins_d:>14,}{ins_s / ins_d:>9.3f}")
print(f"{'peak memory (KiB)':28}{mem_s:>14,}{mem_d:>14,}{mem_s / mem_d:>9.3f}")
print(f"{'wall time (ms, median)':28}{wall_s:>14.3f}{wall_d:>14.3f}{wall_ratio:>9.3f}")
print(f"wall-time ratio per round: {', '.join(f'{x:.3f}' for x in ratios)}")
print(f"80 MB of input (static-pie): peak memory {mem_long:,} KiB")
print()
targets = [
    ("instructions <= 160,000", ins_s <= 160_000),
    ("peak memory <= 2 MiB", mem_s <= 2048),
    ("wall time <= 0.7 x dynamic", wall_ratio <= 0.7),
    ("80 MB of input in a few MiB (<= 4 MiB)", mem_long <= 4096),
]
for name, met in targets:
    print(f"{'met   ' if met else 'MISSED'}  {name}")
sys.exit(0 if all(met for _, met in targets) else 1)
PY
