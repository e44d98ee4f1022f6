#!/usr/bin/env python3
"""Measures an interactive run (the Processing Window on a terminal) against
a batch run of the same log.

    bench/interactive.py [--size 50M] [--runs 5] [--binary build-bench/talmor]

The interactive run takes place in a detached tmux session of 80x25
characters, under `script`, which records every byte the program sends to
the terminal; /usr/bin/time inside the session takes the wall time. The
batch run is the same command with its output going nowhere. Prints the
median times, their ratio and the bytes sent to the terminal, whose number
should depend on the refresh rate, not on the number of lines.
"""

import argparse
import os
import pathlib
import shlex
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import run as bench  # noqa: E402  (the benchmark's build and log generation)


def interactive_run(talmor, directory, bbs, scratch):
    timing = scratch / "time"
    typescript = scratch / "typescript"
    done = scratch / "done"
    for path in (timing, typescript, done):
        path.unlink(missing_ok=True)
    inner = (f"FD={shlex.quote(str(directory))} /usr/bin/time -f %e -o {shlex.quote(str(timing))} "
             f"{shlex.quote(str(talmor))} /NP /NB /BBS={shlex.quote(str(bbs))}/")
    outer = (f"script -q -e -c {shlex.quote(inner)} {shlex.quote(str(typescript))}; "
             f"echo $? > {shlex.quote(str(done))}")
    session = f"talmor-bench-{os.getpid()}"
    subprocess.run(["tmux", "new-session", "-d", "-s", session, "-x", "80", "-y", "25", outer],
                   check=True)
    try:
        deadline = time.monotonic() + 600
        while not done.exists() or not done.read_text().strip():
            if time.monotonic() > deadline:
                raise SystemExit("the interactive run did not end")
            time.sleep(0.05)
    finally:
        subprocess.run(["tmux", "kill-session", "-t", session],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if done.read_text().strip() != "0":
        raise SystemExit(f"the interactive run exited with {done.read_text().strip()}")
    return float(timing.read_text().split()[-1]), typescript.stat().st_size


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--size", default="50M")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--binary", help="talmor binary to measure (default: build it)")
    args = parser.parse_args()
    if shutil.which("tmux") is None or shutil.which("script") is None:
        raise SystemExit("tmux and script are needed (apt-get install tmux bsdutils)")
    talmor = pathlib.Path(args.binary).resolve() if args.binary else bench.build()
    directory = bench.generate(args.size, args.seed)
    bbs = directory / "bbs"
    bbs.mkdir(exist_ok=True)
    batch_command = [str(talmor), "/NP", "/NB", f"/BBS={bbs}/"]
    env = dict(os.environ, FD=str(directory))
    bench.measure(batch_command, env)  # warm the page cache
    batch, terminal, sent = [], [], []
    with tempfile.TemporaryDirectory() as scratch:
        for _ in range(args.runs):
            batch.append(bench.measure(batch_command, env)[0])
            seconds, size = interactive_run(talmor, directory, bbs, pathlib.Path(scratch))
            terminal.append(seconds)
            sent.append(size)
    b, t = statistics.median(batch), statistics.median(terminal)
    print(f"log {args.size}: median of {args.runs} runs")
    print(f"  batch        {b:8.3f} s")
    print(f"  interactive  {t:8.3f} s  (tmux 80x25)")
    print(f"  interactive / batch = {t / b:.2f}")
    print(f"  bytes to the terminal: {min(sent)} to {max(sent)} "
          f"({statistics.median(sent) / t:.0f} bytes/s)")


if __name__ == "__main__":
    main()
