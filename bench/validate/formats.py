#!/usr/bin/env python3
"""The report's output formats at many results: the command line's text
(-f human) against -f json, -f turtle and -f nt, each a whole process.

Writes into OUTDIR/rN (once; reused when present):

  data.nt      N orders, each failing exactly one constraint: a minimum count
               over a sequence path, one over an inverse path, a datatype on
               a plain predicate, or a class; about one order in four is a
               blank node
  shapes.ttl   one node shape with blank property shapes

Every run of the command line writes its report to /dev/null; the runs of
the formats are interleaved (so a drift in the machine's speed hits all
alike) and timed with Python's clock around the whole process. Prints each
format's median seconds and its ratio to the text's, e.g.

  python bench/validate/formats.py --results 100000 250000 500000 --repeat 3
"""

from __future__ import annotations

import argparse
import os
import pathlib
import statistics
import subprocess
import sys
import time

ROOT = pathlib.Path(__file__).resolve().parents[2]
FORMATS = ("human", "json", "turtle", "nt")
EX = "http://example.org/"
RDF_TYPE = "<http://www.w3.org/1999/02/22-rdf-syntax-ns#type>"

SHAPES = """@prefix sh: <http://www.w3.org/ns/shacl#> .
@prefix xsd: <http://www.w3.org/2001/XMLSchema#> .
@prefix ex: <http://example.org/> .

ex:OrderShape a sh:NodeShape ;
  sh:targetClass ex:Order ;
  sh:property [ sh:path ( ex:customer ex:email ) ; sh:minCount 1 ] ;
  sh:property [ sh:path [ sh:inversePath ex:item ] ; sh:minCount 1 ] ;
  sh:property [ sh:path ex:total ; sh:datatype xsd:decimal ] ;
  sh:property [ sh:path ex:customer ; sh:class ex:Customer ] .
"""


def order_lines(index: int) -> list[str]:
    """One order that fails one constraint: which one cycles with the index."""
    node = f"_:o{index}" if index % 4 == 3 else f"<{EX}order{index}>"
    customer = f"<{EX}customer{index}>"
    lines = [f"{node} {RDF_TYPE} <{EX}Order> ."]
    kind = index % 4
    if kind != 0:  # else no customer with an email
        lines.append(f"{node} <{EX}customer> {customer} .")
        lines.append(f"{customer} <{EX}email> \"c{index}@example.org\" .")
    if kind != 1:  # else on no list
        lines.append(f"<{EX}list{index}> <{EX}item> {node} .")
    total = f"\"{index}.5\"^^<http://www.w3.org/2001/XMLSchema#decimal>" if kind != 2 else f"\"about {index}\""
    lines.append(f"{node} <{EX}total> {total} .")
    if kind != 3 and kind != 0:  # the fourth kind's customer is not typed
        lines.append(f"{customer} {RDF_TYPE} <{EX}Customer> .")
    return lines


def write(results: int, folder: pathlib.Path) -> None:
    folder.mkdir(parents=True, exist_ok=True)
    (folder / "shapes.ttl").write_text(SHAPES)
    partial = folder / "data.nt.partial"
    with open(partial, "w") as out:
        for index in range(results):
            out.write("\n".join(order_lines(index)) + "\n")
    partial.replace(folder / "data.nt")


def timed(folder: pathlib.Path, fmt: str, build: str) -> tuple[float, int]:
    command = [sys.executable, "-m", "davuziri", str(folder / "data.nt"), "-s", str(folder / "shapes.ttl"),
               "-f", fmt, "-o", os.devnull]
    env = dict(os.environ, PYTHONPATH=build)
    started = time.perf_counter()
    done = subprocess.run(command, env=env, capture_output=True, text=True)
    seconds = time.perf_counter() - started
    if done.returncode not in (0, 1):
        raise SystemExit(f"-f {fmt} failed with status {done.returncode}: {done.stderr.strip()[-400:]}")
    return seconds, done.returncode


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--results", type=int, nargs="+", default=[100_000, 250_000, 500_000])
    parser.add_argument("--formats", nargs="+", choices=FORMATS, default=list(FORMATS))
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--workdir", default="/tmp/vezuzo-formats")
    parser.add_argument("--build", default=str(ROOT / "build" / "release" / "python"),
                        help="the folder holding the built davuziri package")
    args = parser.parse_args()
    formats = ["human"] + [fmt for fmt in args.formats if fmt != "human"]
    for results in args.results:
        folder = pathlib.Path(args.workdir) / f"r{results}"
        if not (folder / "data.nt").exists():
            write(results, folder)
        runs: dict[str, list[float]] = {fmt: [] for fmt in formats}
        for _ in range(args.repeat):
            for fmt in formats:
                seconds, status = timed(folder, fmt, args.build)
                if status != 1:
                    raise SystemExit(f"-f {fmt} exited {status}: the data was meant to fail")
                runs[fmt].append(seconds)
        text = statistics.median(runs["human"])
        print(f"{results} results, median of {args.repeat}:")
        for fmt in formats:
            median = statistics.median(runs[fmt])
            print(f"  -f {fmt:7} {median:8.2f} s  {median / text:5.2f}x the text", flush=True)


if __name__ == "__main__":
    main()
