#!/usr/bin/env python3
"""Checks the node table against the statistics on generated logs.

    bench/check_nodes.py [--binary build-bench/talmor] [--seeds 1,2,3]
                         [--size 2M] [--nasty-seeds 4,5,6]

For every seed a log is generated (bench/generate_log.py); for the nasty
seeds the generated log is then shuffled about: lines dropped, doubled,
swapped with their neighbour, cut short, and odd lines put in (files and
AKA lines before the identification, incomplete files, addresses ending in
commas, fractions in sizes and costs, sessions without identification). The
binary runs in batch mode with --nodes and --json=, and the check is:

  - the JSON parses (also with `python3 -m json.tool`) and is valid under
    doc/talmor.schema.json (tests/support/check_json_schema.py, which needs
    Python's jsonschema);
  - summed over the rows of the node table: sessions in and out equal the
    incoming and outgoing sessions of all speed classes; bytes sent and
    received equal the byte totals of all classes; complete and incomplete
    files of each direction equal the file counts of all kinds; on-line
    seconds equal the poller and polling on-line times; the cost equals the
    cost total;
  - the .NOD totals line shows those sums, and it lists every row.

Exits 1 when anything differs.
"""

import argparse
import decimal
import json
import os
import pathlib
import random
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from run import build  # noqa: E402  (the benchmark's release build)

ROOT = pathlib.Path(__file__).resolve().parent.parent

ODD_LINES = [
    "*  {t}  Sent EARLY.ZIP, 1234, 500 cps",
    "*  {t}  Rcvd 0000ABCD.PKT, 77.5, 12 cps",
    "   {t}  AKA: 2:1/1 2:1/2, 2:1/3",
    "*  {t}  Sent HALF.TXT, 999, (incomplete)",
    "*  {t}  Rcvd 00001234.MO1, 2048, (incomplete)",
    "+  {t}  Odd Place, Nowhere, 9:9/9,",
    "+  {t}  No comma here 4:4/4",
    "+  {t}  Rescan requested",
    "+  {t}  From 9:9/9, 0:07, 12.5",
    "+  {t}  To 9:9/9, 1:00, 3",
    "?  {t}  Session handshake failure",
    "+  {t}  RING",
]


