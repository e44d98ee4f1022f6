#!/usr/bin/env python3
"""Benchmarks talmor against `wc -l` and a mawk word count on large logs.

    bench/run.py [--sizes 50M,500M] [--runs 5]

Builds the release binary, generates the logs (kept in bench/out and reused
while the generator and seed stay the same), then for each size runs the
three commands in turn, repeated, on the warm file: talmor in batch mode with
every output written (/NP /NB /BBS=...), `wc -l`, and
`mawk '{n += NF} END {print n}'`. Prints the median wall time, throughput,
the ratios talmor/wc and talmor/mawk, and the peak resident memory.
"""

import argparse
import os
import pathlib
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parent.parent
OUT = ROOT / "bench" / "out"
BUILD = ROOT / "build-bench"


def build(source=ROOT, directory=BUILD):
    """Builds the release binary of the tree at `source` in `directory`."""
    subprocess.run(["cmake", "-S", str(source), "-B", str(directory),
                    "-DCMAKE_BUILD_TYPE=Release", "-DTALMOR_TESTS=OFF"],
                   check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", str(directory), "-j", str(min(8, os.cpu_count() or 1))],
                   check=True, stdout=subprocess.DEVNULL)
    return directory / "talmor"


def generate(size, seed):
    directory = OUT / f"fd-{size}"
    log = directory / "FD.LOG"
    stamp = directory / "seed"
    generator = ROOT / "bench" / "generate_log.py"
    key = f"{seed} {size} {generator.stat().st_mtime_ns}"
    if log.exists() and stamp.exists() and stamp.read_text() == key:
        return directory
    directory.mkdir(parents=True, exist_ok=True)
    print(f"generating {size} log ...", file=sys.stderr)
    subprocess.run([sys.executable, str(generator), "--seed", str(seed),
                    "--size", size, "--out", str(log)], check=True)
    stamp.write_text(key)
    return directory


def measure(command, env=None):
    """Wall seconds and peak resident kilobytes of one run.

    The peak comes from /usr/bin/time, whose own child is small before it
    executes the command (a child of this Python process would already
    count Python's own memory).
    """
    with tempfile.NamedTemporaryFile("r") as peak_file:
        start = time.perf_counter()
        process = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", peak_file.name]
                                 + command, env=env, stdin=subprocess.DEVNULL,
                                 stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)
        elapsed = time.perf_counter() - start
        if process.returncode != 0:
            raise SystemExit(f"{command[0]} exited with {process.returncode}")
        return elapsed, int(peak_file.read().split()[-1])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--sizes", default="50M,500M")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--binary", help="talmor binary to measure (default: build it)")
    args = parser.parse_args()
    talmor = pathlib.Path(args.binary) if args.binary else build()
    mawk = shutil.which("mawk")
    if mawk is None:
        raise SystemExit("mawk is not installed (apt-get install mawk)")
    for size in args.sizes.split(","):
        directory = generate(size, args.seed)
        log = directory / "FD.LOG"
        bbs = directory / "bbs"
        bbs.mkdir(exist_ok=True)
        env = dict(os.environ, FD=str(directory))
        commands = {
            "talmor": [str(talmor), "/NP", "/NB", f"/BBS={bbs}/"],
            "wc": ["wc", "-l", str(log)],
            "mawk": [mawk, "{n += NF} END {print n}", str(log)],
        }
        for command in commands.values():  # warm the page cache
            measure(command, env)
        times = {name: [] for name in commands}
        peaks = {name: 0 for name in commands}
        for _ in range(args.runs):
            for name, command in commands.items():
                elapsed, peak = measure(command, env)
                times[name].append(elapsed)
                peaks[name] = max(peaks[name], peak)
        megabytes = log.stat().st_size / 1e6
        with open(log, "rb") as f:
            lines = sum(chunk.count(b"\n") for chunk in iter(lambda: f.read(1 << 20), b""))
        median = {name: statistics.median(values) for name, values in times.items()}
        print(f"log {size}: {megabytes:.1f} MB, {lines} lines, median of {args.runs} runs")
        for name in commands:
            print(f"  {name:7s} {median[name]:8.3f} s  {megabytes / median[name]:8.1f} MB/s"
                  f"  {lines / median[name] / 1e6:7.2f} M lines/s  peak {peaks[name] / 1024:7.1f} MB")
        print(f"  talmor / wc   = {median['talmor'] / median['wc']:.2f}")
        print(f"  talmor / mawk = {median['talmor'] / median['mawk']:.2f}")


if __name__ == "__main__":
    main()
