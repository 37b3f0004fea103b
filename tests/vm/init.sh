#!/bin/busybox sh
# SPDX-License-Identifier: MIT
# shellcheck shell=dash # busybox sh is an ash, which shellcheck checks as dash
# shellcheck disable=SC2154 # session, uid, gid, idle and shares: vm.conf
# The first process of the emulated machine that tests/vm/vm.py boots.
#
# It mounts the host's root file system read-only, with a throw-away layer
# in memory on top for writes, and the session folder plus any writable
# shares at their host paths, so a program of the host runs here under the
# same path it has there. Then it runs the jobs it is sent on the second
# serial port, one at a time, each in that root and with a clean
# environment, and powers off when it is told to stop, or when no job has
# come for a long while (so a machine nobody stops does not run forever).

/bin/busybox --install -s /bin
export PATH=/bin

console() { echo "vm: $*" >/dev/console; }
halt() {
    sync
    poweroff -f
}
fail() {
    console "error: $*"
    halt
}

mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev

while read -r module; do
    insmod "/lib/modules/$module.ko" || fail "cannot load $module"
done </lib/modules/order

# cache=loose on every share: with the other modes, a read on a non-blocking
# descriptor returns at most one message's worth, and Wine then loads
# executables with pages of zeros.
share_options=trans=virtio,version=9p2000.L,cache=loose,msize=512000

mkdir -p /host /session /layer /root
mount -t 9p -o "$share_options,ro" host /host || fail "cannot mount the host's root"
mount -t 9p -o "$share_options" session /session || fail "cannot mount the session folder"
mount -t tmpfs -o size=75% tmpfs /layer
mkdir -p /layer/upper /layer/work
mount -t overlay -o lowerdir=/host,upperdir=/layer/upper,workdir=/layer/work overlay /root ||
    fail "cannot lay a writable layer over the host's root"
for fs in proc sys dev; do
    mount --rbind "/$fs" "/root/$fs"
done
mkdir -p /root/dev/pts /root/dev/shm
mount -t devpts -o newinstance,ptmxmode=0666 devpts /root/dev/pts
mount -t tmpfs tmpfs /root/dev/shm

# Written by the host: session (its path on the host), uid and gid (whom the
# jobs run as), idle (seconds without a job before powering off) and
# shares (the number of writable shares, each mounted at its host path,
# found in share_1, share_2, ...).
# shellcheck disable=SC1091 # written by the host, read here
. /session/vm.conf || fail "cannot read the session's settings"
mkdir -p "/root$session"
mount --bind /session "/root$session"
n=1
while [ "$n" -le "$shares" ]; do
    eval "path=\$share_$n"
    mkdir -p "/root$path"
    mount -t 9p -o "$share_options" "share$n" "/root$path" || fail "cannot mount $path"
    n=$((n + 1))
done

if [ "$uid" = 0 ]; then
    as_user=""
else
    as_user="/usr/bin/setpriv --reuid=$uid --regid=$gid --clear-groups"
fi

stty -F /dev/ttyS1 raw -echo
exec 3<>/dev/ttyS1
console "ready"

# Every process alive now: Wine's server and services, which the session's
# first command started and which later jobs use, among them.
processes() {
    for entry in /proc/[0-9]*; do
        echo "${entry#/proc/}"
    done
}

# Whether process $1 runs: an ended child stays a zombie until it is
# waited for.
running() {
    [ -r "/proc/$1/stat" ] && read -r _ _ state _ <"/proc/$1/stat" && [ "$state" != Z ]
}

# Ends every process that is not among those in $1 (ours excepted), a few
# times over, since a process being ended may still start another.
end_processes_since() {
    for _ in 1 2 3; do
        for pid in $(processes); do
            case " $1 " in
            *" $pid "*) ;;
            *) [ "$pid" != $$ ] && kill -KILL "$pid" 2>/dev/null ;;
            esac
        done
        sleep 0.2
    done
}

# One line a job: its name and the seconds it may run (0: no limit). The
# host has written the job's script to jobs/NAME.sh; its output goes beside
# it, and its status back on the line: 124 where it ran too long, and it
# was ended together with every process it had started (Wine's included),
# so that the next job finds the machine as this one did.
# shellcheck disable=SC3045 # busybox's sh has read -t
while read -r -t "$idle" job seconds <&3; do
    case $job in
    stop)
        echo "stopping" >&3
        break
        ;;
    *[!A-Za-z0-9_-]* | "") continue ;;
    esac
    case $seconds in
    *[!0-9]* | "") seconds=0 ;;
    esac
    before=$(processes)
    # shellcheck disable=SC2086
    chroot /root $as_user /bin/sh "$session/jobs/$job.sh" </dev/null \
        >"/session/jobs/$job.out" 2>"/session/jobs/$job.err" &
    pid=$!
    started=$(date +%s)
    timed_out=""
    while running "$pid"; do
        if [ "$seconds" -gt 0 ] && [ $(($(date +%s) - started)) -ge "$seconds" ]; then
            end_processes_since "$before"
            timed_out=yes
            break
        fi
        sleep 0.1
    done
    wait "$pid"
    status=$?
    if [ "$timed_out" ]; then
        status=124
    fi
    sync
    echo "done $job $status" >&3
done

# What is still running (Wine's server, say) gets the chance to save its
# state before the machine goes down.
kill -TERM -1 2>/dev/null
sleep 2
kill -KILL -1 2>/dev/null
sync
n=1
while [ "$n" -le "$shares" ]; do
    eval "path=\$share_$n"
    umount "/root$path"
    n=$((n + 1))
done
console "stopped"
halt
