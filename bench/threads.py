#!/usr/bin/env python3
"""The speed of a batch run at several thread counts, beside `wc -l` and
a mawk word count on the same log.

    bench/threads.py [--size 200M] [--threads 1,2,4,8,15] [--runs 5]
                     [--chunk-size BYTES] [--binary build-bench/talmor]

Builds the release binary (or takes --binary), generates the log (kept in
bench/out, as bench/run.py does), warms the page cache, then runs every
command once per round, in turn, for --runs rounds (paired: each round
sees the machine as the others do): talmor in batch mode with every output
written at each --threads=N, the same at --threads=1 and --threads=2 on two
processors only (taskset -c 0,1), `wc -l` and `mawk '{n += NF}'`. Prints
each median wall time, its speed-up over --threads=1, its ratio to wc and
to mawk, and the peak resident memory.
"""

import argparse
import os
import shutil
import statistics
import sys
import pathlib

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from run import build, generate, measure  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--size", default="200M")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--threads", default="1,2,4,8,15")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--chunk-size", type=int, default=0)
    parser.add_argument("--binary", help="talmor binary to measure (default: build it)")
    args = parser.parse_args()
    talmor = pathlib.Path(args.binary).resolve() if args.binary else build()
    mawk = shutil.which("mawk")
    taskset = shutil.which("taskset")
    if mawk is None:
        raise SystemExit("mawk is not installed (apt-get install mawk)")
    directory = generate(args.size, args.seed)
    log = directory / "FD.LOG"
    bbs = directory / "bbs"
    bbs.mkdir(exist_ok=True)
    env = dict(os.environ, FD=str(directory))
    run = [str(talmor), "/NP", "/NB", f"/BBS={bbs}/"]
    if args.chunk_size:
        run.append(f"--chunk-size={args.chunk_size}")
    commands = {}
    for count in [int(n) for n in args.threads.split(",") if n]:
        commands[f"--threads={count}"] = run + [f"--threads={count}"]
    if taskset is not None:
        commands["2 cpus --threads=1"] = [taskset, "-c", "0,1"] + run + ["--threads=1"]
        commands["2 cpus --threads=2"] = [taskset, "-c", "0,1"] + run + ["--threads=2"]
    commands["wc -l"] = ["wc", "-l", str(log)]
    commands["mawk"] = [mawk, "{n += NF} END {print n}", str(log)]
    for command in commands.values():  # warm the page cache
        measure(command, env)
    times = {name: [] for name in commands}
    peaks = {name: 0 for name in commands}
    for _ in range(args.runs):
        for name, command in commands.items():
            elapsed, peak = measure(command, env)
            times[name].append(elapsed)
            peaks[name] = max(peaks[name], peak)
    median = {name: statistics.median(values) for name, values in times.items()}
    megabytes = log.stat().st_size / 1e6
    one = median.get("--threads=1")
    print(f"log {args.size}: {megabytes:.1f} MB, median of {args.runs} paired runs")
    for name in commands:
        line = f"  {name:20s} {median[name]:8.3f} s  peak {peaks[name] / 1024:7.1f} MB"
        if name.startswith("--threads=") and one:
            line += (f"  x{one / median[name]:5.2f} of --threads=1"
                     f"  {median[name] / median['wc -l']:6.2f} wc"
                     f"  {median[name] / median['mawk']:5.2f} mawk")
        print(line)
    if "2 cpus --threads=1" in median:
        print(f"  two processors: x{median['2 cpus --threads=1'] / median['2 cpus --threads=2']:.2f}"
              " of --threads=1")


if __name__ == "__main__":
    main()
