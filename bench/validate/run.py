#!/usr/bin/env python3
"""End-to-end timing of every validation road on a generated workload, each
as a multiple of the floor: libserd's bare parse of the same N-Triples file
(serd_floor.c beside this script: every statement read into a sink that drops
it), timed in the same run. serdi's parse and write (`serdi -i ntriples -o
ntriples`, written to /dev/null, its process start included) is timed beside
it and shown too: it writes each statement back, about twice the floor. Each
road runs in its own process (so its peak memory is its own) and covers
reading the files through to its result:

  w3c        _validate_w3c, the report written as Turtle
  algebra    _validate_algebra, every violation turned into Python objects
  evidence   EvidenceSession(...).validate(): every selected pair's evidence
  failures   EvidenceSession(...).find_failures(): the failing pairs only

usage: run.py [--sizes 1000000 3000000] [--roads w3c algebra ...] [--repeat 3]
              [--data-root DIR] [--workdir /tmp/vezuzo-bench]
              [--threads 8]
Needs the package on PYTHONPATH (e.g. build/release/python), a C compiler
with libserd's headers (Debian's libserd-dev; the floor program is compiled
into --workdir on first use), serdi and, for sizes not already generated,
the workload generator (../shared/bench/gen.py beside the checkout, or
--gen). A size of N triples is the generator's N/10 people;
a folder pN (data.nt, shapes.ttl) under --data-root is used when present.
With --repeat above 1 every figure is the median of that many runs (the floor
and serdi are timed before each run of a road, and each ratio is taken within
its run).
"""

import argparse
import hashlib
import json
import os
import pathlib
import shutil
import statistics
import subprocess
import sys
import time

ROOT = pathlib.Path(__file__).resolve().parents[2]
ROADS = ("w3c", "algebra", "evidence", "failures")

# One road in a fresh process: seconds from the call to its finished result,
# the process's peak resident memory, and the counts that show the run did
# the whole job.
CHILD = r"""
import json, resource, sys, time
from davuziri import _vezuzo
road, data, shapes = sys.argv[1], sys.argv[2], sys.argv[3]
start = time.perf_counter()
if road == "w3c":
    result = _vezuzo._validate_w3c(data_path=data, data_format="nt", shapes_path=shapes)
    report = result.report_turtle
    counts = {"results": report.count("a sh:ValidationResult") or report.count("sh:ValidationResult ;"),
              "conforms": result.conforms}
elif road == "algebra":
    result = _vezuzo._validate_algebra(data_path=data, data_format="nt", shapes_path=shapes)
    counts = {"violations": len(result.violations),
              "reasons": sum(len(v.reasons) for v in result.violations), "conforms": result.conforms}
elif road == "evidence":
    session = _vezuzo.EvidenceSession(shapes_path=shapes, data_path=data, data_format="nt")
    run = session.validate()
    counts = {"conforms": run.conforms}
elif road == "failures":
    session = _vezuzo.EvidenceSession(shapes_path=shapes, data_path=data, data_format="nt")
    conformance, pairs = session.find_failures()
    counts = {"failing pairs": len(pairs)}
else:
    raise SystemExit("unknown road " + road)
seconds = time.perf_counter() - start
peak_mb = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024
print(json.dumps({"seconds": seconds, "peak_mb": peak_mb, "counts": counts}))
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


def child_run(code, *args, timeout=None):
    done = subprocess.run([sys.executable, "-c", code, *map(str, args)], check=True, capture_output=True,
                          text=True, timeout=timeout)
    return json.loads(done.stdout)


def floor_program(workdir):
    """serd_floor.c compiled once per version of its source, into the workdir."""
    source = pathlib.Path(__file__).with_name("serd_floor.c")
    digest = hashlib.sha256(source.read_bytes()).hexdigest()[:12]
    program = pathlib.Path(workdir) / f"serd_floor-{digest}"
    if program.exists():
        return program
    try:
        flags = subprocess.run(["pkg-config", "--cflags", "--libs", "serd-0"], check=True, capture_output=True,
                               text=True).stdout.split()
    except (OSError, subprocess.CalledProcessError):
        raise SystemExit("the floor needs libserd's headers (Debian package libserd-dev) and pkg-config")
    compiler = os.environ.get("CC") or shutil.which("cc") or "gcc"
    program.parent.mkdir(parents=True, exist_ok=True)
    building = program.with_suffix(".building")
    subprocess.run([compiler, "-O2", "-o", str(building), str(source), *flags], check=True)
    building.replace(program)
    return program


def floor_seconds(program, nt):
    """libserd's bare parse of the file: seconds and statements, as the program times them."""
    done = subprocess.run([str(program), str(nt)], check=True, capture_output=True, text=True)
    statements, seconds = done.stdout.split()
    return float(seconds), int(statements)


def serdi_seconds(nt):
    """serdi's parse and write of the file, every statement written to /dev/null."""
    serdi = shutil.which("serdi")
    if not serdi:
        raise SystemExit("serdi is needed beside the floor (Debian package serdi)")
    start = time.perf_counter()
    with open(os.devnull, "wb") as sink:
        subprocess.run([serdi, "-i", "ntriples", "-o", "ntriples", str(nt)], check=True, stdout=sink)
    return time.perf_counter() - start


