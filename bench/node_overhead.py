#!/usr/bin/env python3
"""Measures what --nodes and --json= add to a run.

    bench/node_overhead.py [--size 500M] [--seed 1] [--population N]
                           [--runs 5] [--binary build-bench/talmor]

Builds the release binary (unless given), generates the log (kept in
bench/out like bench/run.py's; with --population the remote systems are
drawn from that many addresses, as on a real hub, instead of a new address
for nearly every call), then runs talmor in batch mode on the warm file,
paired: a plain run (/NP /NB /BBS=...) and the same with --nodes and
--json=..., one after the other, --runs times. Prints the median of each,
the ratio of the medians and the median of the paired ratios, the peak
resident memory of each, the number of node rows and the sizes of the two
files.
"""

import argparse
import json
import os
import pathlib
import statistics
import subprocess
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from run import OUT, build, measure  # noqa: E402
from run import generate as run_generate  # noqa: E402

ROOT = pathlib.Path(__file__).resolve().parent.parent


def generate(size, seed, population):
    """The log's directory: bench/run.py's log, or one of a fixed population."""
    if population is None:
        return run_generate(size, seed)
    directory = OUT / f"fd-{size}-pop{population}"
    log = directory / "FD.LOG"
    stamp = directory / "seed"
    generator = ROOT / "bench" / "generate_log.py"
    key = f"{seed} {size} {population} {generator.stat().st_mtime_ns}"
    if log.exists() and stamp.exists() and stamp.read_text() == key:
        return directory
    directory.mkdir(parents=True, exist_ok=True)
    print(f"generating {directory.name} log ...", file=sys.stderr)
    subprocess.run([sys.executable, str(generator), "--seed", str(seed), "--size", size,
                    "--nodes", str(population), "--out", str(log)], check=True)
    stamp.write_text(key)
    return directory


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--size", default="500M")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--population", type=int)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--binary", help="talmor binary to measure (default: build it)")
    args = parser.parse_args()
    talmor = pathlib.Path(args.binary) if args.binary else build()
    directory = generate(args.size, args.seed, args.population)
    bbs = directory / "bbs"
    bbs.mkdir(exist_ok=True)
    env = dict(os.environ, FD=str(directory))
    json_path = directory / "stats.json"
    plain = [str(talmor), "/NP", "/NB", f"/BBS={bbs}/"]
    nodes = plain + ["--nodes", f"--json={json_path}"]
    measure(plain, env)  # warm the page cache
    measure(nodes, env)
    times = {"plain": [], "nodes": []}
    peaks = {"plain": 0, "nodes": 0}
    ratios = []
    for _ in range(args.runs):
        pair = {}
        for name, command in (("plain", plain), ("nodes", nodes)):
            elapsed, peak = measure(command, env)
            times[name].append(elapsed)
            peaks[name] = max(peaks[name], peak)
            pair[name] = elapsed
        ratios.append(pair["nodes"] / pair["plain"])
    with open(json_path) as f:
        rows = len(json.load(f)["nodes"])
    nod = directory / "TALMOR.NOD"
    median = {name: statistics.median(values) for name, values in times.items()}
    megabytes = (directory / "FD.LOG").stat().st_size / 1e6
    print(f"log {directory.name}: {megabytes:.1f} MB, {rows} node rows, "
          f".NOD {nod.stat().st_size / 1e6:.1f} MB, JSON {json_path.stat().st_size / 1e6:.1f} MB, "
          f"median of {args.runs} paired runs")
    for name in times:
        print(f"  {name:6s} {median[name]:8.3f} s  peak {peaks[name] / 1024:8.1f} MB")
    print(f"  with --nodes --json= / without: {median['nodes'] / median['plain']:.3f} "
          f"(median of the paired ratios {statistics.median(ratios):.3f})")


if __name__ == "__main__":
    main()
