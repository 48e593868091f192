#!/usr/bin/env python3
"""End-to-end validation timing: read the files, validate (W3C report path),
write the report as Turtle; beside a bare parse of the same N-Triples file
(serdi when installed, else our own reader through a rule-free inference
call), and one PreparedValidator shared by 8 threads against one thread.

usage: run.py [--sizes 100000 1000000] [--workdir /tmp/vezuzo-bench] [--threads 8]
Needs the package on PYTHONPATH (e.g. build/release/python) and the workload
generator (../shared/bench/gen.py beside the checkout, or --gen).

The pySHACL column uses the figures measured once on an 8-core machine
(reference constants below); pySHACL itself is not run here.
"""

import argparse
import json
import os
import pathlib
import resource
import shutil
import subprocess
import sys
import time

ROOT = pathlib.Path(__file__).resolve().parents[2]
PYSHACL_SECONDS = {100_000: 8.9, 1_000_000: 102.0}
PYSHACL_PEAK_MB = {1_000_000: 1500}

# One end-to-end run in a fresh process, so that its peak memory is its own.
CHILD = r"""
import json, sys, time
from davuziri import _vezuzo
data, shapes = sys.argv[1], sys.argv[2]
start = time.perf_counter()
result = _vezuzo._validate_w3c(data_path=data, data_format="nt", shapes_path=shapes)
report = result.report_turtle
seconds = time.perf_counter() - start
print(json.dumps({"seconds": seconds, "results": report.count("a sh:ValidationResult") or
                  result.results_text.count("Constraint Violation in"), "conforms": result.conforms}))
"""

# One validator, the same data graph validated many times, serially then on N threads.
THREADS = r"""
import json, sys, time
from concurrent.futures import ThreadPoolExecutor
from davuziri import _vezuzo
data, shapes, threads, calls = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
content = open(data, "rb").read()
validator = _vezuzo.PreparedValidator(shapes_path=shapes)
run = lambda _: validator.validate_w3c(data=content, data_format="nt").report_turtle
run(0)
start = time.perf_counter(); [run(i) for i in range(calls)]; serial = time.perf_counter() - start
with ThreadPoolExecutor(threads) as pool:
    start = time.perf_counter(); list(pool.map(run, range(calls))); parallel = time.perf_counter() - start
print(json.dumps({"serial": serial, "parallel": parallel}))
"""


def child_run(code, *args):
    before = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
    out = subprocess.run([sys.executable, "-c", code, *map(str, args)], check=True, capture_output=True,
                         text=True).stdout
    peak_kb = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
    return json.loads(out), max(peak_kb, before) / 1024


def bare_parse(nt):
    serdi = shutil.which("serdi")
    start = time.perf_counter()
    if serdi:
        with open(os.devnull, "wb") as sink:
            subprocess.run([serdi, "-i", "ntriples", "-o", "ntriples", str(nt)], check=True, stdout=sink)
        return time.perf_counter() - start, "serdi"
    code = ("import sys; from davuziri import _vezuzo; "
            "_vezuzo._infer(data_path=sys.argv[1], data_format='nt', shapes=b'')")
    subprocess.run([sys.executable, "-c", code, str(nt)], check=True)
    return time.perf_counter() - start, "own reader"


def machine_parallelism(threads):
    """What the machine gives threads that need no lock: a busy machine caps every figure above."""
    import hashlib
    from concurrent.futures import ThreadPoolExecutor
    block = os.urandom(20_000_000)
    work = lambda _: hashlib.sha256(block).digest()  # noqa: E731
    start = time.perf_counter()
    for i in range(2 * threads):
        work(i)
    serial = time.perf_counter() - start
    with ThreadPoolExecutor(threads) as pool:
        start = time.perf_counter()
        list(pool.map(work, range(2 * threads)))
        parallel = time.perf_counter() - start
    return serial / parallel


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--sizes", type=int, nargs="+", default=[100_000, 1_000_000], help="triples")
    parser.add_argument("--workdir", default="/tmp/vezuzo-bench")
    parser.add_argument("--threads", type=int, default=8)
    parser.add_argument("--gen", default=str(ROOT.parent / "shared" / "bench" / "gen.py"))
    args = parser.parse_args()

    print(f"{'triples':>9} {'parse s':>8} {'ours s':>7} {'ratio':>6} {'peak MB':>8} {'results':>8} "
          f"{'pySHACL s':>9} {'speedup':>8}")
    for triples in args.sizes:
        folder = pathlib.Path(args.workdir) / str(triples)
        if not (folder / "data.nt").exists():
            subprocess.run([sys.executable, args.gen, str(max(1, triples // 10)), str(folder)], check=True)
        nt, shapes = folder / "data.nt", folder / "shapes.ttl"
        with open(nt, "rb") as f:
            count = sum(1 for _ in f)
        parse_s, parser_name = bare_parse(nt)
        ours, peak_mb = child_run(CHILD, nt, shapes)
        reference = PYSHACL_SECONDS.get(triples)
        speedup = f"{reference / ours['seconds']:.0f}x" if reference else "-"
        print(f"{count:>9} {parse_s:>8.2f} {ours['seconds']:>7.2f} {ours['seconds'] / parse_s:>6.1f} "
              f"{peak_mb:>8.0f} {ours['results']:>8} {reference or '-':>9} {speedup:>8}   ({parser_name})")

    small = pathlib.Path(args.workdir) / "threads"
    if not (small / "data.nt").exists():
        subprocess.run([sys.executable, args.gen, "2000", str(small)], check=True)
    shared, _ = child_run(THREADS, small / "data.nt", small / "shapes.ttl", args.threads, 32)
    machine = machine_parallelism(args.threads)
    print(f"PreparedValidator, {args.threads} threads vs 1: "
          f"{shared['serial'] / shared['parallel']:.1f}x the throughput "
          f"({shared['serial']:.2f} s serial, {shared['parallel']:.2f} s parallel, 32 calls); "
          f"this machine gives {machine:.1f}x to {args.threads} threads hashing outside the interpreter lock")


if __name__ == "__main__":
    main()
