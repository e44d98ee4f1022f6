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

    generate_log.py --sample --out samples/fd/FD.LOG

writes instead the log of a small system over some weeks (--days, default
21): a few dozen remote systems, each with its own name, place, sysop,
AKAs and modem, that call and are called again and again on their own
schedules (uplinks polled several times a day, downlinks polling once or
twice a day, a few now and then), human callers in the evenings, busy
lines, lost calls, broken sessions, a node with a wrong password, error
and note lines and a tosser's foreign section. It is the sample log of the
source tree; its size is that of its days, not --size.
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


SAMPLE_SYSTEMS = [
    "The Crossroads", "Southern Cross BBS", "Amiga Junction", "Dragon's Lair",
    "Night Owl", "Blue Moon", "Harbour Lights", "Kiwi Connection",
    "The Outpost", "Lighthouse", "Mainframe Central", "Old Mill",
    "Pixel Palace", "Quiet Corner", "Red Rock", "Gumtree Gully",
    "The Wombat Burrow", "Coral Reef BBS", "Sunset Strip", "Byte Bazaar",
    "The Shed", "Outback Online", "Tasman Link", "Ferntree",
    "Desert Rose", "Silver City", "Bayside Board", "Golden Mile",
    "Cockatoo Island", "The Tavern", "Black Stump", "Yarra Valley",
]
SAMPLE_SYSOPS = [
    "Joe Bloggs", "Mary Smith", "Alan Turner", "Kim Lee", "Sam Ward",
    "Pat O'Brien", "Chris Young", "Dana Fox", "Bruce Kelly", "Sheila Ng",
    "Wayne Harris", "Leanne Cooper", "Gary Walsh", "Tracey Moore",
    "Darren Price", "Michelle Tan", "Craig Dunn", "Narelle Hill",
    "Peter Vale", "Judy Marsh", "Rob Keane", "Helen Gray",
    "Steve Marr", "Carol Webb", "Ian Forbes", "Lyn Carter",
    "Tony Baird", "Sue Rankin", "Mick Doyle", "Jan Powell",
    "Ken Lowe", "Ros Field",
]
# Modems of the remote systems, the faster more often.
SAMPLE_MODEMS = [
    ("2400", 1), ("9600/ARQ", 1), ("14400/ARQ/V32/LAPM/V42BIS", 5),
    ("16800/ARQ/V32T", 1), ("19200/ARQ/V32B", 1), ("21600/ARQ/V34", 1),
    ("24000/ARQ/V34", 2), ("26400/ARQ/V34", 3), ("28800/ARQ/V34", 6),
    ("31200/ARQ/V34/LAPM", 2), ("33600/ARQ/V34/LAPM/V42BIS", 5),
]
# How fast a connection of a modem may come up: its speed or one step below.
FALLBACK = {
    "33600/ARQ/V34/LAPM/V42BIS": ["31200/ARQ/V34/LAPM", "28800/ARQ/V34"],
    "31200/ARQ/V34/LAPM": ["28800/ARQ/V34", "26400/ARQ/V34"],
    "28800/ARQ/V34": ["26400/ARQ/V34", "24000/ARQ/V34"],
    "26400/ARQ/V34": ["24000/ARQ/V34", "21600/ARQ/V34"],
    "24000/ARQ/V34": ["21600/ARQ/V34", "19200/ARQ/V32B"],
    "14400/ARQ/V32/LAPM/V42BIS": ["12000/ARQ"],
    "9600/ARQ": ["7200"],
}
HUMAN_SPEEDS = [("2400", 3), ("9600/ARQ", 1), ("14400/ARQ/V32/LAPM/V42BIS", 4),
                ("28800/ARQ/V34", 3), ("33600/ARQ/V34/LAPM/V42BIS", 2), ("1200", 1)]
TOSSER = "FastEcho 1.45"


