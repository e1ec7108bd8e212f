#!/usr/bin/env python3
"""Start-up benchmark of kelvoran against a bare Qt program, in one run.

Each program is started N times, alternating, on the same display (run it
under xvfb-run, or with QT_QPA_PLATFORM=offscreen). The time from just
before the process is started to the first paint of its main window, and the
resident memory at that moment, are reported as medians, with kelvoran's
figures against the peer's: goals at most 1.5 x the time, at most 20 MB more.

usage: run.py <folder with startup_kelvoran and startup_bare> [runs]
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time


def one_start(program, workdir):
    start = time.monotonic_ns()
    out = subprocess.run([program], cwd=workdir, capture_output=True, text=True, timeout=60)
    values = dict(line.split() for line in out.stdout.splitlines() if line.count(" ") == 1)
    if out.returncode != 0 or "first_paint_ns" not in values:
        sys.exit(f"{program} failed: {out.returncode}\n{out.stdout}\n{out.stderr}")
    return (int(values["first_paint_ns"]) - start) / 1e6, int(values["rss_kb"]) / 1024


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "build/bench/startup"
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 15
    programs = {name: os.path.abspath(os.path.join(folder, "startup_" + name)) for name in ("kelvoran", "bare")}
    results = {name: [] for name in programs}
    with tempfile.TemporaryDirectory() as workdir:
        one_start(programs["kelvoran"], workdir)   # first run: writes the profile
        one_start(programs["bare"], workdir)       # warms the file cache for both
        for _ in range(runs):
            for name, program in programs.items():
                results[name].append(one_start(program, workdir))
    med = {name: (statistics.median(t for t, _ in r), statistics.median(m for _, m in r))
           for name, r in results.items()}
    print(f"{'program':10} {'start to first paint (ms)':>26} {'resident (MB)':>14}   ({runs} runs, medians)")
    for name in programs:
        print(f"{name:10} {med[name][0]:26.1f} {med[name][1]:14.1f}")
    ratio = med["kelvoran"][0] / med["bare"][0]
    extra = med["kelvoran"][1] - med["bare"][1]
    print(f"kelvoran / bare start time: {ratio:.2f} x (goal <= 1.5)")
    print(f"kelvoran - bare memory: {extra:.1f} MB (goal <= 20)")


if __name__ == "__main__":
    main()
