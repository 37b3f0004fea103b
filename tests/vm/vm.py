#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Runs commands inside an x86-64 machine emulated in software.

Some kernels cannot run 32-bit x86 programs at all, and 32-bit Wine is one.
The machine this starts runs Debian's own kernel, which can; it sees the
host's root file system read-only (writes land in memory and are lost), so
the host's programs, Wine included, run in it unchanged, under their own
paths.

    vm.py check --cache DIR
        Says why no machine can be started here and exits 1, or exits 0.
    vm.py prepare --cache DIR
        Fetches the kernel and makes the boot image, once; later calls
        reuse them.
    vm.py start --cache DIR --session DIR [--share PATH]... [--env K=V]...
                [-- COMMAND...]
        Boots a machine that serves the session folder, and runs COMMAND in
        it first, if given. Shares are host folders the machine may write.
    vm.py exec --session DIR [--env K=V]... [--timeout SECONDS] -- COMMAND...
        Runs COMMAND in the session's machine, in the caller's folder, and
        hands back its standard output, standard error and exit status.
        With --timeout, the machine ends COMMAND, and every process it
        started, once it has run that long; the status is then 124.
    vm.py stop --session DIR
        Lets what runs in the machine end, then powers it off.
    vm.py run --cache DIR [--share PATH]... [--env K=V]... -- COMMAND...
        start, exec and stop in one.