def nasty(lines, rng):
    out = []
    i = 0
    while i < len(lines):
        line = lines[i]
        roll = rng.random()
        if roll < 0.01:
            pass  # dropped
        elif roll < 0.02:
            out += [line, line]
        elif roll < 0.03 and i + 1 < len(lines):
            out += [lines[i + 1], line]
            i += 1
        elif roll < 0.04:
            stamp = line[2:10] if len(line) > 10 else "12:00:00"
            out += [rng.choice(ODD_LINES).format(t=stamp), line]
        else:
            out.append(line)
        i += 1
    if rng.random() < 0.5:  # the log ends inside whatever was going on
        out = out[: rng.randint(len(out) // 2, len(out))]
    return out


def make_log(seed, size, nasty_seed, path):
    text = subprocess.run([sys.executable, str(ROOT / "bench" / "generate_log.py"),
                           "--seed", str(seed), "--size", size],
                          check=True, capture_output=True).stdout
    if nasty_seed is not None:
        rng = random.Random(nasty_seed)
        lines = text.decode("latin-1").split("\r\n")
        text = "\r\n".join(nasty(lines, rng)).encode("latin-1")
    path.write_bytes(text)


def single(value):
    return struct.unpack("<f", struct.pack("<f", value))[0]


def cost_text(hundredths):
    """The .NOD's cost: as the window writes it (the single-precision
    quotient rounded half away from zero) where a single holds the amount
    exactly, else the double with two decimals."""
    if single(hundredths) == hundredths and abs(hundredths) < 16777216:
        quotient = decimal.Decimal(single(single(hundredths) / 100.0))
        return str(quotient.quantize(decimal.Decimal("0.01"), decimal.ROUND_HALF_UP))
    return f"{hundredths / 100:.2f}"


def totals_line(nod):
    lines = nod.split("\r\n")
    assert lines[-1] == "", "the .NOD ends with a line end"
    return lines[-2].split(), lines


def check(binary, log, label):
    failures = []
    with tempfile.TemporaryDirectory() as scratch:
        work = pathlib.Path(scratch)
        (work / "FD.LOG").write_bytes(log.read_bytes())
        env = dict(os.environ, FD=str(work))
        process = subprocess.run([str(binary), "/NP", "/NB", "--nodes",
                                  f"--json={work / 'stats.json'}"],
                                 env=env, stdin=subprocess.DEVNULL,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        if process.returncode != 0:
            return [f"{label}: exit status {process.returncode}: {process.stderr!r}"]
        tool = subprocess.run([sys.executable, "-m", "json.tool", str(work / "stats.json")],
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        if tool.returncode != 0:
            failures.append(f"{label}: json.tool: {tool.stderr!r}")
        schema = subprocess.run([sys.executable, str(ROOT / "tests/support/check_json_schema.py"),
                                 str(ROOT / "doc/talmor.schema.json"), str(work / "stats.json")],
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        if schema.returncode != 0:
            failures.append(f"{label}: schema: {schema.stdout[:2000]}")
        document = json.loads((work / "stats.json").read_text())
        nod = (work / "TALMOR.NOD").read_bytes().decode("ascii")

    stats = document["statistics"]
    nodes = document["nodes"]
    classes = stats["speed_classes"]

    def rows(key):
        return sum(node[key] for node in nodes)

    def kinds(direction):
        return sum(stats[direction][k] for k in ("bundles", "packets", "tics", "other"))

    def online(name):
        return stats[name + "_seconds"]

    pairs = [
        ("sessions in", rows("sessions_in"), sum(c["incoming_sessions"] for c in classes)),
        ("sessions out", rows("sessions_out"), sum(c["outgoing_sessions"] for c in classes)),
        ("bytes sent", rows("bytes_sent"), sum(c["bytes_sent"] for c in classes)),
        ("bytes received", rows("bytes_received"), sum(c["bytes_received"] for c in classes)),
        ("files sent", rows("files_sent") + rows("incomplete_sent"), kinds("files_sent")),
        ("files received", rows("files_received") + rows("incomplete_received"),
         kinds("files_received")),
        ("on-line seconds", rows("online_seconds"),
         online("poller_online") + online("polling_online")),
        ("cost", rows("cost_hundredths"), stats["cost_hundredths"]),
    ]
    for name, got, expected in pairs:
        if abs(got - expected) > 1e-6 * max(1, abs(expected)):
            failures.append(f"{label}: {name}: rows give {got}, statistics {expected}")

    figures, lines = totals_line(nod)
    if any(len(line) > 79 for line in lines):
        failures.append(f"{label}: .NOD has a line longer than 79 characters")
    # Header (2), rule, two lines a row, rule, totals (2), the end.
    if len(lines) != 3 + 2 * len(nodes) + 3 + 1:
        failures.append(f"{label}: .NOD has {len(lines)} lines for {len(nodes)} rows")

    def kb(value):
        whole, rest = divmod(value, 1024)
        return whole + (1 if rest > 512 or (rest == 512 and whole % 2) else 0)

    seconds = round(rows("online_seconds"))
    expected_totals = [str(rows("sessions_in")), str(rows("sessions_out")),
                       str(rows("failed_sessions")), str(kb(rows("bytes_sent"))),
                       str(rows("files_sent")), str(kb(rows("bytes_received"))),
                       str(rows("files_received")), f"{seconds // 60}:{seconds % 60:02d}",
                       cost_text(rows("cost_hundredths"))]
    if figures != expected_totals:
        failures.append(f"{label}: .NOD totals {figures}, expected {expected_totals}")
    print(f"{label}: {len(nodes)} rows, {pairs[0][2]:.0f} sessions in, "
          f"{pairs[1][2]:.0f} out, {pairs[2][2] + pairs[3][2]} bytes: "
          f"{'differs' if failures else 'sums agree'}")
    return failures


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", help="binary to check (default: build the tree)")
    parser.add_argument("--seeds", default="1,2,3")
    parser.add_argument("--nasty-seeds", default="4,5,6")
    parser.add_argument("--size", default="2M")
    args = parser.parse_args()
    binary = pathlib.Path(args.binary) if args.binary else build(ROOT, ROOT / "build-bench")
    failures = []
    with tempfile.TemporaryDirectory() as scratch:
        log = pathlib.Path(scratch) / "FD.LOG"
        runs = [(int(s), None) for s in args.seeds.split(",") if s]
        runs += [(int(s), int(s)) for s in args.nasty_seeds.split(",") if s]
        for seed, nasty_seed in runs:
            make_log(seed, args.size, nasty_seed, log)
            label = f"seed {seed}" + (" (nasty)" if nasty_seed is not None else "")
            failures += check(binary, log, label)
    for failure in failures:
        print(failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
