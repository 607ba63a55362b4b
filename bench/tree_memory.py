#!/usr/bin/env python3
"""Runs a command and prints the highest proportional set size (PSS) its whole process
tree reached, in KiB: the program and every process it started (the web view's processes
included), sampled every 20 ms from /proc until the command ends.

    bench/tree_memory.py [--seconds S] COMMAND [ARG...]

With --seconds, the command is ended (SIGTERM) after S seconds if it still runs.

PSS shares the pages that processes have in common among them, so the sum over a tree is
what the tree costs the machine. The command's own exit status is returned."""

import os
import subprocess
import sys
import time


def children_of(pid):
    kids = []
    try:
        for task in os.listdir(f"/proc/{pid}/task"):
            with open(f"/proc/{pid}/task/{task}/children") as f:
                kids.extend(int(k) for k in f.read().split())
    except OSError:
        pass
    return kids


def pss_kib(pid):
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                if line.startswith("Pss:"):
                    return int(line.split()[1])
    except (OSError, ValueError):
        pass
    return 0


def tree_pss(root):
    total, todo, seen = 0, [root], set()
    while todo:
        pid = todo.pop()
        if pid in seen:
            continue
        seen.add(pid)
        total += pss_kib(pid)
        todo.extend(children_of(pid))
    return total


def main():
    args = sys.argv[1:]
    seconds = None
    if args[:1] == ["--seconds"] and len(args) > 1:
        seconds = float(args[1])
        args = args[2:]
    if not args:
        print(__doc__, file=sys.stderr)
        return 2
    process = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    start = time.monotonic()
    peak = 0
    while process.poll() is None:
        peak = max(peak, tree_pss(process.pid))
        if seconds is not None and time.monotonic() - start >= seconds:
            process.terminate()
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
            break
        time.sleep(0.02)
    print(peak)
    return process.returncode


if __name__ == "__main__":
    sys.exit(main())
