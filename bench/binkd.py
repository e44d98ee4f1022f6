#!/usr/bin/env python3
"""Benchmarks talmor --binkd against mawk and Debian's binkdlogstat on
generated binkd logs.

    bench/binkd.py [--sizes 50M,200M] [--runs 5] [--binary PATH]
                   [--compare PATH] [--no-binkdlogstat]

Builds the release binary (unless --binary names one), generates the logs
with bench/generate_binkd_log.py (kept in bench/out and reused while the
generator and seed stay the same), then for each size runs the commands in
turn, paired, on the warm file: talmor --binkd with the session report and
the node summary written (/OUT= in a scratch directory, --nodes, /NP),
`mawk '{n += NF} END {print n}'` and `binkdlogstat` (its table to
/dev/null). With --compare a second talmor binary (an earlier build, say)
runs in the same pairs. Prints the median wall time of each, the ratios
talmor/mawk and talmor/binkdlogstat, and the peak resident memory, which
should stay the same from one size to the next.
"""

import argparse
import os
import pathlib
import shutil
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from run import build, measure  # noqa: E402  (the release build, one timed run)

ROOT = pathlib.Path(__file__).resolve().parent.parent
OUT = ROOT / "bench" / "out"
BINKDLOGSTAT = "/usr/sbin/binkdlogstat"


def generate(size, seed):
    directory = OUT / f"binkd-{size}"
    log = directory / "binkd.log"
    stamp = directory / "seed"
    generator = ROOT / "bench" / "generate_binkd_log.py"
    key = f"{seed} {size} {generator.stat().st_mtime_ns}"
    if log.exists() and stamp.exists() and stamp.read_text() == key:
        return log
    directory.mkdir(parents=True, exist_ok=True)
    print(f"generating {size} binkd log ...", file=sys.stderr)
    subprocess.run([sys.executable, str(generator), "--seed", str(seed),
                    "--size", size, "--out", str(log)], check=True)
    stamp.write_text(key)
    return log


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--sizes", default="50M,200M")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--binary", help="talmor binary to measure (default: build it)")
    parser.add_argument("--compare", help="a second talmor binary, run in the same pairs")
    parser.add_argument("--no-binkdlogstat", action="store_true",
                        help="leave binkdlogstat out (it takes about ten times as long)")
    args = parser.parse_args()
    talmor = pathlib.Path(args.binary) if args.binary else build()
    mawk = shutil.which("mawk")
    if mawk is None:
        raise SystemExit("mawk is not installed (apt-get install mawk)")
    with_binkdlogstat = not args.no_binkdlogstat
    if with_binkdlogstat and not os.access(BINKDLOGSTAT, os.X_OK):
        raise SystemExit(f"{BINKDLOGSTAT} is not installed (apt-get install binkd), "
                         "or give --no-binkdlogstat")
    for size in args.sizes.split(","):
        log = generate(size, args.seed)
        with tempfile.TemporaryDirectory() as scratch:
            def talmor_run(binary, name):
                return [str(binary), "--binkd", f"/LOG={log}",
                        f"/OUT={scratch}/{name}.LOG", "--nodes", "/NP"]
            commands = {"talmor": talmor_run(talmor, "TALMOR")}
            if args.compare:
                commands["compare"] = talmor_run(args.compare, "COMPARE")
            commands["mawk"] = [mawk, "{n += NF} END {print n}", str(log)]
            if with_binkdlogstat:
                commands["binkdlogstat"] = [BINKDLOGSTAT, str(log)]
            for command in commands.values():  # warm the page cache
                measure(command)
            times = {name: [] for name in commands}
            peaks = {name: 0 for name in commands}
            for _ in range(args.runs):
                for name, command in commands.items():
                    elapsed, peak = measure(command)
                    times[name].append(elapsed)
                    peaks[name] = max(peaks[name], peak)
            report = pathlib.Path(scratch) / "TALMOR.LOG"
            report_megabytes = report.stat().st_size / 1e6
        megabytes = log.stat().st_size / 1e6
        with open(log, "rb") as f:
            lines = sum(chunk.count(b"\n") for chunk in iter(lambda: f.read(1 << 20), b""))
        median = {name: statistics.median(values) for name, values in times.items()}
        print(f"binkd log {size}: {megabytes:.1f} MB, {lines} lines, median of {args.runs} "
              f"paired runs (report {report_megabytes:.1f} MB)")
        for name in commands:
            print(f"  {name:12s} {median[name]:8.3f} s  {megabytes / median[name]:8.1f} MB/s"
                  f"  peak {peaks[name] / 1024:7.1f} MB")
        for name in [n for n in commands if n not in ("talmor",)]:
            print(f"  talmor / {name:12s} = {median['talmor'] / median[name]:.3f}")


if __name__ == "__main__":
    main()
