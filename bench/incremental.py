#!/usr/bin/env python3
"""Measures an incremental run against a full run of the same log.

    bench/incremental.py [--sizes 500M,50M] [--append 50K] [--runs 5]
                         [--binary build-bench/talmor]

For each size, a generated log (the old part, kept in bench/out) is read
once with --incremental, which leaves a state file. Then about 50 KB of new
sessions (whole lines of a log of another seed, from a session's first line
to the line before another session begins) are appended, and in turn, paired
and repeated: the incremental run on the grown log, with the old report and
state put back before each, and a full run on the same grown log. Prints the
median wall times, their ratio, and the peak resident memory of each. The
outputs of both runs are compared (the report without its fourth line, and
the three screen files); any difference ends the benchmark with status 1.
Each timed run starts after os.sync(), so that the write-back of the reports
before it does not fall into it. A run over an empty log takes about 2 ms
(process start-up), the floor of any run.
"""

import argparse
import os
import pathlib
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from run import OUT, build, generate, measure  # noqa: E402

ROOT = pathlib.Path(__file__).resolve().parent.parent


def new_sessions(size):
    """About `size` bytes of whole sessions from a log of another seed."""
    source = OUT / "incremental-append.log"
    if not source.exists():
        OUT.mkdir(parents=True, exist_ok=True)
        subprocess.run([sys.executable, str(ROOT / "bench" / "generate_log.py"),
                        "--seed", "99", "--size", str(4 * size + 200000), "--out", str(source)],
                       check=True)
    lines = source.read_bytes().split(b"\r\n")
    starts = [i for i, line in enumerate(lines)
              if line[12:16] == b"RING" or line[12:19] == b"Calling"]
    first = next(i for i in starts if i > len(lines) // 4)
    chosen = b""
    for i in starts:
        if i <= first:
            continue
        part = b"\r\n".join(lines[first:i]) + b"\r\n"
        if len(part) >= size:
            chosen = part
            break
    if not chosen:
        raise SystemExit("the source log is too short")
    return chosen


def report_length(state):
    """The report's length at the resume point, from the state file."""
    data = state.read_bytes()
    at = 16 + 4
    (length,) = struct.unpack_from("<Q", data, at)
    at += 8 + length  # the version
    for _ in range(4):  # log, report, screen directory, node
        (length,) = struct.unpack_from("<Q", data, at)
        at += 8 + length
    at += 4 + 4  # beep and pause flags
    at += 8 * (3 + 32)  # log offset, hashes of the spans and the blocks
    at += 8      # report size
    (resume,) = struct.unpack_from("<Q", data, at)
    return resume


def outputs(directory, report):
    lines = (directory / report).read_bytes().split(b"\n")
    del lines[3:4]
    files = {"report": b"\n".join(lines)}
    for name in ("TALMOR.ANS", "TALMOR.ASC", "TALMOR.ASL"):
        files[name] = (directory / "bbs" / name).read_bytes()
    return files


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--sizes", default="500M,50M")
    parser.add_argument("--append", default="50K")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--binary", help="talmor binary to measure (default: build it)")
    args = parser.parse_args()
    talmor = pathlib.Path(args.binary) if args.binary else build()
    units = {"K": 1 << 10, "M": 1 << 20}
    append = int(float(args.append[:-1]) * units[args.append[-1].upper()]) \
        if args.append[-1].upper() in units else int(args.append)
    sessions = new_sessions(append)
    differ = False
    # The floor of any run: start-up and the finish over an empty log.
    with tempfile.TemporaryDirectory(dir=OUT) as scratch:
        empty = pathlib.Path(scratch)
        (empty / "bbs").mkdir()
        (empty / "FD.LOG").write_bytes(b"")
        command = [str(talmor), "/NP", "/NB", f"/BBS={empty / 'bbs'}/"]
        floor = statistics.median(measure(command, dict(os.environ, FD=str(empty)))[0]
                                  for _ in range(max(5, args.runs)))
    print(f"a run over an empty log (the floor of any run): {floor * 1000:.1f} ms")
    for size in args.sizes.split(","):
        old_log = generate(size, args.seed) / "FD.LOG"
        with tempfile.TemporaryDirectory(dir=OUT) as scratch:
            work = pathlib.Path(scratch)
            inc = work / "incremental"
            full = work / "full"
            for d in (inc, full):
                (d / "bbs").mkdir(parents=True)
            log = inc / "FD.LOG"
            shutil.copyfile(old_log, log)
            os.link(log, full / "FD.LOG")  # the same log for both
            env_inc = dict(os.environ, FD=str(inc))
            env_full = dict(os.environ, FD=str(full))
            inc_command = [str(talmor), "--incremental", "/NP", "/NB", f"/BBS={inc / 'bbs'}/"]
            full_command = [str(talmor), "/NP", "/NB", f"/BBS={full / 'bbs'}/"]
            first, first_peak = measure(inc_command, env_inc)
            state = inc / "TALMOR.STA"
            resume = report_length(state)
            kept_state = state.read_bytes()
            with open(inc / "TALMOR.LOG", "rb") as report:
                report.seek(resume)
                kept_tail = report.read()
            old_size = log.stat().st_size
            with open(log, "ab") as out:
                out.write(sessions)

            def put_back():
                with open(inc / "TALMOR.LOG", "r+b") as report:
                    report.truncate(resume)
                    report.seek(resume)
                    report.write(kept_tail)
                state.write_bytes(kept_state)

            put_back()
            measure(inc_command, env_inc)  # warm
            put_back()
            measure(full_command, env_full)
            times = {"incremental": [], "full": []}
            peaks = {"incremental": 0, "full": 0}
            for _ in range(args.runs):
                # Each run on a quiet disk: the reports of the runs before
                # are written back first (a full run writes hundreds of MB).
                put_back()
                os.sync()
                elapsed, peak = measure(inc_command, env_inc)
                times["incremental"].append(elapsed)
                peaks["incremental"] = max(peaks["incremental"], peak)
                os.sync()
                elapsed, peak = measure(full_command, env_full)
                times["full"].append(elapsed)
                peaks["full"] = max(peaks["full"], peak)
            got = outputs(inc, "TALMOR.LOG")
            expected = outputs(full, "TALMOR.LOG")
            same = got == expected
            differ |= not same
            median = {name: statistics.median(values) for name, values in times.items()}
            print(f"log {size}: {old_size / 1e6:.1f} MB, {len(sessions)} bytes appended, "
                  f"median of {args.runs} paired runs; outputs {'same' if same else 'DIFFER'}")
            print(f"  first run with --incremental (full read, state saved): {first:8.3f} s"
                  f"  peak {first_peak / 1024:7.1f} MB")
            for name in ("incremental", "full"):
                print(f"  {name:11s} {median[name]:8.4f} s  peak {peaks[name] / 1024:7.1f} MB")
            print(f"  incremental / full = {median['incremental'] / median['full'] * 100:.2f} %")
    return 1 if differ else 0


if __name__ == "__main__":
    sys.exit(main())