def workload(triples, args):
    people = max(1, triples // 10)
    roots = [pathlib.Path(args.data_root) / f"p{people}"] if args.data_root else []
    for folder in roots + [pathlib.Path(args.workdir) / str(triples)]:
        if (folder / "data.nt").exists() and (folder / "shapes.ttl").exists():
            return folder
    subprocess.run([sys.executable, args.gen, str(people), str(folder)], check=True)
    return folder


def line_count(path):
    count = 0
    with open(path, "rb") as f:
        while block := f.read(1 << 20):
            count += block.count(b"\n")
    return count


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


def counts_text(counts):
    return ", ".join(f"{name} {value}" for name, value in counts.items())


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--sizes", type=int, nargs="+", default=[1_000_000, 3_000_000], help="triples")
    parser.add_argument("--roads", nargs="+", choices=ROADS, default=list(ROADS))
    parser.add_argument("--repeat", type=int, default=1, help="runs per figure; medians are printed")
    parser.add_argument("--timeout", type=float, default=1800, help="seconds one road's run may take")
    parser.add_argument("--data-root", help="folders pN made by the generator beforehand")
    parser.add_argument("--workdir", default="/tmp/vezuzo-bench")
    parser.add_argument("--threads", type=int, default=8, help="0 skips the shared-validator check")
    parser.add_argument("--gen", default=str(ROOT.parent / "shared" / "bench" / "gen.py"))
    args = parser.parse_args()

    program = floor_program(args.workdir)
    print(f"{'triples':>9} {'road':>9} {'floor s':>8} {'serdi s':>8} {'road s':>8} {'x floor':>8} {'x serdi':>8} "
          f"{'peak MB':>8} {'x file':>7}  counts")
    closing = []
    for triples in args.sizes:
        folder = workload(triples, args)
        nt, shapes = folder / "data.nt", folder / "shapes.ttl"
        count = line_count(nt)
        file_mb = nt.stat().st_size / (1 << 20)
        floors, serdis = [], []
        ratios = {}
        for road in args.roads:
            runs = []
            for _ in range(args.repeat):
                floor, statements = floor_seconds(program, nt)
                if statements != count:
                    raise SystemExit(f"the floor read {statements} statements of {count} lines in {nt}")
                serdi = serdi_seconds(nt)
                floors.append(floor)
                serdis.append(serdi)
                try:
                    result = child_run(CHILD, road, nt, shapes, timeout=args.timeout)
                except subprocess.TimeoutExpired:
                    result = None
                except subprocess.CalledProcessError as error:
                    print(f"{count:>9} {road:>9} failed: {error.stderr.strip().splitlines()[-1:]}")
                    result = None
                if result is None:
                    break
                runs.append((floor, serdi, result))
            if not runs:
                print(f"{count:>9} {road:>9} {'-':>8} {'-':>8} {'>' + str(int(args.timeout)):>8}")
                continue
            floor = statistics.median(f for f, _, _ in runs)
            serdi = statistics.median(s for _, s, _ in runs)
            seconds = statistics.median(r["seconds"] for _, _, r in runs)
            ratio = statistics.median(r["seconds"] / f for f, _, r in runs)
            serdi_ratio = statistics.median(r["seconds"] / s for _, s, r in runs)
            ratios[road] = ratio
            peak = statistics.median(r["peak_mb"] for _, _, r in runs)
            print(f"{count:>9} {road:>9} {floor:>8.3f} {serdi:>8.3f} {seconds:>8.2f} {ratio:>8.1f} {serdi_ratio:>8.1f} "
                  f"{peak:>8.0f} {peak / file_mb:>7.2f}  {counts_text(runs[-1][2]['counts'])}", flush=True)
        if floors:
            floor, serdi = statistics.median(floors), statistics.median(serdis)
            print(f"{count:>9} {'floor':>9} {floor:>8.3f}  (libserd's bare parse, median of {len(floors)}; "
                  f"N-Triples file {file_mb:.0f} MB)", flush=True)
            print(f"{count:>9} {'serdi':>9} {serdi:>8.3f}  (serdi's parse and write, median of {len(serdis)}: "
                  f"{statistics.median(s / f for f, s in zip(floors, serdis)):.1f}x the bare parse)", flush=True)
        if ratios:
            closing.append(f"{count} triples: " + ", ".join(f"{road} {ratio:.1f}x" for road, ratio in ratios.items()))
    if closing:
        print("Roads against libserd's bare parse (median ratios): " + "; ".join(closing), flush=True)

    if args.threads <= 0:
        return
    small = pathlib.Path(args.workdir) / "threads"
    if not (small / "data.nt").exists():
        subprocess.run([sys.executable, args.gen, "2000", str(small)], check=True)
    shared = child_run(THREADS, small / "data.nt", small / "shapes.ttl", args.threads, 32)
    machine = machine_parallelism(args.threads)
    print(f"PreparedValidator, {args.threads} threads vs 1: "
          f"{shared['serial'] / shared['parallel']:.1f}x the throughput "
          f"({shared['serial']:.2f} s serial, {shared['parallel']:.2f} s parallel, 32 calls); "
          f"this machine gives {machine:.1f}x to {args.threads} threads hashing outside the interpreter lock")


if __name__ == "__main__":
    main()
