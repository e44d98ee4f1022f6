#!/usr/bin/env python3
"""Writes a deterministic, realistic FrontDoor activity log (FD.LOG).

    generate_log.py --seed 7 --size 50M --out /tmp/FD.LOG

The log holds a day line per day and, through each day, a mix of incoming
and outgoing mail sessions (identification, AKA and SysOp lines, unexpected
passwords, Sent and Rcvd lines of every file kind, file requests, on-line
time and cost, now and then a session cut short), human callers, lost and
rejected calls, failed dial-outs, error and note lines, events, tosses
after received mail, and now and then a foreign section written by another
program. The same seed and size give the same bytes. With --nodes N the
calls are with N remote systems, as on a real hub, instead of a new address
for nearly every call.
"""

import argparse
import datetime
import random
import sys

SPEEDS = [
    ("2400", 2), ("9600/ARQ", 4), ("14400/ARQ/V32/LAPM/V42BIS", 14),
    ("19200/ARQ/V32B", 4), ("28800/ARQ/V34", 16), ("31200/ARQ/V34/LAPM", 6),
    ("33600/ARQ/V34/LAPM/V42BIS", 12), ("57600", 3), ("4800", 1),
    ("12000/ARQ", 2), ("16800/V32T", 2), ("21600/ARQ/V34", 3),
    ("24000/ARQ/V34", 4), ("26400/ARQ/V34", 5), ("7200", 1),
]
SYSTEMS = [
    "The Crossroads", "Southern Cross BBS", "Amiga Junction", "Dragon's Lair",
    "Night Owl", "Silicon Valley Hub", "Blue Moon", "Harbour Lights",
    "Kiwi Connection", "The Outpost", "Lighthouse", "Mainframe Central",
    "Old Mill", "Pixel Palace", "Quiet Corner", "Red Rock",
]
PLACES = ["Melbourne", "Sydney", "Auckland", "Perth", "Hobart", "Darwin",
          "Wellington", "Adelaide", "Brisbane", "Cairns"]
SYSOPS = ["Joe Bloggs", "Mary Smith", "Alan Turner", "Kim Lee", "Sam Ward",
          "Pat O'Brien", "Chris Young", "Dana Fox"]
DAYS = ["Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"]
MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep",
          "Oct", "Nov", "Dec"]
BUNDLE_DAYS = ["SU", "MO", "TU", "WE", "TH", "FR", "SA"]
OTHER_FILES = ["NODEDIFF.A15", "FILES.ZIP", "ALLFILES.LZH", "UPDATE.ARJ",
               "NEWS.TXT", "FDUTIL.EXE", "README.1ST", "PICTURE.GIF"]
ERRORS = [("!", "Unable to open outbound directory"),
          ("!", "Modem not responding"),
          ("?", "Out of memory in message base"),
          ("!", "Unable to create FD.LOG")]
NOTES = ["Nodelist index is out of date", "Low disk space on drive C:",
         "Undialable node in outbound"]


class Log:
    def __init__(self, rng, out):
        self.rng = rng
        self.out = out
        self.seconds = 0
        self.written = 0
        self.population = None  # addresses of the remote systems, if fixed

    def node(self, rng):
        """The address of the system a call is with."""
        if self.population is None:
            return address(rng)
        return rng.choice(self.population)

    def time(self):
        s = self.seconds
        h, m, sec = s // 3600 % 24, s // 60 % 60, s % 60
        return f"{h:2d}:{m:02d}:{sec:02d}" if h < 10 else f"{h:02d}:{m:02d}:{sec:02d}"

    def tick(self, low, high):
        self.seconds += self.rng.randint(low, high)

    def line(self, mark, text):
        # Status mark, blank, time (" 9:05:00" for a one-digit hour), two
        # blanks, then the message from character 13.
        stamp = self.time()
        row = f"{mark if mark else ' '} {stamp}  {text}\r\n"
        self.out.write(row)
        self.written += len(row)

    def raw(self, text):
        row = text + "\r\n"
        self.out.write(row)
        self.written += len(row)


