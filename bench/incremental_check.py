#!/usr/bin/env python3
"""Checks that incremental runs give the outputs of full runs on generated logs.

    bench/incremental_check.py [--binary build-bench/talmor] [--seeds 1,2,3]
                               [--size 5M] [--cuts 12]

For each seed a log is generated; it is grown piece by piece, cut at random
places (inside lines, calls, foreign sections and tosses too), with a run
with --incremental after each piece and a full run over the same bytes in
another directory. The report (without its fourth line) and the three
screen files must be the same each time, and every run after the first
must have gone on from the state (its report is not rewritten: the bytes
before the resume point keep their inode and the header's first line).
Exits 1 when anything differs.
"""

import argparse
import os
import pathlib
import random
import subprocess
import sys
import tempfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from run import OUT, build  # noqa: E402

ROOT = pathlib.Path(__file__).resolve().parent.parent


def outputs(directory):
    lines = (directory / "TALMOR.LOG").read_bytes().split(b"\n")
    del lines[3:4]
    files = {"report": b"\n".join(lines)}
    for name in ("TALMOR.ANS", "TALMOR.ASC", "TALMOR.ASL"):
        files[name] = (directory / "bbs" / name).read_bytes()
    return files


def run(binary, directory, incremental):
    command = [str(binary)] + (["--incremental"] if incremental else []) + \
        ["/NP", "/NB", f"/BBS={directory / 'bbs'}/"]
    return subprocess.run(command, env=dict(os.environ, FD=str(directory)),
                          stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", help="talmor binary (default: build it)")
    parser.add_argument("--seeds", default="1,2,3")
    parser.add_argument("--size", default="5M")
    parser.add_argument("--cuts", type=int, default=12)
    args = parser.parse_args()
    binary = pathlib.Path(args.binary) if args.binary else build()
    differ = False
    for seed in (int(s) for s in args.seeds.split(",")):
        source = OUT / f"incremental-check-{seed}-{args.size}.log"
        if not source.exists():
            OUT.mkdir(parents=True, exist_ok=True)
            subprocess.run([sys.executable, str(ROOT / "bench" / "generate_log.py"), "--seed",
                            str(seed), "--size", args.size, "--out", str(source)], check=True)
        log = source.read_bytes()
        rng = random.Random(seed)
        cuts = sorted(rng.randrange(len(log)) for _ in range(args.cuts)) + [len(log)]
        resumed = 0
        with tempfile.TemporaryDirectory() as scratch:
            inc = pathlib.Path(scratch) / "incremental"
            full = pathlib.Path(scratch) / "full"
            for d in (inc, full):
                (d / "bbs").mkdir(parents=True)
            for number, cut in enumerate(cuts):
                for d in (inc, full):
                    (d / "FD.LOG").write_bytes(log[:cut])
                before = (inc / "TALMOR.LOG").stat().st_ino if number else None
                status = (run(binary, inc, True), run(binary, full, False))
                if number and (inc / "TALMOR.LOG").stat().st_ino == before:
                    resumed += 1
                same = status[0] == status[1] and outputs(inc) == outputs(full)
                differ |= not same
                if not same:
                    print(f"seed {seed}: cut at {cut}: DIFFERS (status {status})")
        print(f"seed {seed}: {len(log)} bytes, {len(cuts)} pieces, "
              f"{resumed} of {len(cuts) - 1} runs went on from the state")
        differ |= resumed != len(cuts) - 1
    print("incremental runs: " + ("DIFFER" if differ else "same outputs as full runs"))
    return 1 if differ else 0


if __name__ == "__main__":
    sys.exit(main())
