#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Tries the README's two commands the way a new user would: in a fresh
# Debian root made with mmdebstrap, holding what a machine of this kind
# starts with (a compiler, CMake, Ninja, git, Python and GoogleTest's
# sources) and nothing installed by hand. Clones the last commit into it,
# runs the first command (build and run, with an empty standard input), then
# the second (install what the tests need, run them all), and says how long
# each took and what ctest counted.
#
# Needs root, mmdebstrap, and the network (Debian's mirror, the npm
# registry); CI does not run it.
#
# Usage: sudo tests/fresh-root.sh [FOLDER]   (default: a new temporary one;
# the root is left in FOLDER/root, the log of each command beside it)
set -euo pipefail
source=$(cd "$(dirname "$0")/.." && pwd)
work=${1:-$(mktemp -d)}
root=$work/root
mkdir -p "$work"

if [[ $(id -u) != 0 ]]; then
    echo "fresh-root.sh: needs root (mmdebstrap, chroot, mount)" >&2
    exit 2
fi

mmdebstrap --variant=apt \
    --include=ca-certificates,g++,cmake,ninja-build,git,python3,googletest \
    bookworm "$root" \
    "deb http://deb.debian.org/debian bookworm main" \
    "deb http://deb.debian.org/debian bookworm-updates main" \
    "deb http://deb.debian.org/debian-security bookworm-security main"
cp /etc/resolv.conf "$root/etc/resolv.conf"
# The root reaches the network as this machine does: through the same
# certificate authorities, a proxy's among them, that this machine added.
if compgen -G "/usr/local/share/ca-certificates/*.crt" >/dev/null; then
    cp /usr/local/share/ca-certificates/*.crt "$root/usr/local/share/ca-certificates/"
    chroot "$root" update-ca-certificates >/dev/null
fi
git clone --quiet --no-local "$source" "$root/src"

trap 'umount -R "$root/proc" "$root/sys" "$root/dev" 2>/dev/null || true' EXIT
mount -t proc proc "$root/proc"
mount --rbind /sys "$root/sys"
mount --rbind /dev "$root/dev"

# The README's first two sh blocks: build and run; test.
mapfile -t commands < <(awk '/^```sh$/ { block = 1; next } /^```$/ { block = 0 } block' \
    "$root/src/README.md" | head -n 2)

status=0
for n in 0 1; do
    command=${commands[$n]}
    log=$work/command-$((n + 1)).log
    echo "=== $command"
    start=$SECONDS
    if chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
        NODE_EXTRA_CA_CERTS=/etc/ssl/certs/ca-certificates.crt \
        bash -c "cd /src && $command" </dev/null >"$log" 2>&1; then
        result=passed
    else
        result="FAILED (see $log)"
        status=1
    fi
    echo "$result in $((SECONDS - start)) s"
    grep -E 'tests passed|tests failed|Not Run|\*\*\*Skipped|lld cannot' "$log" || true
done
exit $status
