#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Rewrites cmake/startup-order.txt: the functions one run of the release
# build calls, the C and C++ libraries' included, in the order it first calls
# them. The release build hands the list to the linker (lld) so that those
# functions lie side by side. Otherwise they are strewn over a megabyte of
# code, and starting up takes a page fault for nearly every 64 KiB of it.
#
# Run it after changing the program, the compiler or the C or C++ library,
# then compare with bench/run.sh. A stale list costs speed, never
# correctness: names the linker cannot find are passed over.
#
# Usage: bench/startup-order.sh
# Needs: cmake, ninja, gdb (with Python), nm, readelf.
set -euo pipefail
cd "$(dirname "$0")/.."

for tool in cmake gdb nm readelf; do
    command -v "$tool" >/dev/null || { echo "startup-order: $tool not found" >&2; exit 1; }
done

cmake --workflow --preset release >/dev/null
program=$PWD/build/release/pointer-by-value
list=$PWD/cmake/startup-order.txt

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A one-shot breakpoint on every function; the order they fire in is the
# order of first calls. The run gets an empty environment, empty standard
# input and standard output to /dev/null, as in bench/run.sh.
cat >"$work/trace.py" <<'PY'
import subprocess
import gdb

program = gdb.current_progspace().filename
# One name for each function's address. An indirect function's own symbol
# (type i) names its resolver's address, but lld places the resolver only
# by the resolver's own name.
names = {}
nm = subprocess.run(["nm", "--defined-only", program], capture_output=True, text=True, check=True)
for kinds in ("tTWw", "i"):
    for line in nm.stdout.splitlines():
        fields = line.split()
        if len(fields) == 3 and fields[1] in kinds:
            names.setdefault(int(fields[0], 16), fields[2])
header = subprocess.run(["readelf", "-h", program], capture_output=True, text=True, check=True)
entry = int(header.stdout.split("Entry point address:")[1].split()[0], 16)

gdb.execute("set pagination off")
gdb.execute("unset environment")
gdb.execute("starti </dev/null >/dev/null", to_string=True)
# The program is position-independent: find where it was loaded.
base = int(gdb.parse_and_eval("$pc")) - entry
for address in names:
    breakpoint = gdb.Breakpoint(f"*{address + base:#x}", internal=True, temporary=True)
    breakpoint.silent = True

order = [names[entry]]
while True:
    gdb.execute("continue", to_string=True)
    if not gdb.selected_inferior().pid:
        break
    name = names.get(int(gdb.parse_and_eval("$pc")) - base)
    if name and name not in order:
        order.append(name)

with open(gdb.convenience_variable("out").string(), "w") as out:
    out.write("\n".join(order) + "\n")
PY

gdb -q -batch -ex "set \$out = \"$work/order\"" -x "$work/trace.py" "$program" >/dev/null
{
    echo "# The functions one run of the release build calls, in the order it first"
    echo "# calls them: the linker lays them out side by side. Written by"
    echo "# bench/startup-order.sh; do not edit by hand."
    cat "$work/order"
} >"$list"
echo "startup-order: $(grep -vc '^#' "$list") functions written to ${list#"$PWD"/}"
