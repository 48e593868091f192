#!/usr/bin/env python3
"""A dataset of many named graphs, validated with its shapes in its default
graph against the same data with the shapes given apart.

Writes into OUTDIR:

  both.trig    the shapes in the default graph, the data in GRAPHS named graphs
  apart.trig   the same named graphs alone
  shapes.ttl   the shapes alone

Each named graph holds a few people and an organisation (about one record in
ten faulty, some of them blank nodes). With --repeat N, davuziri.validate is
timed on both roads, each run in a fresh process after the imports,
interleaved, and the medians and their ratio printed; the command line is
timed from outside, e.g.

  python bench/validate/datasets.py 2000 /tmp/datasets --repeat 5
  davuziri /tmp/datasets/both.trig
  davuziri /tmp/datasets/apart.trig -s /tmp/datasets/shapes.ttl
"""

from __future__ import annotations

import argparse
import json
import pathlib
import random
import statistics
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parents[2]

PREFIXES = """@prefix sh: <http://www.w3.org/ns/shacl#> .
@prefix xsd: <http://www.w3.org/2001/XMLSchema#> .
@prefix ex: <http://example.org/> .
"""

SHAPES = """ex:PersonShape a sh:NodeShape ;
  sh:targetClass ex:Person ;
  sh:property [ sh:path ex:name ; sh:minCount 1 ; sh:maxCount 1 ; sh:datatype xsd:string ] ;
  sh:property [ sh:path ex:age ; sh:maxCount 1 ; sh:datatype xsd:integer ; sh:minInclusive 0 ] ;
  sh:property [ sh:path ex:worksFor ; sh:class ex:Org ] ;
  sh:property [ sh:path ( ex:address ex:city ) ; sh:maxCount 1 ] .

ex:OrgShape a sh:NodeShape ;
  sh:targetClass ex:Org ;
  sh:property [ sh:path ex:orgName ; sh:minCount 1 ] .
"""


def graph(index: int, people: int, rnd: random.Random) -> str:
    """One named graph: `people` people, one organisation."""
    org = f"ex:org{index}"
    lines = [f"{org} a ex:Org ; ex:orgName \"Org {index}\" ." if rnd.random() > 0.1 else f"{org} a ex:Org ."]
    for n in range(people):
        node = f"_:p{index}_{n}" if n % 3 == 0 else f"ex:person{index}_{n}"
        name = "" if rnd.random() < 0.05 else f" ex:name \"Person {index} {n}\" ;"
        age = f" ex:age {rnd.randint(0, 99)} ;" if rnd.random() > 0.05 else " ex:age \"old\" ;"
        lines.append(f"{node} a ex:Person ;{name}{age} ex:worksFor {org} ; "
                     f"ex:address [ ex:city \"City {rnd.randint(0, 50)}\" ] .")
    return f"ex:g{index} {{\n" + "\n".join(lines) + "\n}\n"


def write(graphs: int, people: int, out: pathlib.Path) -> None:
    rnd = random.Random(7)
    body = "".join(graph(i, people, rnd) for i in range(graphs))
    out.mkdir(parents=True, exist_ok=True)
    (out / "both.trig").write_text(PREFIXES + SHAPES + body)
    (out / "apart.trig").write_text(PREFIXES + body)
    (out / "shapes.ttl").write_text(PREFIXES + SHAPES)


CHILD = r"""
import json, sys, time
sys.path.insert(0, sys.argv[1])
import davuziri
data, shapes = sys.argv[2], sys.argv[3] if len(sys.argv) > 3 else None
started = time.perf_counter()
conforms, graph, text = davuziri.validate(data, shacl_graph=shapes)
print(json.dumps({"seconds": time.perf_counter() - started, "conforms": conforms,
                  "results": text.count("\n  Focus Node: ")}))
"""


def timed(build: str, *arguments: pathlib.Path) -> dict[str, float]:
    out = subprocess.run([sys.executable, "-c", CHILD, build, *map(str, arguments)], check=True,
                         capture_output=True, text=True)
    return json.loads(out.stdout.strip().splitlines()[-1])


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("graphs", type=int, help="named graphs")
    parser.add_argument("outdir", type=pathlib.Path)
    parser.add_argument("--people", type=int, default=5, help="people in each graph")
    parser.add_argument("--repeat", type=int, default=0, help="time davuziri.validate this many times a road")
    parser.add_argument("--build", default=str(ROOT / "build" / "release" / "python"),
                        help="the folder holding the built davuziri package")
    args = parser.parse_args()
    write(args.graphs, args.people, args.outdir)
    if not args.repeat:
        return
    roads = {"both": (args.outdir / "both.trig",),
             "apart": (args.outdir / "apart.trig", args.outdir / "shapes.ttl")}
    runs: dict[str, list[dict[str, float]]] = {road: [] for road in roads}
    for _ in range(args.repeat):
        for road, arguments in roads.items():  # interleaved: a drift in the machine's speed hits both
            runs[road].append(timed(args.build, *arguments))
    median = {road: statistics.median(r["seconds"] for r in runs[road]) for road in roads}
    for road in roads:
        first = runs[road][0]
        print(f"{road:6} {median[road]:8.3f} s  conforms={first['conforms']} results={first['results']}")
    print(f"both / apart: {median['both'] / median['apart']:.2f}x (median of {args.repeat})")


if __name__ == "__main__":
    main()
