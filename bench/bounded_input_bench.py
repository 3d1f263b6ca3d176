#!/usr/bin/env python3
"""Time and peak memory of `lumo message` on inputs that are no small regular file: each should be
refused at once, without being read. Prints one line per input."""
import os
import subprocess
import sys
import tempfile
import time


def run(lumo, path):
    start = time.monotonic()
    proc = subprocess.Popen([lumo, "message", path], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    deadline = start + 60
    while True:
        pid, status, usage = os.wait4(proc.pid, os.WNOHANG)
        if pid != 0:
            break
        if time.monotonic() > deadline:
            proc.kill()
            pid, status, usage = os.wait4(proc.pid, 0)
            return time.monotonic() - start, usage.ru_maxrss, "still running after 60 s, killed"
        time.sleep(0.005)
    reason = proc.stderr.read().decode(errors="replace").strip().splitlines()
    return time.monotonic() - start, usage.ru_maxrss, (reason[-1] if reason else "") + f" (exit {os.waitstatus_to_exitcode(status)})"


def main():
    lumo = sys.argv[1]
    with tempfile.TemporaryDirectory() as d:
        pipe = os.path.join(d, "pipe.lumo")
        os.mkfifo(pipe)
        folder = os.path.join(d, "folder.lumo")
        os.mkdir(folder)
        large = os.path.join(d, "large.lumo")
        with open(large, "wb") as f:  # written out, not sparse: 200 MB on disk
            block = b" " * (1 << 20)
            for _ in range(200):
                f.write(block)
        for name, path in (("/dev/zero", "/dev/zero"), ("FIFO", pipe), ("folder", folder), ("200 MB file", large)):
            seconds, rss_kib, outcome = run(lumo, path)
            print(f"lumo message {name:12s} {seconds * 1000:8.1f} ms  peak RSS {rss_kib / 1024:7.1f} MiB  {outcome}")


if __name__ == "__main__":
    main()
