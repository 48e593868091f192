#!/usr/bin/env python3
"""sh:in with a long list of allowed values, on every road, each as a
multiple of the W3C road timed in the same run.

Two workloads, written into --workdir:

  many N   N focus nodes with one value each and an N-member list
           (three foci carry a value outside the list, none with --conforming)
  one N    one focus node with N values from an N-member list and one
           value outside it (none with --conforming)

Roads, each in a fresh process after the imports, timing the call alone:

  w3c        _validate_w3c, conforms and the text summary read
  algebra    _validate_algebra, every violation read
  prepared   PreparedValidator(shapes).validate_algebra(data), compile included
  compile    PreparedValidator(shapes) alone: lowering, normalising, planning
  evidence   EvidenceSession(...).validate(): every selected pair's evidence
  failures   EvidenceSession(...).find_failures()
  repair     RepairSession(...).witnesses()

Prints each road's median seconds over --repeat runs and its ratio to the
W3C road's median. Run from a checkout after scripts/build, e.g.

  python bench/validate/in_list.py --many 25000 --one 8000 16000 --repeat 3
"""

from __future__ import annotations

import argparse
import json
import pathlib
import statistics
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parents[2]
ROADS = ("w3c", "algebra", "prepared", "compile", "evidence", "failures", "repair")

CHILD = r"""
import json, sys, time
sys.path.insert(0, sys.argv[1])
from davuziri import _vezuzo
road, data, shapes = sys.argv[2], sys.argv[3], sys.argv[4]
started = time.perf_counter()
if road == "w3c":
    result = _vezuzo._validate_w3c(data_path=data, shapes_path=shapes)
    counts = {"conforms": result.conforms, "results": result.results_text.count("Focus Node:")}
elif road == "algebra":
    result = _vezuzo._validate_algebra(data_path=data, shapes_path=shapes)
    counts = {"conforms": result.conforms, "violations": len(result.violations)}
elif road in ("prepared", "compile"):
    validator = _vezuzo.PreparedValidator(shapes_path=shapes)
    counts = {}
    if road == "prepared":
        result = validator.validate_algebra(data_path=data)
        counts = {"conforms": result.conforms, "violations": len(result.violations)}
elif road == "evidence":
    run = _vezuzo.EvidenceSession(shapes_path=shapes, data_path=data).validate()
    counts = {"conforms": run.conforms}
elif road == "failures":
    conformance, pairs = _vezuzo.EvidenceSession(shapes_path=shapes, data_path=data).find_failures()
    counts = {"failing pairs": len(pairs)}
elif road == "repair":
    witnesses = _vezuzo.RepairSession(shapes_path=shapes, data_path=data).witnesses()
    counts = {"witnesses": len(witnesses)}
else:
    raise SystemExit("unknown road " + road)
print(json.dumps({"seconds": time.perf_counter() - started, "counts": counts}))
"""

PREFIXES = "@prefix sh: <http://www.w3.org/ns/shacl#> .\n@prefix ex: <http://example.org/> .\n"


def shapes_text(members: int) -> str:
    allowed = " ".join(f"ex:v{i}" for i in range(members))
    return (PREFIXES + "ex:S a sh:NodeShape ; sh:targetClass ex:T ;\n"
            f"  sh:property [ sh:path ex:p ; sh:in ( {allowed} ) ] .\n")


def write_many(n: int, folder: pathlib.Path, conforming: bool) -> None:
    lines = []
    for i in range(n):
        outside = not conforming and i % max(1, n // 3) == 1
        value = f"ex:outside{i}" if outside else f"ex:v{(i * 7919) % n}"
        lines.append(f"ex:f{i} a ex:T ; ex:p {value} .")
    folder.mkdir(parents=True, exist_ok=True)
    (folder / "data.ttl").write_text(PREFIXES + "\n".join(lines) + "\n")
    (folder / "shapes.ttl").write_text(shapes_text(n))


def write_one(n: int, folder: pathlib.Path, conforming: bool) -> None:
    values = ", ".join([f"ex:v{(i * 7919) % n}" for i in range(n)] + ([] if conforming else ["ex:outside"]))
    folder.mkdir(parents=True, exist_ok=True)
    (folder / "data.ttl").write_text(PREFIXES + f"ex:f a ex:T ; ex:p {values} .\n")
    (folder / "shapes.ttl").write_text(shapes_text(n))


def timed(build: str, road: str, folder: pathlib.Path, timeout: float) -> dict:
    try:
        out = subprocess.run([sys.executable, "-c", CHILD, build, road, str(folder / "data.ttl"),
                              str(folder / "shapes.ttl")], capture_output=True, text=True, timeout=timeout)
    except subprocess.TimeoutExpired:
        return {"seconds": float("inf"), "counts": {"timed out": timeout}}
    if out.returncode != 0:
        last = (out.stderr.strip().splitlines() or ["exit status %d" % out.returncode])[-1]
        return {"seconds": float("nan"), "counts": {"failed": last}}
    return json.loads(out.stdout.strip().splitlines()[-1])


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--many", type=int, nargs="*", default=[25000], help="sizes of the many-foci workload")
    parser.add_argument("--one", type=int, nargs="*", default=[8000, 16000], help="sizes of the one-focus workload")
    parser.add_argument("--roads", nargs="*", default=list(ROADS), choices=ROADS)
    parser.add_argument("--conforming", action="store_true", help="no value outside the list")
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--timeout", type=float, default=300, help="seconds before a run is given up")
    parser.add_argument("--workdir", type=pathlib.Path, default=pathlib.Path("/tmp/vezuzo-in-list"))
    parser.add_argument("--build", default=str(ROOT / "build" / "release" / "python"),
                        help="the folder holding the built davuziri package")
    args = parser.parse_args()
    workloads = [(f"many {n}", write_many, n) for n in args.many] + [(f"one {n}", write_one, n) for n in args.one]
    roads = ["w3c"] + [r for r in args.roads if r != "w3c"]
    for name, write, n in workloads:
        folder = args.workdir / (name.replace(" ", "-") + ("-conforming" if args.conforming else ""))
        write(n, folder, args.conforming)
        runs: dict[str, list[dict]] = {road: [] for road in roads}
        for _ in range(args.repeat):
            for road in roads:  # interleaved: a drift in the machine's speed hits every road
                runs[road].append(timed(args.build, road, folder, args.timeout))
        floor = statistics.median(r["seconds"] for r in runs["w3c"])
        print(f"{name}:")
        for road in roads:
            median = statistics.median(r["seconds"] for r in runs[road])
            print(f"  {road:9} {median:9.3f} s  {median / floor:8.2f}x w3c  {json.dumps(runs[road][0]['counts'])}")


if __name__ == "__main__":
    main()
