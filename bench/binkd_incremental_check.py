#!/usr/bin/env python3
"""Checks that incremental runs over a binkd log give the outputs of full runs.

    bench/binkd_incremental_check.py [--binary build-bench/talmor] [--seeds 1,2]
                                     [--size 24M] [--cuts 12]

For each seed a binkd log is generated (bench/generate_binkd_log.py: from
1 Dec, across New Year when it is long enough); it is grown piece by
piece, cut at random places (inside lines and sessions too), and after
each piece its modification time is set to its last line's moment (the
year of 1 Dec being 2026), as a log that binkd writes to has. After each
piece a run with --binkd --incremental and a full run over the same bytes
in another directory are made, three times over: with neither --nodes nor
--json=, with --nodes, and with both. The report (without its fourth line),
the three screen files, the .NOD and the JSON must be the same each time,
and every run after the first must have gone on from the state (its report
is not rewritten: it keeps its inode). Exits 1 when anything differs.
"""

import argparse
import datetime
import os
import pathlib
import random
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from run import OUT, build  # noqa: E402

ROOT = pathlib.Path(__file__).resolve().parent.parent
MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"]
STAMP = re.compile(rb"^. (\d\d) (\w\w\w) (\d\d):(\d\d):(\d\d) \[", re.M)
VARIANTS = {"plain": [], "nodes": ["--nodes"], "nodes+json": ["--nodes", "--json=stats.json"]}


def last_moment(log):
    """The moment of the log's last dated line, years counted from 2026 on."""
    stamps = STAMP.findall(log)
    if not stamps:
        return datetime.datetime(2026, 12, 1, 0, 0, 0)
    year, month = 2026, 0
    for stamp in stamps:
        m = MONTHS.index(stamp[1].decode()) + 1
        if m < month:
            year += 1
        month = m
    day, _, hour, minute, second = stamps[-1]
    return datetime.datetime(year, month, int(day), int(hour), int(minute), int(second))


def outputs(directory, variant):
    lines = (directory / "TALMOR.LOG").read_bytes().split(b"\n")
    del lines[3:4]
    files = {"report": b"\n".join(lines)}
    for name in ("TALMOR.ANS", "TALMOR.ASC", "TALMOR.ASL"):
        files[name] = (directory / "bbs" / name).read_bytes()
    if "--nodes" in VARIANTS[variant]:
        files["nodes"] = (directory / "TALMOR.NOD").read_bytes()
    if "json" in variant:
        # The document names the run's directory as the file system does.
        files["json"] = (directory / "stats.json").read_bytes().replace(
            str(directory).encode(), b"DIR").replace(str(directory).upper().encode(), b"DIR")
    return files


def run(binary, directory, variant, incremental):
    command = [str(binary), "--binkd", f"/LOG={directory / 'binkd.log'}", "/NP", "/NB",
               f"/BBS={directory / 'bbs'}/"] + VARIANTS[variant] + \
        (["--incremental"] if incremental else [])
    return subprocess.run(command, cwd=directory, stdin=subprocess.DEVNULL,
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", help="talmor binary (default: build it)")
    parser.add_argument("--seeds", default="1,2")
    parser.add_argument("--size", default="24M")
    parser.add_argument("--cuts", type=int, default=12)
    args = parser.parse_args()
    binary = pathlib.Path(args.binary).resolve() if args.binary else build()
    differ = False
    for seed in (int(s) for s in args.seeds.split(",")):
        source = OUT / f"binkd-incremental-check-{seed}-{args.size}.log"
        if not source.exists():
            OUT.mkdir(parents=True, exist_ok=True)
            subprocess.run([sys.executable, str(ROOT / "bench" / "generate_binkd_log.py"),
                            "--seed", str(seed), "--size", args.size, "--out", str(source)],
                           check=True)
        log = source.read_bytes()
        rng = random.Random(seed)
        cuts = sorted(rng.randrange(len(log)) for _ in range(args.cuts)) + [len(log)]
        for variant in VARIANTS:
            resumed = 0
            with tempfile.TemporaryDirectory() as scratch:
                inc = pathlib.Path(scratch) / "incremental"
                full = pathlib.Path(scratch) / "full"
                for d in (inc, full):
                    (d / "bbs").mkdir(parents=True)
                for number, cut in enumerate(cuts):
                    moment = last_moment(log[:cut]).timestamp()
                    for d in (inc, full):
                        (d / "binkd.log").write_bytes(log[:cut])
                        os.utime(d / "binkd.log", (moment, moment))
                    before = (inc / "TALMOR.LOG").stat().st_ino if number else None
                    status = (run(binary, inc, variant, True), run(binary, full, variant, False))
                    if number and (inc / "TALMOR.LOG").stat().st_ino == before:
                        resumed += 1
                    same = status == (0, 0) and outputs(inc, variant) == outputs(full, variant)
                    differ |= not same
                    if not same:
                        print(f"seed {seed} {variant}: cut at {cut}: DIFFERS (status {status})")
            print(f"seed {seed} {variant}: {len(log)} bytes, {len(cuts)} pieces, "
                  f"{resumed} of {len(cuts) - 1} runs went on from the state")
            differ |= resumed != len(cuts) - 1
    print("binkd incremental runs: " + ("DIFFER" if differ else "same outputs as full runs"))
    return 1 if differ else 0


if __name__ == "__main__":
    sys.exit(main())