Needs qemu-system-x86_64, a static busybox, and either a kernel package
(linux-image-*.deb) in the cache folder or apt-get to download one.
"""

import argparse
import fcntl
import lzma
import os
import re
import shlex
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
QEMU = "qemu-system-x86_64"
BUSYBOX_PATHS = ["/bin/busybox", "/usr/bin/busybox"]
# What the init needs beyond the kernel itself: the virtio transport, 9p
# shares over it, and overlayfs. Their dependencies come with them.
MODULES = ["virtio_pci", "9pnet_virtio", "9p", "overlay"]
NO_BUSYBOX = "no statically linked busybox found (Debian: busybox-static)"
BOOT_TIMEOUT = 60
BOOT_ATTEMPTS = 3
# A session powers itself off after this long without a job.
IDLE_SECONDS = 900
# The status of a job that the machine ended for running too long, as
# timeout(1) gives it.
TIMED_OUT = 124
JOB_ENV = {
    "PATH": "/usr/local/bin:/usr/bin:/bin",
    "HOME": "/tmp",
    "LANG": "C.UTF-8",
}


class Failure(Exception):
    pass


def log(message):
    print(f"vm: {message}", file=sys.stderr, flush=True)


class Lock:
    """Keeps two test runs from preparing the same cache at once."""

    def __init__(self, path):
        self.file = open(path, "w", encoding="utf-8")

    def __enter__(self):
        fcntl.flock(self.file, fcntl.LOCK_EX)
        return self

    def __exit__(self, *_):
        fcntl.flock(self.file, fcntl.LOCK_UN)
        self.file.close()


# --- The boot image --------------------------------------------------------


def kernel_package(cache):
    debs = sorted(cache.glob("linux-image-*.deb"))
    if debs:
        return debs[-1]
    if not shutil.which("apt-get"):
        raise Failure(f"no kernel package in {cache}, and no apt-get to download one")
    depends = subprocess.run(
        ["apt-cache", "depends", "linux-image-amd64"],
        capture_output=True, text=True, check=False).stdout
    match = re.search(r"Depends: (linux-image-\S+)", depends)
    if not match:
        raise Failure("apt knows no linux-image-amd64 package; run apt-get update")
    log(f"downloading {match.group(1)}")
    fetched = subprocess.run(["apt-get", "download", match.group(1)], cwd=cache,
                             capture_output=True, text=True, check=False)
    debs = sorted(cache.glob("linux-image-*.deb"))
    if not debs:
        raise Failure(f"apt-get download {match.group(1)} failed: {fetched.stderr.strip()}")
    return debs[-1]


def uncompressed_kernel(vmlinuz):
    """The ELF kernel inside a compressed one: booted through its PVH entry
    point, it starts seconds sooner under software emulation."""
    data = vmlinuz.read_bytes()
    start = data.find(b"\xfd7zXZ\x00")
    if start < 0:
        raise Failure(f"{vmlinuz}: no xz-compressed kernel inside")
    elf = lzma.LZMADecompressor(format=lzma.FORMAT_XZ).decompress(data[start:])
    if not elf.startswith(b"\x7fELF"):
        raise Failure(f"{vmlinuz}: what it holds is not an ELF kernel")
    return elf


def module_dependencies(ko):
    found = re.search(rb"(?:^|\x00)depends=([^\x00]*)\x00", ko.read_bytes())
    return [name for name in (found.group(1).decode().split(",") if found else []) if name]


def modules_in_load_order(tree):
    """The modules MODULES need, each after those it depends on. The package
    has no modules.dep; each module names its own dependencies."""
    files = {ko.stem.replace("-", "_"): ko for ko in tree.rglob("*.ko")}
    order = []

    def visit(name):
        if name in order:
            return
        if name not in files:
            raise Failure(f"the kernel package has no module {name}")
        for dependency in module_dependencies(files[name]):
            visit(dependency)
        order.append(name)

    for module in MODULES:
        visit(module)
    return [(name, files[name]) for name in order]


def statically_linked(path):
    """Whether an ELF program needs no dynamic loader (has no PT_INTERP):
    the initramfs holds nothing for one to load."""
    data = path.read_bytes()
    if not data.startswith(b"\x7fELF\x02\x01"):
        return False
    phoff, = struct.unpack_from("<Q", data, 0x20)
    phentsize, phnum = struct.unpack_from("<HH", data, 0x36)
    return all(struct.unpack_from("<I", data, phoff + i * phentsize)[0] != 3 for i in range(phnum))


def static_busybox():
    return next((Path(p) for p in BUSYBOX_PATHS
                 if Path(p).exists() and statically_linked(Path(p))), None)


def cpio_newc(entries):
    """An initramfs archive: (name, mode, data, device) entries."""
    out = bytearray()

    def pad():
        out.extend(b"\0" * (-len(out) % 4))

    for inode, (name, mode, data, device) in enumerate(entries + [("TRAILER!!!", 0, b"", (0, 0))], 1):
        encoded = name.encode() + b"\0"
        fields = [inode, mode, 0, 0, 1, 0, len(data), 0, 0, device[0], device[1], len(encoded), 0]
        out.extend(b"070701" + "".join(f"{field:08x}" for field in fields).encode() + encoded)
        pad()
        out.extend(data)
        pad()
    return bytes(out)


def prepare(cache):
    """Kernel, modules and initramfs in the cache; made once, reused after."""
    cache.mkdir(parents=True, exist_ok=True)
    with Lock(cache / ".lock"):
        kernel = cache / "kernel.elf"
        modules = cache / "modules"
        if not kernel.exists() or not (modules / "order").exists():
            deb = kernel_package(cache)
            with tempfile.TemporaryDirectory(dir=cache) as scratch:
                tree = Path(scratch)
                subprocess.run(["dpkg-deb", "-x", str(deb), scratch], check=True)
                vmlinuz = next(tree.glob("boot/vmlinuz-*"), None)
                if vmlinuz is None:
                    raise Failure(f"{deb.name} holds no kernel")
                shutil.rmtree(modules, ignore_errors=True)
                modules.mkdir()
                ordered = modules_in_load_order(tree / "lib/modules")
                for name, ko in ordered:
                    shutil.copyfile(ko, modules / f"{name}.ko")
                (modules / "order").write_text("".join(f"{name}\n" for name, _ in ordered))
                partial = cache / "kernel.elf.partial"
                partial.write_bytes(uncompressed_kernel(vmlinuz))
                partial.replace(kernel)

        busybox = static_busybox()
        if busybox is None:
            raise Failure(NO_BUSYBOX)
        entries = [
            ("bin", 0o40755, b"", (0, 0)),
            ("bin/busybox", 0o100755, busybox.read_bytes(), (0, 0)),
            ("init", 0o100755, (HERE / "init.sh").read_bytes(), (0, 0)),
            ("dev", 0o40755, b"", (0, 0)),
            ("dev/console", 0o20600, b"", (5, 1)),
            ("proc", 0o40755, b"", (0, 0)),
            ("sys", 0o40755, b"", (0, 0)),
            ("lib", 0o40755, b"", (0, 0)),
            ("lib/modules", 0o40755, b"", (0, 0)),
        ]
        for ko in sorted(modules.iterdir()):
            entries.append((f"lib/modules/{ko.name}", 0o100644, ko.read_bytes(), (0, 0)))
        image = cpio_newc(entries)
        initramfs = cache / "initramfs.cpio"
        if not initramfs.exists() or initramfs.read_bytes() != image:
            partial = cache / "initramfs.cpio.partial"
            partial.write_bytes(image)
            partial.replace(initramfs)
    return kernel, cache / "initramfs.cpio"


# --- Sessions --------------------------------------------------------------


def qemu_command(kernel, initramfs, session, shares):
    command = [
        QEMU, "-M", "pc", "-accel", "tcg,thread=multi",
        # A plain x86-64 processor: programs then pick plain code paths,
        # which software emulation runs faster (a boot that starts Wine
        # twice took 20 s, against 34 s with "max"); and with SMAP, which
        # "max" has, this QEMU mishandles Wine's iretq.
        "-cpu", "qemu64", "-smp", "2", "-m", "3G",
        "-nodefaults", "-display", "none", "-no-reboot", "-nic", "none",
        "-kernel", str(kernel), "-initrd", str(initramfs),
        "-append", "console=ttyS0 quiet panic=-1",
        "-serial", "file:console.log",
        # Relative, so that a deep session folder cannot make the socket's
        # path longer than a socket address allows.
        "-chardev", "socket,id=control,path=control.sock,server=on,wait=off",
        "-serial", "chardev:control",
    ]
    exports = [("host", "/", True), ("session", str(session), False)]
    exports += [(f"share{n}", str(path), False) for n, path in enumerate(shares, 1)]
    for tag, path, readonly in exports:
        options = f"local,id={tag},path={path},security_model=none,multidevs=remap"
        command += ["-fsdev", options + (",readonly=on" if readonly else ""),
                    "-device", f"virtio-9p-pci,fsdev={tag},mount_tag={tag}"]
    return command


def running(pid):
    try:
        # Reaps it if it is a child of ours that has ended ("run" starts
        # the machine itself).
        if os.waitpid(pid, os.WNOHANG)[0] == pid:
            return False
    except ChildProcessError:
        pass
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    return True


def machine_pid(session):
    try:
        return int((session / "qemu.pid").read_text())
    except (OSError, ValueError):
        return None


def console_tail(session):
    try:
        lines = (session / "console.log").read_text(errors="replace").splitlines()
    except OSError:
        return "(no console output)"
    return "\n".join(lines[-15:])


def boot(kernel, initramfs, session, shares):
    """Starts the machine and waits for its init to say it is ready. About
    one boot in forty hangs before init under software emulation, so a boot
    that takes far too long is abandoned and tried again."""
    for attempt in range(1, BOOT_ATTEMPTS + 1):
        (session / "console.log").unlink(missing_ok=True)
        (session / "control.sock").unlink(missing_ok=True)
        with open(session / "qemu.log", "wb") as qemu_log:
            machine = subprocess.Popen(
                qemu_command(kernel, initramfs, session, shares), cwd=session,
                stdin=subprocess.DEVNULL, stdout=qemu_log, stderr=qemu_log,
                start_new_session=True)
        (session / "qemu.pid").write_text(str(machine.pid))
        deadline = time.monotonic() + BOOT_TIMEOUT
        while time.monotonic() < deadline:
            console = (session / "console.log").read_text(errors="replace") \
                if (session / "console.log").exists() else ""
            if "vm: ready" in console:
                return
            if machine.poll() is not None:
                raise Failure(f"the machine stopped while starting:\n{console_tail(session)}\n"
                              + (session / "qemu.log").read_text(errors="replace"))
            time.sleep(0.1)
        machine.kill()
        machine.wait()
        log(f"boot {attempt} of {BOOT_ATTEMPTS} did not finish in {BOOT_TIMEOUT} s")
    raise Failure(f"the machine did not start in {BOOT_ATTEMPTS} attempts:\n{console_tail(session)}")


def missing(cache):
    """Why no machine can be started here, or None if one can."""
    if not shutil.which(QEMU):
        return f"{QEMU} not found (Debian: qemu-system-x86)"
    if not shutil.which("dpkg-deb"):
        return "dpkg-deb not found (Debian: dpkg)"
    if static_busybox() is None:
        return NO_BUSYBOX
    if not (cache / "kernel.elf").exists() and not any(cache.glob("linux-image-*.deb")) \
            and not shutil.which("apt-get"):
        return f"no kernel package in {cache}, and no apt-get to download one"
    return None


def start(cache, session, shares, env, command):
    reason = missing(cache)
    if reason:
        raise Failure(reason)
    kernel, initramfs = prepare(cache)
    stop(session, quiet=True)
    for share in shares:
        share.mkdir(parents=True, exist_ok=True)
    shutil.rmtree(session / "jobs", ignore_errors=True)
    (session / "jobs").mkdir(parents=True)
    settings = {"session": str(session), "uid": os.getuid(), "gid": os.getgid(),
                "idle": IDLE_SECONDS, "shares": len(shares)}
    settings.update({f"share_{n}": str(path) for n, path in enumerate(shares, 1)})
    (session / "vm.conf").write_text(
        "".join(f"{key}={shlex.quote(str(value))}\n" for key, value in settings.items()))
    (session / "env").write_text("".join(f"{entry}\n" for entry in env))
    started = time.monotonic()
    boot(kernel, initramfs, session, shares)
    log(f"started in {time.monotonic() - started:.1f} s")
    if command:
        status = execute(session, command, Path.cwd(), [], sys.stdout.buffer, sys.stderr.buffer)
        if status != 0:
            stop(session)
            raise Failure(f"{shlex.join(command)} failed with status {status}")


def send(session, line, until, timeout):
    """Sends a line to the machine's init and reads its answers until until
    gives something other than None for one of them; returns that."""
    if machine_pid(session) is None or not running(machine_pid(session)):
        raise Failure(f"no machine runs for {session}; start one first")
    here = Path.cwd()
    channel = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    try:
        os.chdir(session)
        channel.connect("control.sock")
    finally:
        os.chdir(here)
    with channel:
        channel.sendall(line.encode() + b"\n")
        channel.settimeout(timeout)
        received = b""
        while True:
            try:
                chunk = channel.recv(4096)
            except socket.timeout as exc:
                raise Failure(f"no answer from the machine in {timeout} s") from exc
            if not chunk:
                raise Failure("the machine closed its line:\n" + console_tail(session))
            received += chunk
            *lines, received = received.split(b"\n")
            for answer in lines:
                result = until(answer.decode(errors="replace").strip())
                if result is not None:
                    return result


def execute(session, command, cwd, env, out, err, timeout=None):
    """Runs command in the machine; with timeout (seconds), the machine ends
    it, and all it started, once it has run that long, and 124 is its
    status."""
    job = f"{time.time_ns()}-{os.getpid()}"
    jobs = session / "jobs"
    environment = dict(JOB_ENV)
    for entry in (session / "env").read_text().splitlines() + list(env):
        name, _, value = entry.partition("=")
        environment[name] = value
    (jobs / f"{job}.sh").write_text(
        f"cd {shlex.quote(str(cwd))} || exit 125\n"
        f"exec /usr/bin/env -i "
        + " ".join(shlex.quote(f"{k}={v}") for k, v in environment.items()) + " "
        + shlex.join(command) + "\n")

    def finished(answer):
        parts = answer.split()
        if len(parts) == 3 and parts[0] == "done" and parts[1] == job:
            return int(parts[2])
        return None

    seconds = max(1, int(timeout + 0.5)) if timeout else 0
    # The machine keeps the time; the wait here only covers a machine that
    # stopped answering.
    status = send(session, f"{job} {seconds}", finished, seconds + 60 if seconds else None)
    if status == TIMED_OUT and seconds:
        log(f"{shlex.join(command)} ran for {seconds} s; the machine ended it and all it started")
    for stream, suffix in ((out, "out"), (err, "err")):
        path = jobs / f"{job}.{suffix}"
        stream.write(path.read_bytes())
        stream.flush()
        path.unlink()
    (jobs / f"{job}.sh").unlink()
    return status


def stop(session, quiet=False):
    pid = machine_pid(session)
    if pid is None or not running(pid):
        return
    # The line is kept open until the machine answers: a request whose
    # connection closes at once can be lost.
    try:
        send(session, "stop", lambda answer: answer == "stopping" or None, 10)
    except (OSError, Failure) as exc:
        if not quiet:
            log(f"could not ask the machine to stop: {exc}")
    deadline = time.monotonic() + 30
    while running(pid) and time.monotonic() < deadline:
        time.sleep(0.1)
    if running(pid):
        os.kill(pid, 9)
        if not quiet:
            log("the machine did not power off; it was killed")
    (session / "qemu.pid").unlink(missing_ok=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("action", choices=["check", "prepare", "start", "exec", "stop", "run"])
    parser.add_argument("--cache", type=Path, help="where the kernel and boot image are kept")
    parser.add_argument("--session", type=Path, help="the session folder")
    parser.add_argument("--share", type=Path, action="append", default=[],
                        help="a host folder the machine may write (repeatable)")
    parser.add_argument("--env", action="append", default=[],
                        help="NAME=value for the command (repeatable)")
    parser.add_argument("--timeout", type=float, help="seconds a command may take")
    argv = sys.argv[1:]
    split = argv.index("--") if "--" in argv else len(argv)
    args = parser.parse_args(argv[:split])
    args.command = argv[split + 1:]

    def need(name):
        if getattr(args, name) is None:
            parser.error(f"{args.action} needs --{name}")
        return getattr(args, name).resolve()

    try:
        if args.action == "check":
            reason = missing(need("cache"))
            if reason:
                print(reason)
                return 1
        elif args.action == "prepare":
            prepare(need("cache"))
        elif args.action == "start":
            start(need("cache"), need("session"), [p.resolve() for p in args.share],
                  args.env, args.command)
        elif args.action == "exec":
            if not args.command:
                parser.error("exec needs a command")
            return execute(need("session"), args.command, Path.cwd(), args.env,
                           sys.stdout.buffer, sys.stderr.buffer, args.timeout)
        elif args.action == "stop":
            stop(need("session"))
        elif args.action == "run":
            if not args.command:
                parser.error("run needs a command")
            cache = need("cache")
            cache.mkdir(parents=True, exist_ok=True)
            with tempfile.TemporaryDirectory(prefix="session-", dir=cache) as folder:
                session = Path(folder)
                start(cache, session, [p.resolve() for p in args.share], args.env, [])
                try:
                    return execute(session, args.command, Path.cwd(), [],
                                   sys.stdout.buffer, sys.stderr.buffer, args.timeout)
                finally:
                    stop(session)
    except Failure as exc:
        log(str(exc))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
