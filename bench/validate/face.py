#!/usr/bin/env python3
"""What davuziri.validate costs over the module's own W3C road.

Each road runs in a process of its own (so its peak memory is its own), after
the imports, and times the call alone:

  module     _validate_w3c with the layer's options, conforms and results_text read
  validate   davuziri.validate(data, shacl_graph=shapes), results_graph not read
  read       the same, then every triple of results_graph read once
  threads    the same, then results_graph read whole by --threads threads at
             once (meeting at a barrier), each counting every triple

Prints each road's median seconds and peak memory, validate's and read's
ratios to the module's, and the threads' read (barrier to the last thread
done) as a multiple of read's own read of the graph. Run from a checkout after
scripts/build, e.g.

  python bench/validate/face.py --data data.nt --shapes shapes.ttl --repeat 5
"""

from __future__ import annotations

import argparse
import json
import pathlib
import statistics
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parents[2]

CHILD = r"""
import json, resource, sys, threading, time
sys.path.insert(0, sys.argv[1])
import rdflib
import davuziri
from davuziri import _vezuzo
import davuziri._api
road, data, shapes, threads = sys.argv[2], sys.argv[3], sys.argv[4], int(sys.argv[5])
started = time.perf_counter()
read_seconds, seen = None, None
if road == "module":
    result = _vezuzo._validate_w3c(data_path=data, shapes_path=shapes, graph_mode="data", run_infer=False,
                                   on_unsupported="error")
    conforms, text = result.conforms, result.results_text
    results = text.count("\n  Focus Node: ")
else:
    conforms, graph, text = davuziri.validate(data, shacl_graph=shapes)
    results = text.count("\n  Focus Node: ")
    if road == "read":
        read_started = time.perf_counter()
        count = 0
        for triple in graph:
            count += 1
        read_seconds, seen = time.perf_counter() - read_started, [count]
    elif road == "threads":
        barrier = threading.Barrier(threads + 1)
        seen = [0] * threads

        def read(i):
            barrier.wait()
            count = 0
            for triple in graph:
                count += 1
            seen[i] = count

        pool = [threading.Thread(target=read, args=(i,)) for i in range(threads)]
        for thread in pool:
            thread.start()
        barrier.wait()
        read_started = time.perf_counter()
        for thread in pool:
            thread.join()
        read_seconds = time.perf_counter() - read_started
seconds = time.perf_counter() - started
peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024
triples = len(graph) if seen is not None else None
print(json.dumps({"seconds": seconds, "peak": peak, "results": results, "conforms": conforms,
                  "read_seconds": read_seconds, "whole": seen is not None and all(n == triples for n in seen),
                  "seen": seen, "triples": triples}))
"""


def run(road: str, args: argparse.Namespace) -> dict[str, float]:
    out = subprocess.run([sys.executable, "-c", CHILD, args.build, road, args.data, args.shapes, str(args.threads)],
                         check=True, capture_output=True, text=True)
    return json.loads(out.stdout.strip().splitlines()[-1])


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--data", required=True)
    parser.add_argument("--shapes", required=True)
    parser.add_argument("--repeat", type=int, default=5)
    parser.add_argument("--threads", type=int, default=8, help="readers of the threads road")
    parser.add_argument("--build", default=str(ROOT / "build" / "release" / "python"),
                        help="the folder holding the built davuziri package (scripts/build copies the "
                             "checkout's Python sources beside the module)")
    args = parser.parse_args()
    roads = ("module", "validate", "read", "threads")
    runs: dict[str, list[dict[str, float]]] = {road: [] for road in roads}
    for _ in range(args.repeat):
        for road in roads:  # interleaved, so a drift in the machine's speed hits all alike
            runs[road].append(run(road, args))
    median = {road: statistics.median(r["seconds"] for r in runs[road]) for road in roads}
    peak = {road: statistics.median(r["peak"] for r in runs[road]) for road in roads}
    results = runs["module"][0]["results"]
    print(f"{results} results, median of {args.repeat}")
    for road in roads:
        per_result = f", {peak[road] / results / 1024:.1f} KiB a result" if results else ""
        ratio = "" if road == "module" else f", {median[road] / median['module']:.2f}x the module"
        print(f"{road:9} {median[road]:8.3f} s  peak {peak[road] / 2**20:8.1f} MiB{per_result}{ratio}")
    one = statistics.median(r["read_seconds"] for r in runs["read"])
    many = statistics.median(r["read_seconds"] for r in runs["threads"])
    whole = all(r["whole"] for road in ("read", "threads") for r in runs[road])
    print(f"read of the graph: one reader {one:.3f} s, {args.threads} at once {many:.3f} s, {many / one:.2f}x; "
          f"{runs['read'][0]['triples']} triples, "
          + ("every reader saw every triple" if whole else
             "NOT every reader saw every triple: " + str([r["seen"] for r in runs["threads"]])))


if __name__ == "__main__":
    main()