class Remote:
    """A remote system of the sample: who it is and how it calls."""

    def __init__(self, rng, kind, address_text, system):
        self.kind = kind  # "uplink", "downlink" or "occasional"
        self.address = address_text
        self.system = system
        self.place = rng.choice(PLACES)
        self.sysop = rng.choice(SAMPLE_SYSOPS)
        self.modem = rng.choices(*zip(*SAMPLE_MODEMS))[0]
        aka_count = {"uplink": 3, "downlink": rng.choice([0, 0, 1, 2]),
                     "occasional": rng.choice([0, 1])}[kind]
        self.akas = [f"{rng.choice([1, 2, 3])}:{rng.randint(100, 799)}/{rng.randint(1, 999)}"
                     for _ in range(aka_count)]
        self.bundle = f"{rng.randint(0, 0xFFFF):04X}{rng.randint(0, 0xFFFF):04X}"
        self.hour = rng.randint(0, 23)  # when a downlink usually polls
        self.cost_per_minute = {"uplink": 30, "downlink": 0, "occasional": 25}[kind]
        self.wrong_password = False
        self.guest_password = False
        self.sequence = 0  # the digit of its next mail bundle

    def connection(self, rng):
        slower = FALLBACK.get(self.modem)
        if slower and rng.random() < 0.25:
            return rng.choice(slower)
        return self.modem


def sample_population(rng):
    remotes = []
    names = rng.sample(SAMPLE_SYSTEMS, len(SAMPLE_SYSTEMS))
    remotes.append(Remote(rng, "uplink", "3:633/0", names.pop()))
    remotes.append(Remote(rng, "uplink", "3:54/0", names.pop()))
    for node in sorted(rng.sample(range(100, 420), 20)):
        remotes.append(Remote(rng, "downlink", f"3:633/{node}", names.pop()))
    for _ in range(8):
        remotes.append(Remote(rng, "occasional",
                              f"{rng.choice([1, 2, 3, 3])}:{rng.randint(100, 799)}/{rng.randint(1, 999)}",
                              names.pop()))
    rng.choice([r for r in remotes if r.kind == "downlink"]).wrong_password = True
    rng.choice([r for r in remotes if r.kind == "downlink"]).guest_password = True
    return remotes


