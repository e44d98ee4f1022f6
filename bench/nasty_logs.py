#!/usr/bin/env python3
"""Writes small FrontDoor logs made to defeat a reading that splits the log
into chunks and guesses the state at each chunk's start.

    bench/nasty_logs.py --out bench/out/nasty

Each log is made from the sample log (samples/fd/FD.LOG), so that it holds
calls, transfers, toss times, foreign sections, error and note lines; read
at small chunk sizes (bench/check_outputs.py --nasty --chunk-sizes 1,300),
every line is a chunk boundary somewhere:

  one_long_call     one incoming call whose transfers go on for thousands
                    of lines
  no_day_line       the sample without any day line
  every_line_error  every line an error line ("!")
  foreign_sections  every other day a foreign section (tosser's day lines)
  toss_pending      "Mail received" lines each followed by many lines before
                    the toss ends
  unexpected_passwords  a run of "Unexpected password" lines inside calls
  cr_only           every line ended by CR alone
  mixed_line_ends   CR LF, LF and CR, one after the other, a Ctrl-Z at the end
  late_overflow     a byte total beyond the 64-bit range near the end (code 6)
  long_line         a line of more than 16 MiB near the end (code 14)
"""

import argparse
import pathlib

ROOT = pathlib.Path(__file__).resolve().parent.parent


def sample_lines():
    return (ROOT / "samples" / "fd" / "FD.LOG").read_bytes().split(b"\r\n")[:-1]


def joined(lines, end=b"\r\n"):
    return b"".join(line + end for line in lines)


def one_long_call(lines):
    call = [b"----------  Mon 01 Jan 96, FD 2.20.mL",
            b"+  1:11:45  RING",
            b"+  1:11:54  CONNECT 33600/ARQ/V34",
            b"+  1:11:58  Quiet Corner, Brisbane, 3:633/312",
            b"   1:11:58  SysOp: Mick Doyle"]
    for n in range(3000):
        kind = (b"Sent", b"Rcvd")[n % 2]
        name = b"%08X.%s" % (n, (b"PKT", b"MO1", b"TIC", b"TXT")[n % 4])
        call.append(b"*  1:12:14  %s %s, %d, %d cps" % (kind, name, 1000 + n * 7, 900 + n % 500))
    call.append(b"+  2:12:26  From 3:633/312, 60:41, 1234")
    return joined(call + lines[:200])


def no_day_line(lines):
    return joined([line for line in lines if not line.startswith(b"----------")])


def every_line_error(lines):
    return joined([b"!" + line[1:] if line else b"!" for line in lines[:1500]])


def foreign_sections(lines):
    out = []
    day = 0
    for line in lines:
        if line.startswith(b"----------"):
            day += 1
            if day % 2 == 0:
                out.append(line.replace(b"FD 2.20.mL", b"FastEcho 1.45"))
                out.append(b"+  1:11:45  RING")
                out.append(b"+  1:11:54  CONNECT 2400")
                continue
        out.append(line)
    return joined(out)


def toss_pending(lines):
    out = []
    for line in lines:
        out.append(line)
        if b"Mail received, errorlevel=" in line:
            out.extend([b"   Tossing %d" % n for n in range(40)])
    return joined(out)


def unexpected_passwords(lines):
    out = []
    for line in lines:
        out.append(line)
        if line.endswith(b"SysOp: Mick Doyle"):
            out.extend([b"+  1:11:58  Unexpected password, 'GUEST' for 3:633/301"] * 30)
    return joined(out)


def cr_only(lines):
    return joined(lines, b"\r")


def mixed_line_ends(lines):
    ends = (b"\r\n", b"\n", b"\r")
    return b"".join(line + ends[n % 3] for n, line in enumerate(lines)) + b"\x1a"


def late_overflow(lines):
    at = len(lines) - 40
    huge = [b"+  1:11:45  RING",
            b"+  1:11:54  CONNECT 33600/ARQ/V34",
            b"+  1:11:58  Quiet Corner, Brisbane, 3:633/312",
            b"*  1:12:14  Sent 00000001.PKT, 9000000000000000000, 2000 cps",
            b"*  1:12:18  Sent 00000002.PKT, 9000000000000000000, 2000 cps",
            b"+  1:12:26  From 3:633/312, 0:41, 0"]
    return joined(lines[:at] + huge + lines[at:])


def long_line(lines):
    at = len(lines) - 30
    return joined(lines[:at] + [b"+  1:11:45  " + b"x" * (17 << 20)] + lines[at:])


LOGS = {f.__name__: f for f in (one_long_call, no_day_line, every_line_error, foreign_sections,
                                toss_pending, unexpected_passwords, cr_only, mixed_line_ends,
                                late_overflow, long_line)}


def write_all(out):
    """Writes every log as OUT/NAME/FD.LOG; returns their paths."""
    lines = sample_lines()
    paths = []
    for name, make in LOGS.items():
        path = out / name / "FD.LOG"
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(make(lines))
        paths.append(path)
    return paths


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--out", default=str(ROOT / "bench" / "out" / "nasty"))
    args = parser.parse_args()
    for path in write_all(pathlib.Path(args.out)):
        print(path)


if __name__ == "__main__":
    main()