def address(rng):
    return f"{rng.choice([1, 2, 3])}:{rng.randint(100, 799)}/{rng.randint(1, 999)}"


def speed(rng):
    words, weights = zip(*SPEEDS)
    return rng.choices(words, weights=weights)[0]


def file_name(rng, incoming):
    kind = rng.random()
    if kind < 0.35:
        return f"{rng.randint(0, 0xFFFFFFFF):08X}.PKT"
    if kind < 0.70:
        return f"{rng.randint(0, 0xFFFF):08X}.{rng.choice(BUNDLE_DAYS)}{rng.randint(0, 9)}"
    if kind < 0.80:
        return f"{rng.randint(0, 0xFFFFFF):08X}.TIC"
    if kind < 0.85:
        return f"{rng.randint(0, 0xFFFF):08X}.REQ"
    if kind < 0.88:
        return f"{rng.randint(0, 0xFFFF):08X}.{rng.choice(BUNDLE_DAYS)}X"
    if kind < 0.90:
        return f"{rng.randint(0, 0xFFFF):08x}.pkt"
    return rng.choice(OTHER_FILES)


def top_rate(speed_word):
    """Characters per second a connection of that speed can carry."""
    digits = ""
    for c in speed_word:
        if not c.isdigit():
            break
        digits += c
    return max(int(digits or "2400") // 10, 30)


def transfers(log, rng, outgoing, line_speed):
    for _ in range(rng.randint(0, 6)):
        log.tick(1, 40)
        word = "Sent" if rng.random() < 0.5 else "Rcvd"
        name = file_name(rng, word == "Rcvd")
        size = int(rng.lognormvariate(8.5, 1.6)) + 1
        if rng.random() < 0.03:
            log.line("*", f"{word} {name}, {size}, (incomplete)")
        else:
            top = top_rate(line_speed)
            rate = rng.randint(top // 2, top * 97 // 100) if rng.random() > 0.02 else 0
            log.line("*", f"{word} {name}, {size}, {rate} cps")
    if not outgoing and rng.random() < 0.05:
        log.line("%", f"FREQ: {rng.choice(['FILES', 'NODELIST', 'ALLFILES'])}")


def identification(log, rng, system, node, prefix):
    if rng.random() < 0.03:
        log.line("+", "Rescan requested")
        return False
    log.line("+", f"{prefix}{system}, {rng.choice(PLACES)}, {node}")
    for _ in range(rng.choice([0, 0, 1, 1, 2])):
        akas = " ".join(address(rng) for _ in range(3))
        log.line("", f"AKA: {akas}")
    log.line("", f"SysOp: {rng.choice(SYSOPS)}")
    for _ in range(rng.choice([0] * 48 + [1, 2])):
        log.line("+", f"Unexpected password, 'GUEST' for {address(rng)}")
    if rng.random() < 0.02:
        log.line("?", f"Password error: expected 'ALPHA', got 'BETA' from {node}")
    return True


def online(log, rng, keyword, node, start):
    duration = max(log.seconds - start, 1)
    cost = rng.choice([0, 0, 15, 30, 45, 120, 250])
    log.line("+", f"{keyword} {node}, {duration // 60}:{duration % 60:02d}, {cost}")


def incoming(log, rng):
    log.line("+", "RING")
    start = log.seconds
    for _ in range(rng.choice([0, 0, 1, 2])):
        log.tick(3, 6)
        log.line("+", "RING")
    if rng.random() < 0.03:
        log.line("+", "DFRS: line in use")
    roll = rng.random()
    log.tick(5, 20)
    if roll < 0.06:
        log.line("=", "NO CARRIER")
        return
    line_speed = speed(rng)
    log.line("+", f"CONNECT {line_speed}")
    log.tick(1, 5)
    if roll < 0.075:  # lost right after the connection
        log.line("=", "NO CARRIER")
        return
    if roll < 0.09:
        log.line("+", "Rejecting call, unlisted system")
        return
    if roll < 0.16:
        if rng.random() < 0.5:
            log.line("", "Sending text in BANNER.TXT")
        log.line("+", "Incoming call, user is human")
        return
    node = log.node(rng)
    if not identification(log, rng, rng.choice(SYSTEMS), node, ""):
        return
    if rng.random() < 0.03:
        log.line("?", "Session handshake failure")
        return
    transfers(log, rng, False, line_speed)
    if rng.random() < 0.02:  # carrier lost: the next event cuts the session
        return
    log.tick(2, 30)
    online(log, rng, "From", node, start)
    if rng.random() < 0.3:
        log.tick(1, 2)
        log.line("=", f"Mail received, errorlevel={rng.choice([3, 5, 7])}")
        log.tick(20, 400)
        log.line("+", "Begin, FrontDoor 2.20.mL, Task 1")


def outgoing(log, rng):
    system = rng.choice(SYSTEMS)
    node = log.node(rng)
    log.line("=", f"Calling {system}, {node}")
    start = log.seconds
    for _ in range(rng.choice([0, 1, 2])):
        log.tick(3, 6)
        log.line("", "RINGING")
    log.tick(10, 30)
    roll = rng.random()
    if roll < 0.12:
        log.line("=", rng.choice(["BUSY", "NO CARRIER", "NO DIAL TONE"]))
        return
    if roll < 0.15:
        log.line("+", "Modem reset")
        return
    line_speed = speed(rng)
    log.line("+", f"CONNECT {line_speed}")
    log.tick(1, 5)
    identification(log, rng, system, node, "Connected to ")
    transfers(log, rng, True, line_speed)
    if rng.random() < 0.02:  # carrier lost: the next event cuts the session
        return
    log.tick(2, 30)
    online(log, rng, "To", node, start)


def foreign_section(log, rng, date):
    log.raw(f"----------  {date}, BinkleyTerm 2.60")
    for _ in range(rng.randint(2, 6)):
        log.tick(10, 60)
        log.line("", "BinkleyTerm session line")


def generate(seed, target, out, nodes=None):
    rng = random.Random(seed)
    log = Log(rng, out)
    if nodes is not None:
        population = random.Random(seed + 1)
        log.population = sorted({address(population) for _ in range(nodes)})
    day = datetime.date(1996, 1, 1)
    while log.written < target:
        date = f"{DAYS[(day.weekday() + 1) % 7]} {day.day:02d} {MONTHS[day.month - 1]} {day.year % 100:02d}"
        if rng.random() < 0.05:
            log.seconds = 0
            foreign_section(log, rng, date)
        log.raw(f"----------  {date}, FD 2.20.mL")
        log.seconds = rng.randint(0, 600)
        log.line("+", "Begin, FrontDoor 2.20.mL, Task 1")
        while log.seconds < 86400 - 3600 and log.written < target:
            log.tick(20, 900)
            roll = rng.random()
            if roll < 0.45:
                incoming(log, rng)
            elif roll < 0.85:
                outgoing(log, rng)
            elif roll < 0.87:
                log.line(*rng.choice(ERRORS))
            elif roll < 0.90:
                log.line("%", rng.choice(NOTES))
            else:
                log.line("", f"Event {rng.randint(0, 9)} started")
        log.line("+", "End, FrontDoor 2.20.mL")
        day += datetime.timedelta(days=1)


def parse_size(text):
    units = {"K": 1 << 10, "M": 1 << 20, "G": 1 << 30}
    if text[-1].upper() in units:
        return int(float(text[:-1]) * units[text[-1].upper()])
    return int(text)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--size", default="1M", help="target size, e.g. 50M")
    parser.add_argument("--out", default="-")
    parser.add_argument("--nodes", type=int,
                        help="draw the remote systems from this many addresses "
                             "(default: a new address for nearly every call)")
    args = parser.parse_args()
    target = parse_size(args.size)
    if args.out == "-":
        try:
            generate(args.seed, target, sys.stdout, args.nodes)
        except BrokenPipeError:
            sys.stderr.close()
    else:
        with open(args.out, "w", encoding="ascii", newline="",
                  buffering=1 << 20) as out:
            generate(args.seed, target, out, args.nodes)


if __name__ == "__main__":
    main()
