#!/usr/bin/env python3
"""Runs the evaluator benchmark's queries side by side with Oxigraph.

Usage: compare_oxigraph.py BENCHMARK_BINARY [--repeat N] [--filter REGEX] [--skip NAME]

The benchmark binary writes its generated graphs as N-Triples and lists its
queries with the size of the graph each runs on; this script loads each
graph into an in-memory pyoxigraph store,
times each query there (mean of N runs, reading every result), runs the
binary for its own figures (mean of its 3 iterations), and prints both with
their ratio (above 1: this engine is slower). pyoxigraph is only a
comparison point for this script: install it apart (pip install pyoxigraph).
--skip leaves out queries by name on both sides (for an older binary that
would take minutes on one).
"""

import argparse
import json
import os
import re
import subprocess
import sys
import tempfile
import time


def oxigraph_times(graph_path, queries, repeat):
    """Times (name, text) queries over the N-Triples graph at graph_path."""
    import pyoxigraph

    store = pyoxigraph.Store()
    start = time.perf_counter()
    store.bulk_load(path=graph_path, format=pyoxigraph.RdfFormat.N_TRIPLES)
    print(f"oxigraph loaded {len(store)} triples in {time.perf_counter() - start:.2f} s",
          file=sys.stderr)
    out = {}
    for name, text in queries:
        total, count = 0.0, 0
        for _ in range(repeat):
            start = time.perf_counter()
            result = store.query(text)
            if isinstance(result, bool) or type(result).__name__ == "QueryBoolean":
                count = 1 if result else 0
            else:
                count = sum(1 for _ in result)
            total += (time.perf_counter() - start) * 1000
        out[name] = (total / repeat, count)
    return out


def own_times(binary, name_filter, skip):
    args = [binary, "--benchmark_format=json"]
    if name_filter:
        args.append(f"--benchmark_filter={name_filter}")
    elif skip:
        args.append("--benchmark_filter=-^(" + "|".join(skip) + ")/")
    text = subprocess.run(args, check=True, capture_output=True, text=True).stdout
    report = json.loads(text[text.index("{"):])
    out = {}
    for b in report["benchmarks"]:
        if b.get("run_type") != "iteration":
            continue
        name = b["run_name"].split("/")[0]
        ms = b["real_time"] if b["time_unit"] == "ms" else b["real_time"] / 1e6
        count = int(b.get("results", 0))
        out[name] = (ms, count)
    return out


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("binary")
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--filter", default="")
    parser.add_argument("--skip", action="append", default=[])
    a = parser.parse_args()

    listing = subprocess.run([a.binary, "--print-queries"], check=True, capture_output=True,
                             text=True).stdout
    queries = [tuple(line.split("\t", 2)) for line in listing.splitlines() if line]
    if a.filter:
        queries = [q for q in queries if re.search(a.filter, q[0])]
    queries = [q for q in queries if q[0] not in a.skip]
    ours = own_times(a.binary, a.filter, a.skip)
    theirs = {}
    with tempfile.TemporaryDirectory() as tmp:
        for triples in sorted({q[1] for q in queries}, key=int):
            graph = os.path.join(tmp, f"graph{triples}.nt")
            subprocess.run([a.binary, f"--triples={triples}", f"--dump-graph={graph}"], check=True)
            theirs.update(oxigraph_times(graph, [(n, t) for n, s, t in queries if s == triples],
                                         a.repeat))
            os.remove(graph)

    print(f"{'query':<32} {'triples':>8} {'ours ms':>10} {'oxigraph ms':>12} {'ratio':>7}  results")
    for name, triples, _ in queries:
        o_ms, o_n = ours.get(name, (float("nan"), -1))
        x_ms, x_n = theirs[name]
        ratio = o_ms / x_ms if x_ms > 0 else float("nan")
        agree = "" if o_n == x_n else f"  (oxigraph: {x_n})"
        print(f"{name:<32} {triples:>8} {o_ms:>10.3f} {x_ms:>12.3f} {ratio:>7.2f}  {o_n}{agree}")


if __name__ == "__main__":
    main()
