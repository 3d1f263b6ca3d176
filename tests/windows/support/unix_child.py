#!/usr/bin/env python3
"""Runs a Unix program for a test program under Wine, which can start it but never wait for it
nor end it: the program is ended when WATCHED (a file or folder the test owns) is gone, or after
MAX_SECONDS, whichever comes first.

usage: unix_child.py WATCHED MAX_SECONDS PROGRAM [ARGS...]"""
import os
import subprocess
import sys
import time

watched, max_seconds, command = sys.argv[1], float(sys.argv[2]), sys.argv[3:]
child = subprocess.Popen(command)
deadline = time.monotonic() + max_seconds
try:
    while child.poll() is None and os.path.exists(watched) and time.monotonic() < deadline:
        time.sleep(0.05)
finally:
    if child.poll() is None:
        child.terminate()
        try:
            child.wait(2)
        except subprocess.TimeoutExpired:
            child.kill()