def sample_files(log, rng, remote, outgoing, speed_word, weekday):
    """The Sent and Rcvd lines of a session; False when it broke off."""
    files = []
    if remote.kind == "uplink":
        # Echomail from the uplink, file-echo tickets with their files;
        # our own packets up.
        for _ in range(rng.randint(1, 4)):
            remote.sequence = (remote.sequence + 1) % 10
            files.append(("Rcvd", f"{remote.bundle}.{weekday}{remote.sequence}",
                          int(rng.lognormvariate(10.2, 0.8))))
        for _ in range(rng.choice([0, 0, 1, 2])):
            files.append(("Rcvd", f"{rng.randint(0, 0xFFFFFF):08X}.TIC", rng.randint(300, 900)))
            files.append(("Rcvd", rng.choice(OTHER_FILES), int(rng.lognormvariate(11, 1))))
        files.append(("Sent", f"{rng.randint(0, 0xFFFFFFFF):08X}.PKT", int(rng.lognormvariate(8, 1))))
    else:
        # A downlink gets its echomail and sends its own packets.
        if rng.random() < 0.85:
            remote.sequence = (remote.sequence + 1) % 10
            files.append(("Sent", f"{remote.bundle}.{weekday}{remote.sequence}",
                          int(rng.lognormvariate(9.4, 0.9))))
        if rng.random() < 0.3:
            files.append(("Sent", f"{rng.randint(0, 0xFFFFFF):08X}.TIC", rng.randint(300, 900)))
            files.append(("Sent", rng.choice(OTHER_FILES), int(rng.lognormvariate(10.5, 1))))
        if rng.random() < 0.7:
            files.append(("Rcvd", f"{rng.randint(0, 0xFFFFFFFF):08X}.PKT", int(rng.lognormvariate(7.5, 1))))
        if rng.random() < 0.08:
            files.append(("Rcvd", f"{rng.randint(0, 0xFFFF):08X}.REQ", rng.randint(20, 80)))
            files.append(("Sent", "FILES.ZIP", rng.randint(40000, 90000)))
    rng.shuffle(files)
    top = top_rate(speed_word)
    for word, name, size in files:
        size = max(size, 1)
        log.tick(2, 5 + size // max(top, 1))
        if rng.random() < 0.015:
            log.line("*", f"{word} {name}, {size}, (incomplete)")
            log.tick(1, 3)
            if outgoing:
                log.line("?", "Carrier lost")
            else:
                mailer_word = "Send" if word == "Sent" else word
                log.line("?", f"{mailer_word} {name}, {size}, (incomplete)")
            if rng.random() < 0.5:
                return False  # the next call cuts the session
            continue
        rate = rng.randint(top * 80 // 100, top * 97 // 100)
        log.line("*", f"{word} {name}, {size}, {rate} cps")
    if not outgoing and any(name.endswith(".REQ") for _, name, _ in files):
        log.line("%", "FREQ: FILES")
    return True


def sample_identify(log, rng, remote, prefix):
    log.line("+", f"{prefix}{remote.system}, {remote.place}, {remote.address}")
    if remote.akas:
        log.line("", "AKA: " + " ".join(remote.akas))
    log.line("", f"SysOp: {remote.sysop}")
    if remote.guest_password and rng.random() < 0.5:
        log.line("+", f"Unexpected password, 'GUEST' for {remote.address}")
    if remote.wrong_password and rng.random() < 0.6:
        log.line("?", f"Password error: expected 'KOALA', got 'KOALA1' from {remote.address}")


def sample_end(log, rng, remote, keyword, start):
    duration = max(log.seconds - start, 1)
    minutes = (duration + 59) // 60
    cost = remote.cost_per_minute * minutes if keyword == "To" else 0
    log.line("+", f"{keyword} {remote.address}, {duration // 60}:{duration % 60:02d}, {cost}")


def sample_incoming(log, rng, remote, weekday):
    log.line("+", "RING")
    start = log.seconds
    for _ in range(rng.choice([0, 1, 1, 2])):
        log.tick(3, 6)
        log.line("+", "RING")
    log.tick(8, 20)
    if rng.random() < 0.04:
        log.line("=", "NO CARRIER")
        return
    speed_word = remote.connection(rng)
    log.line("+", f"CONNECT {speed_word}")
    log.tick(2, 4)
    if rng.random() < 0.02:
        log.line("?", "Session handshake failure")
        return
    sample_identify(log, rng, remote, "")
    if not sample_files(log, rng, remote, False, speed_word, weekday):
        return
    log.tick(2, 8)
    sample_end(log, rng, remote, "From", start)
    if rng.random() < 0.5:
        log.tick(1, 2)
        log.line("=", f"Mail received, errorlevel={rng.choice([3, 5])}")
        log.tick(15, 90)
        log.line("+", "Begin, FrontDoor 2.20.mL, Task 1")


def sample_outgoing(log, rng, remote, weekday):
    log.line("=", f"Calling {remote.system}, {remote.address}")
    start = log.seconds
    for _ in range(rng.choice([1, 1, 2, 3])):
        log.tick(3, 6)
        log.line("", "RINGING")
    log.tick(8, 25)
    roll = rng.random()
    if roll < 0.12:
        log.line("=", rng.choice(["BUSY", "BUSY", "NO CARRIER", "NO ANSWER"]))
        return
    if roll < 0.13:
        log.line("=", "NO DIAL TONE")
        return
    speed_word = remote.connection(rng)
    log.line("+", f"CONNECT {speed_word}")
    log.tick(2, 4)
    sample_identify(log, rng, remote, "Connected to ")
    if not sample_files(log, rng, remote, True, speed_word, weekday):
        return
    log.tick(2, 8)
    sample_end(log, rng, remote, "To", start)


def sample_human(log, rng):
    log.line("+", "RING")
    for _ in range(rng.choice([0, 1, 2])):
        log.tick(3, 6)
        log.line("+", "RING")
    log.tick(8, 20)
    roll = rng.random()
    if roll < 0.1:
        log.line("=", "NO CARRIER")
        return
    log.line("+", "CONNECT " + rng.choices(*zip(*HUMAN_SPEEDS))[0])
    log.tick(1, 3)
    if roll < 0.18:
        log.line("+", "Rejecting call, unlisted system")
        return
    log.line("", "Sending text in BANNER.TXT")
    log.line("+", "Incoming call, user is human")
    log.tick(300, 1800)  # the caller is on the BBS
    log.line("+", "Begin, FrontDoor 2.20.mL, Task 1")


def sample_tosser(log, rng, date):
    log.raw(f"----------  {date}, {TOSSER}")
    log.line("", "FastEcho 1.45 started")
    for _ in range(rng.randint(2, 4)):
        log.tick(1, 4)
        log.line("", f"Tossing {rng.randint(0, 0xFFFFFFFF):08X}.PKT, {rng.randint(5, 80)} msgs")
    log.tick(1, 3)
    log.line("", "FastEcho 1.45 ended")


def generate_sample(seed, days, out):
    rng = random.Random(seed)
    log = Log(rng, out)
    remotes = sample_population(rng)
    uplinks = [r for r in remotes if r.kind == "uplink"]
    downlinks = [r for r in remotes if r.kind == "downlink"]
    occasional = [r for r in remotes if r.kind == "occasional"]
    day = datetime.date(1996, 1, 1)
    for _ in range(days):
        weekday = BUNDLE_DAYS[(day.weekday() + 1) % 7]
        date = f"{DAYS[(day.weekday() + 1) % 7]} {day.day:02d} {MONTHS[day.month - 1]} {day.year % 100:02d}"
        # The day's calls: (second of the day, what, with whom).
        plan = []
        for uplink in uplinks:
            for hour in (2, 10, 18):
                plan.append((hour * 3600 + rng.randint(0, 1500), "out", uplink))
        for downlink in downlinks:
            for _ in range(rng.choices([0, 1, 2], weights=[1, 6, 3])[0]):
                hour = (downlink.hour + rng.choice([0, 0, 12])) % 24
                plan.append((hour * 3600 + rng.randint(0, 3000), "in", downlink))
            if rng.random() < 0.15:  # crash mail for it
                plan.append((rng.randint(9 * 3600, 21 * 3600), "out", downlink))
        for remote in occasional:
            if rng.random() < 0.2:
                kind = rng.choice(["in", "out"])
                plan.append((rng.randint(600, 85000), kind, remote))
        for _ in range(rng.randint(1, 5)):
            plan.append((rng.randint(17 * 3600, 23 * 3600), "human", None))
        if rng.random() < 0.25:
            plan.append((rng.randint(600, 85000), "error", None))
        if rng.random() < 0.2:
            plan.append((rng.randint(600, 85000), "note", None))
        if rng.random() < 0.15:
            plan.append((rng.randint(600, 85000), "lost", None))
        plan.append((3 * 3600 + 1800, "event", None))
        if rng.random() < 0.12:
            plan.append((rng.randint(3600, 80000), "tosser", None))
        plan.sort(key=lambda entry: entry[0])

        log.raw(f"----------  {date}, FD 2.20.mL")
        log.seconds = rng.randint(5, 120)
        log.line("+", "Begin, FrontDoor 2.20.mL, Task 1")
        for when, what, remote in plan:
            log.seconds = min(max(log.seconds + rng.randint(20, 90), when), 86400 - 900)
            if what == "in":
                sample_incoming(log, rng, remote, weekday)
            elif what == "out":
                sample_outgoing(log, rng, remote, weekday)
            elif what == "human":
                sample_human(log, rng)
            elif what == "error":
                log.line(*rng.choice(ERRORS[:3]))
            elif what == "note":
                log.line("%", rng.choice(NOTES))
            elif what == "lost":
                log.line("+", "RING")
                log.tick(20, 40)
                log.line("=", "NO CARRIER")
            elif what == "event":
                log.line("", "Event 3 started")
            else:
                sample_tosser(log, rng, date)
                log.tick(5, 30)
                log.raw(f"----------  {date}, FD 2.20.mL")
                log.line("+", "Begin, FrontDoor 2.20.mL, Task 1")
        log.tick(60, 300)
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
    parser.add_argument("--sample", action="store_true",
                        help="the log of a small system over --days days "
                             "(the source tree's sample log)")
    parser.add_argument("--days", type=int, default=21,
                        help="the days of a --sample log (default 21)")
    args = parser.parse_args()
    target = parse_size(args.size)

    def write(out):
        if args.sample:
            generate_sample(args.seed, args.days, out)
        else:
            generate(args.seed, target, out, args.nodes)

    if args.out == "-":
        try:
            write(sys.stdout)
        except BrokenPipeError:
            sys.stderr.close()
    else:
        with open(args.out, "w", encoding="ascii", newline="",
                  buffering=1 << 20) as out:
            write(out)


if __name__ == "__main__":
    main()
