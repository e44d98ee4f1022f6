#!/usr/bin/env python3
"""Writes a binkd text log of a busy system, for the benchmarks: sessions in
and out with hundreds of nodes, two or three at once (their lines
interleaved), files sent and received, wrong passwords, busy nodes, calls
that never connect, server lines between them, over as many days as the
size asks for (across New Year when it is long enough)."""
import argparse
import random
import sys

MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"]
DAYS_IN = [31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31]


def size_of(text):
    units = {"K": 1 << 10, "M": 1 << 20, "G": 1 << 30}
    if text[-1].upper() in units:
        return int(float(text[:-1]) * units[text[-1].upper()])
    return int(text)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--size", default="10M", help="bytes to write (K, M, G)")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--nodes", type=int, default=300)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    rng = random.Random(args.seed)
    target = size_of(args.size)
    nodes = [f"2:{rng.randint(1, 9999)}/{rng.randint(1, 999)}@fidonet" for _ in range(args.nodes)]
    names = [f"Station {i} BBS" for i in range(args.nodes)]
    month, day, second = 11, 1, 0  # 1 Dec
    pid = 1000
    written = 0
    server = 700
    with open(args.out, "w", encoding="ascii", newline="\n") as out:
        def stamp():
            return f"{day:02d} {MONTHS[month]} {second // 3600:02d}:{second // 60 % 60:02d}:{second % 60:02d}"

        def advance(seconds):
            # The clock runs on into the next day (and month, and year):
            # a time of day is 00:00:00 to 23:59:59.
            nonlocal second, day, month
            second += seconds
            while second >= 86400:
                second -= 86400
                day += 1
                if day > DAYS_IN[month]:
                    day = 1
                    month = (month + 1) % 12

        def line(level, ident, text):
            nonlocal written
            row = f"{level} {stamp()} [{ident}] {text}\n"
            out.write(row)
            written += len(row)

        out.write("\n")
        line(" ", server, "BEGIN, binkd/1.1a-115/Linux -C /etc/binkd/binkd.conf")
        line(" ", server, "servmgr started")
        while written < target:
            # Two or three sessions at once, their lines interleaved.
            sessions = []
            for _ in range(rng.choice((1, 2, 2, 3))):
                pid += 1
                if pid > 32000:
                    pid = 1001
                k = rng.randrange(len(nodes))
                outgoing = rng.random() < 0.4
                script = []
                if outgoing:
                    script.append(("+", f"call to {nodes[k]}"))
                    if rng.random() < 0.08:
                        script.append(("?", f"connection to {nodes[k]} failed: {{110}} Connection timed out"))
                        sessions.append(script)
                        continue
                    script.append(("+", f"outgoing session with bbs{k}.example.org:24554 [192.0.2.{k % 250}]"))
                else:
                    script.append(("-", f"incoming from 192.0.2.{k % 250} ({rng.randint(30000, 60000)})"))
                    script.append(("+", f"incoming session with bbs{k}.example.org [192.0.2.{k % 250}]"))
                script += [("-", f"SYS {names[k]}"), ("-", f"ZYZ Sysop {k}"), ("-", "LOC Somewhere, Earth"),
                           ("-", "NDL 115200,TCP,BINKP"), ("-", "VER binkd/1.1a-115/Linux binkp/1.1"),
                           ("+", f"addr: {nodes[k]}")]
                if rng.random() < 0.3:
                    script.append(("+", f"addr: {nodes[k].replace('@', '.1@')}"))
                secure = rng.random() < 0.8
                if rng.random() < 0.04:
                    script.append(("?", "`CRAM-MD5-0123456789abcdef0123456789abcdef': incorrect password"))
                    script.append(("+", f"done ({'to' if outgoing else 'from'} {nodes[k]}, failed, S/R: 0/0 (0/0 bytes))"))
                    sessions.append(script)
                    continue
                if secure:
                    script.append(("+", "pwd protected session (MD5)"))
                sent = received = bytes_sent = bytes_received = 0
                for _ in range(rng.randint(0, 6)):
                    size = rng.choice((rng.randint(100, 9000), rng.randint(10000, 2000000)))
                    cps = max(1, size // rng.randint(1, 20))
                    name = f"{rng.getrandbits(32):08x}.{rng.choice(('pkt', 'su0', 'mo1', 'tic', 'zip'))}"
                    if rng.random() < 0.5:
                        script.append(("-", f"receiving {name} ({size} byte(s), off 0)"))
                        script.append(("+", f"{name} -> /var/spool/ftn/inb/{name}"))
                        script.append(("+", f"rcvd: {name} ({size}, {cps}.00 CPS, {nodes[k]})"))
                        received += 1
                        bytes_received += size
                    else:
                        script.append(("+", f"sending /var/spool/ftn/outb/{name} as {name} ({size})"))
                        script.append(("+", f"sent: /var/spool/ftn/outb/{name} ({size}, {cps}.00 CPS, {nodes[k]})"))
                        sent += 1
                        bytes_sent += size
                failed = rng.random() < 0.05
                if failed:
                    script.append(("?", "recv: connection closed by foreign host"))
                script.append(("+", f"done ({'to' if outgoing else 'from'} {nodes[k]}, "
                               f"{'failed' if failed else 'OK'}, S/R: {sent}/{received} "
                               f"({bytes_sent}/{bytes_received} bytes))"))
                script.append((" ", "session closed, quitting..."))
                sessions.append(script)
            idents = [pid - i for i in range(len(sessions))]
            while any(sessions):
                i = rng.randrange(len(sessions))
                if not sessions[i]:
                    continue
                level, text = sessions[i].pop(0)
                line(level, idents[i], text)
                advance(rng.choice((0, 0, 0, 1)))
            for ident in idents:
                line(" ", server, f"rc({ident})=0")
            advance(rng.randint(5, 600))
    return 0


if __name__ == "__main__":
    sys.exit(main())
