"""Blank-node labels of EvidenceSession and RepairSession: each session
numbers its own, so the same input gives the same texts and the same order
whatever the process ran before (checked against a fresh interpreter)."""

import json
import os
import pathlib
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

import davuziri
from davuziri import _vezuzo

# Twelve blank-node foci, each without the ex:label its shape asks for, and
# shapes with blank nodes of their own (the property shape, the list).
SCRIPT = r'''
import json
from davuziri import _vezuzo

PREFIXES = b"@prefix sh: <http://www.w3.org/ns/shacl#> .\n@prefix ex: <http://example.org/> .\n"
SHAPES = PREFIXES + b"""
ex:ThingShape a sh:NodeShape ; sh:targetClass ex:Thing ;
  sh:property [ sh:path ex:label ; sh:minCount 1 ] ;
  sh:property [ sh:path ex:code ; sh:in ( "n00" "n01" "n02" "n03" "n04" "n05" "n06" "n07" "n08" "n09" "n10" "n11" ) ] .
"""
DATA = PREFIXES + b"".join(b'[] a ex:Thing ; ex:code "n%02d" .\n' % i for i in range(12))


def codes(ntriples):
    """Each blank node's ex:code, from N-Triples text."""
    found = {}
    for line in ntriples.splitlines():
        parts = line.split(" ", 2)
        if len(parts) == 3 and parts[1] == "<http://example.org/code>":
            found[parts[0]] = parts[2].rstrip(" .").strip('"')
    return found


def evidence_texts():
    s = _vezuzo.EvidenceSession(shapes=SHAPES, data=DATA)
    run = s.validate()
    conformance, pairs = s.find_failures()
    return {
        "foci": [f.focus for f in run.failures_for_shape("http://example.org/ThingShape")],
        "run_candidates": [h.candidates(64) for f in run.failures_for_shape("http://example.org/ThingShape")
                           for h in f.repair_tree().holes()],
        "json": run.to_json(),
        "compact": run.to_compact_json(),
        "pairs": [p.focus for p in pairs],
        "explained": [s.explain(p).to_json() for p in pairs],
        "canonical": [s.explain_canonical(p).to_json() for p in pairs],
    }


def repair_texts():
    s = _vezuzo.RepairSession(shapes=SHAPES, data=DATA)
    code_of = codes(s.current_ntriples())
    failures = s.witnesses()
    trees = [f.repair_tree() for f in failures]
    candidates = [[h.candidates(64) for h in t.holes()] for t in trees]
    first = failures[0].focus
    delta = _vezuzo.RepairDelta.from_ntriples(add=f'{first} <http://example.org/label> "x" .\n')
    outcome = s.gate(delta)
    advanced = s.advance(delta)
    return {
        "codes": [code_of[f.focus] for f in failures],
        "nodes": sorted(code_of),
        "foci": [f.focus for f in failures],
        "trees": [t.explain() for t in trees],
        "candidates": candidates,
        "gate": repr(outcome),
        "gate_foci": [[v.focus_node for v in getattr(outcome, side)] for side in ("fixed", "introduced", "remaining")],
        "advanced": [f.focus for f in advanced.witnesses()],
        "advanced_candidates": [h.candidates(64) for h in advanced.witnesses()[0].repair_tree().holes()],
    }


def texts():
    return {"evidence": evidence_texts(), "repair": repair_texts()}
'''

namespace = {}
exec(SCRIPT, namespace)


def fresh_texts():
    """The texts of sessions opened first thing in a new interpreter."""
    env = dict(os.environ, PYTHONPATH=str(pathlib.Path(davuziri.__file__).resolve().parents[1]))
    code = SCRIPT + "\nprint(json.dumps(texts()))\n"
    done = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, env=env, timeout=120)
    assert done.returncode == 0, done.stderr
    return json.loads(done.stdout)


def draw_unrelated_labels():
    """Work that mints blank nodes before the sessions are opened."""
    shapes = namespace["SHAPES"]
    data = b"".join(b"_:z%d <http://example.org/p> [] .\n" % i for i in range(40))
    _vezuzo._validate_w3c(shapes=shapes, data=data)
    _vezuzo.EvidenceSession(shapes=shapes, data=data).validate()
    s = _vezuzo.RepairSession(shapes=shapes, data=namespace["DATA"])
    for failure in s.witnesses():
        for hole in failure.repair_tree().holes():
            hole.candidates(8)


def test_sessions_give_the_texts_of_a_fresh_process_whatever_ran_before():
    draw_unrelated_labels()
    here = namespace["texts"]()
    # The same again in this process, and as a new interpreter's first work.
    assert namespace["texts"]() == here
    assert fresh_texts() == json.loads(json.dumps(here))


def test_blank_foci_come_in_document_order():
    texts = namespace["texts"]()
    assert texts["repair"]["codes"] == [f"n{i:02d}" for i in range(12)]
    assert texts["evidence"]["foci"] == texts["repair"]["foci"]
    assert texts["evidence"]["pairs"] == texts["evidence"]["foci"]
    # The gate fixes the first focus and leaves the other eleven in order.
    fixed, introduced, remaining = texts["repair"]["gate_foci"]
    assert (fixed, introduced) == (texts["repair"]["foci"][:1], [])
    assert remaining == texts["repair"]["foci"][1:]


def test_fresh_candidates_name_no_node_of_the_session():
    texts = namespace["texts"]()["repair"]
    # Reused nodes come first, then one fresh blank node.
    fresh = [per_hole[-1] for per_tree in texts["candidates"] for per_hole in per_tree]
    assert fresh and all(c.startswith("_:") for c in fresh)
    assert not set(fresh) & set(texts["nodes"])
    # Each call draws a new label, and an advanced session numbers after them.
    assert len(set(fresh)) == len(fresh)
    advanced = [per_hole[-1] for per_hole in texts["advanced_candidates"]]
    assert advanced and not set(advanced) & (set(fresh) | set(texts["nodes"]))


def test_threads_sharing_a_session_draw_distinct_fresh_labels():
    s = _vezuzo.RepairSession(shapes=namespace["SHAPES"], data=namespace["DATA"])
    nodes = set(namespace["codes"](s.current_ntriples()))
    holes = [h for f in s.witnesses() for h in f.repair_tree().holes()] * 8

    def fresh(hole):
        return hole.candidates(64)[-1]

    def witnessed(_):
        return [f.focus for f in s.witnesses()]

    with ThreadPoolExecutor(max_workers=6) as pool:
        drawn = list(pool.map(fresh, holes))
        foci = list(pool.map(witnessed, range(8)))
    assert len(set(drawn)) == len(drawn) and not set(drawn) & nodes
    assert all(f == foci[0] for f in foci)
