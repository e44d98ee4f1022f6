#!/usr/bin/env python3
"""Checks that a build writes the same outputs as a reference build.

    bench/check_outputs.py [--reference 07a82bf] [--binary build-bench/talmor]
                           [--log bench/out/fd-50M/FD.LOG] [--seeds 1,77]
                           [--fixtures] [--nasty] [--threads 2,3,4,8,15]
                           [--chunk-sizes 0,1,4096] [--nodes] [--skip-reference]

The reference is a git revision (by default the last one before the speed
work); it is built once, in release mode, under bench/out/reference-REV. Both
binaries run in batch mode (/NP /NB) on the same log, each in a directory of
its own, and the report and the three screen files are compared byte for
byte. The report's fourth line says when it was produced and is left out.
A second run of each with --nodes and --json= gives the node summary,
compared byte for byte, and the JSON document, compared byte for byte but
for the moment of the run (produced_at) and the run's directory in its
paths. When the reference writes format 2 and the build format 3, the one
difference between them is taken out of the build's document first:
format 3 is format 2 with "mailer": "frontdoor" after the version, so the
lines `"format_version": 3,` and `"mailer": "frontdoor",` stand in for
`"format_version": 2,` (and nothing else may differ). With --incremental,
a run of each with --incremental on the log's first 60% and then on the
whole log gives a report and screens of its own, compared as well.
Without --log, logs from the generator are used, one per seed (about 30 MB
each, kept in bench/out); --fixtures adds the sample log and every log of
tests/fixtures, --nasty the logs of bench/nasty_logs.py. Exits 1 when
anything differs.

With --threads, the checked binary also runs at each of those thread counts
(and, with --chunk-sizes, at each chunk size; 0 is the binary's own), and
every output of those runs is compared with that of its run at --threads=1:
the report, the screen files, the node summary and the JSON document (with
--nodes, which asks for both; the JSON without its "produced_at"),
TALMOR.ERR (without its date, time and free memory), standard output,
standard error and the exit status, the run's directory written WORK in
each. --skip-reference leaves the comparison with the reference revision
out.
"""

import argparse
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from run import build  # noqa: E402  (the benchmark's release build)
import nasty_logs  # noqa: E402  (logs made to defeat a chunked reading's guess)

ROOT = pathlib.Path(__file__).resolve().parent.parent
OUT = ROOT / "bench" / "out"


def reference_binary(revision):
    source = OUT / f"reference-{revision}"
    if not source.exists():
        OUT.mkdir(parents=True, exist_ok=True)
        archive = subprocess.run(["git", "-C", str(ROOT), "archive", revision],
                                 check=True, capture_output=True).stdout
        source.mkdir()
        subprocess.run(["tar", "-x", "-C", str(source)], input=archive, check=True)
    return build(source, source / "build")


def generated_log(seed):
    log = OUT / f"check-{seed}" / "FD.LOG"
    if not log.exists():
        log.parent.mkdir(parents=True, exist_ok=True)
        subprocess.run([sys.executable, str(ROOT / "bench" / "generate_log.py"),
                        "--seed", str(seed), "--size", "30M", "--out", str(log)],
                       check=True)
    return log


def outputs(binary, log, work, incremental=False):
    """The report (without its fourth line) and the screen files of a run.

    With `incremental`, of the second of two runs with --incremental: the
    first on the log up to the first line end past 60% of it, the second on
    the whole log, going on from the state the first left."""
    work.mkdir()
    (work / "bbs").mkdir()
    env = dict(os.environ, FD=str(work))
    command = [str(binary), *(["--incremental"] if incremental else []),
               "/NP", "/NB", f"/BBS={work / 'bbs'}/"]
    if incremental:
        whole = pathlib.Path(log).read_bytes()
        (work / "FD.LOG").write_bytes(whole[:whole.find(b"\n", len(whole) * 6 // 10) + 1])
        subprocess.run(command, env=env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    shutil.copy(log, work / "FD.LOG")
    process = subprocess.run(command, env=env, stdin=subprocess.DEVNULL,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    # A failed run leaves no report (or the one before).
    path = work / "TALMOR.LOG"
    report = path.read_bytes().split(b"\n") if path.exists() else [b"(missing)"]
    del report[3:4]
    files = {"TALMOR.LOG": b"\n".join(report), "status": str(process.returncode).encode()}
    for name in ("TALMOR.ANS", "TALMOR.ASC", "TALMOR.ASL"):
        path = work / "bbs" / name
        files[name] = path.read_bytes() if path.exists() else b"(missing)"
    return files


def document_outputs(binary, log, work):
    """The node summary and the JSON document of a run with --nodes and --json=."""
    work.mkdir()
    shutil.copy(log, work / "FD.LOG")
    document = work / "TALMOR.JSON"
    env = dict(os.environ, FD=str(work))
    process = subprocess.run([str(binary), "/NP", "/NB", "--nodes", f"--json={document}"],
                             env=env, stdin=subprocess.DEVNULL,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    files = {"status (--nodes --json=)": str(process.returncode).encode()}
    nodes = work / "TALMOR.NOD"
    files["TALMOR.NOD"] = nodes.read_bytes() if nodes.exists() else b"(missing)"
    if document.exists():
        lines = document.read_bytes().replace(str(work).encode(), b"WORK").split(b"\n")
        files["TALMOR.JSON"] = b"\n".join(
            line for line in lines if not line.startswith(b'  "produced_at": '))
    else:
        files["TALMOR.JSON"] = b"(missing)"
    return files


def thread_outputs(binary, log, work, extra):
    """Every output of a run with the options `extra`, run in the directory
    `work` (made for it and removed after it, also its current directory for
    relative paths), the directory written WORK."""
    work.mkdir()
    shutil.copy(log, work / "FD.LOG")
    (work / "bbs").mkdir()
    env = dict(os.environ, FD=str(work))
    process = subprocess.run([str(pathlib.Path(binary).resolve()), "/NP", "/NB",
                              f"/BBS={work / 'bbs'}/", *extra],
                             env=env, cwd=str(work), stdin=subprocess.DEVNULL,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    files = {"status": str(process.returncode).encode(), "stdout": process.stdout,
             "stderr": process.stderr}
    for name in ("TALMOR.LOG", "bbs/TALMOR.ANS", "bbs/TALMOR.ASC", "bbs/TALMOR.ASL",
                 "TALMOR.NOD", "TALMOR.JSON", "TALMOR.ERR"):
        path = work / name
        files[name] = path.read_bytes() if path.exists() else b"(missing)"
    files["TALMOR.LOG"] = b"\n".join(
        line for number, line in enumerate(files["TALMOR.LOG"].split(b"\n")) if number != 3)
    files["TALMOR.JSON"] = re.sub(rb'"produced_at": *"[^"]*"', b"", files["TALMOR.JSON"])
    # The failure report's moment and free memory differ from run to run.
    for name in ("TALMOR.ERR", "stderr"):
        files[name] = re.sub(rb"[0-9][0-9][-:/.][0-9][0-9][-:/.][0-9]+", b"", files[name])
        files[name] = re.sub(rb"[Ff]ree[^\r\n]*", b"", files[name])
    shutil.rmtree(work)
    return {name: text.replace(str(work).encode(), b"WORK").replace(str(work).upper().encode(), b"WORK")
            for name, text in files.items()}


def fixture_logs():
    """The sample log and every log of the test fixtures."""
    logs = [ROOT / "samples" / "fd" / "FD.LOG"]
    for path in sorted((ROOT / "tests" / "fixtures").rglob("*")):
        if path.is_file() and path.parent.name != "binkd" and (
                path.suffix == ".log" or path.name == "FD.LOG"):
            logs.append(path)
    return logs


def thread_runs(binary, log, scratch, threads, chunk_sizes, wanted):
    """Whether any run at the thread counts and chunk sizes differs from
    the run at --threads=1."""
    # Every run in the same directory, which the failure report names.
    one = thread_outputs(binary, log, scratch / "run", ["--threads=1", *wanted])
    runs = 0
    differ = False
    for count in threads:
        for size in chunk_sizes:
            extra = [f"--threads={count}", *wanted]
            if size:
                extra.append(f"--chunk-size={size}")
            got = thread_outputs(binary, log, scratch / "run", extra)
            for name, text in one.items():
                if got[name] != text:
                    differ = True
                    print(f"{log}: {' '.join(extra)}: {name}: DIFFERS ({len(text)} bytes)")
            runs += 1
    print(f"{log}: {runs} runs at other thread counts and chunk sizes: "
          f"{'DIFFER' if differ else 'same as --threads=1'}")
    return differ


FORMAT_2 = b'\n  "format_version": 2,\n'
FORMAT_3 = b'\n  "format_version": 3,\n  "mailer": "frontdoor",\n'


def without_new_fields(expected, got):
    """The build's document as format 2 when the reference's is format 2 and
    the build's format 3 with exactly its one new field; else unchanged."""
    if FORMAT_2 in expected and got.count(FORMAT_3) == 1 and b'"mailer"' not in expected:
        return got.replace(FORMAT_3, FORMAT_2)
    return got


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--reference", default="07a82bf")
    parser.add_argument("--binary", help="binary to check (default: build the tree)")
    parser.add_argument("--log", action="append", help="log to run (may be repeated)")
    parser.add_argument("--seeds", default="1,77", help="generator seeds (empty: none)")
    parser.add_argument("--fixtures", action="store_true",
                        help="also the sample log and the logs of tests/fixtures")
    parser.add_argument("--nasty", action="store_true",
                        help="also the logs of bench/nasty_logs.py (written to bench/out/nasty)")
    parser.add_argument("--threads", default="",
                        help="thread counts to compare with --threads=1 (such as 2,3,4,8,15)")
    parser.add_argument("--chunk-sizes", default="0",
                        help="chunk sizes for those runs (0: the binary's own)")
    parser.add_argument("--nodes", action="store_true",
                        help="those runs also write the node summary and the JSON document")
    parser.add_argument("--skip-reference", action="store_true")
    parser.add_argument("--incremental", action="store_true",
                        help="also compare the outputs of a run with --incremental that goes "
                             "on from the state of a run on the log's first 60%%")
    args = parser.parse_args()
    reference = None if args.skip_reference else reference_binary(args.reference)
    binary = pathlib.Path(args.binary) if args.binary else build(ROOT, ROOT / "build-bench")
    logs = [pathlib.Path(p) for p in args.log] if args.log else [
        generated_log(int(seed)) for seed in args.seeds.split(",") if seed]
    if args.fixtures:
        logs += fixture_logs()
    if args.nasty:
        logs += nasty_logs.write_all(OUT / "nasty")
    threads = [int(n) for n in args.threads.split(",") if n]
    chunk_sizes = [int(n) for n in args.chunk_sizes.split(",") if n]
    wanted = ["--nodes", "--json=TALMOR.JSON"] if args.nodes else []
    differ = False
    for log in logs:
        if threads:
            with tempfile.TemporaryDirectory() as scratch:
                differ |= thread_runs(binary, log, pathlib.Path(scratch), threads, chunk_sizes,
                                      wanted)
        if reference is None:
            continue
        with tempfile.TemporaryDirectory() as scratch:
            expected = outputs(reference, log, pathlib.Path(scratch) / "reference")
            got = outputs(binary, log, pathlib.Path(scratch) / "checked")
            expected.update(document_outputs(reference, log, pathlib.Path(scratch) / "reference-json"))
            got.update(document_outputs(binary, log, pathlib.Path(scratch) / "checked-json"))
            if args.incremental:
                for name, text in outputs(reference, log, pathlib.Path(scratch) / "reference-incr",
                                          True).items():
                    expected[f"{name} (--incremental)"] = text
                for name, text in outputs(binary, log, pathlib.Path(scratch) / "checked-incr",
                                          True).items():
                    got[f"{name} (--incremental)"] = text
        got["TALMOR.JSON"] = without_new_fields(expected["TALMOR.JSON"], got["TALMOR.JSON"])
        for name, text in expected.items():
            same = got[name] == text
            differ |= not same
            print(f"{log}: {name}: {'same' if same else 'DIFFERS'} ({len(text)} bytes)")
    return 1 if differ else 0


if __name__ == "__main__":
    sys.exit(main())
