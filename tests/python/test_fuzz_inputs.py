"""Seeded fuzzing of what callers hand the module: RDF documents, option
texts, term arguments, N-Triples deltas and evidence JSON, each mutated.
Every call ends in a result or in a ValueError / TypeError with a message:
never a crash, a hang or another exception.

The seed is fixed, so a failure names the target and case that reproduce
it. By hand: VEZUZO_FUZZ_SEED=<n> picks another seed and
VEZUZO_FUZZ_ROUNDS=<n> runs n times as many cases (e.g. 20 for a long run).
"""

import faulthandler
import json
import os
import pathlib
import random
import sys

import pytest

from davuziri import _vezuzo

SEED = int(os.environ.get("VEZUZO_FUZZ_SEED", "20261216"))
ROUNDS = max(1, int(os.environ.get("VEZUZO_FUZZ_ROUNDS", "1")))
# A hung case dumps every thread's stack and ends the run.
HANG_SECONDS = 300

FIXTURES = pathlib.Path(__file__).parent / "fixtures"
SHAPES = (FIXTURES / "repair-shapes.ttl").read_bytes()
DATA = (FIXTURES / "repair-data.ttl").read_bytes()
RICH_SHAPES = (FIXTURES / "findings-shapes.ttl").read_bytes()
RICH_DATA = (FIXTURES / "findings-data.ttl").read_bytes()
EX = "http://example.org/"

# Pieces of the syntaxes the readers take, spliced in whole or repeated, so
# that mutations reach past the first byte the tokenizer refuses.
TOKENS = [
    b"<", b">", b'"', b'"""', b"'", b"\\", b"\\u00", b"\\U0010FFFF", b"\\U00110000", b"_:", b"_:b0",
    b"@prefix ex: <http://example.org/> .", b"@base <rel/> .", b"PREFIX", b":", b"[", b"]", b"(", b")",
    b"{", b"}", b";", b",", b".", b"^^", b"@en", b"@", b" a ", b"#", b"\n", b"\r", b"\x00", b"\xff",
    b"\xc3", b"\xed\xa0\x80", b"99999999999999999999999999", b"-0.0e-999", b"1e99999", b"true",
    b"sh:", b"ex:", b"GRAPH", b"<g>", b"sh:path", b"sh:minCount", b"sh:maxCount", b"sh:pattern",
    b'"("', b"sh:datatype", b"sh:inversePath", b"sh:zeroOrMorePath", b"sh:node", b"sh:not", b"sh:and",
    b"sh:qualifiedValueShape", b"sh:in", b"rdf:nil", b"rdf:first", b"rdf:rest", b"sh:sparql",
    b'sh:select """SELECT $this WHERE { $this ?p ?o }"""', b"sh:targetNode", b"sh:rule",
    b"sh:lessThan", b"sh:closed true", b"xsd:integer", b'"x"^^xsd:integer', b"<http://[::1]>",
]


def mutate(rng, data, most=4):
    out = bytearray(data)
    for _ in range(rng.randint(1, most)):
        op = rng.randrange(7)
        pos = rng.randint(0, len(out))
        if op == 0 and out:
            out[min(pos, len(out) - 1)] = rng.randrange(256)
        elif op == 1:
            out[pos:pos] = rng.choice(TOKENS)
        elif op == 2:
            del out[pos:pos + rng.randint(1, 24)]
        elif op == 3:
            start = rng.randint(0, len(out))
            out[pos:pos] = out[start:start + rng.randint(1, 80)] * rng.randint(1, 3)
        elif op == 4:
            del out[pos:]
        elif op == 5:
            # A burst of one opener: nesting, long runs of one token.
            out[pos:pos] = rng.choice([b"[", b"(", b"[ ex:p ", b"( (", b"{", b"\\"]) * rng.randint(2, 3000)
        else:
            out[pos:pos] = bytes(rng.randrange(256) for _ in range(rng.randint(1, 8)))
    return bytes(out)


def mutate_lines(rng, data):
    """Whole statements dropped, repeated or swapped, then a byte mutation:
    documents that still read, with shapes and data the readers did not
    expect."""
    lines = data.split(b"\n")
    for _ in range(rng.randint(1, 3)):
        i, j = rng.randrange(len(lines)), rng.randrange(len(lines))
        op = rng.randrange(3)
        if op == 0:
            del lines[i]
        elif op == 1:
            lines.insert(i, lines[j])
        else:
            lines[i], lines[j] = lines[j], lines[i]
        if not lines:
            lines = [b""]
    out = b"\n".join(lines)
    return mutate(rng, out, most=1) if rng.randrange(2) else out


def mutate_text(rng, text):
    # Surrogate escapes keep invalid UTF-8 as lone surrogates: the module
    # must refuse those texts, not crash on them.
    return mutate(rng, text.encode()).decode("utf-8", "surrogateescape")


class Fuzz:
    """Runs cases and checks how each ends."""

    def __init__(self, target):
        self.target = target
        self.rng = random.Random(f"{SEED}/{target}")
        self.case = 0
        self.results = 0
        self.errors = 0

    def cases(self, count):
        for self.case in range(count * ROUNDS):
            yield self.case

    def call(self, fn, *args, overflow=False, **kwargs):
        """fn's result, or None when it raised one of the refusals."""
        allowed = (ValueError, TypeError, OverflowError) if overflow else (ValueError, TypeError)
        try:
            result = fn(*args, **kwargs)
        except allowed as error:
            if not str(error):
                pytest.fail(f"{self.where()}: {type(error).__name__} without a message from "
                            f"{fn.__qualname__}{self.shown(args, kwargs)}")
            self.errors += 1
            return None
        except BaseException as error:  # noqa: B036 - any other outcome is the fault looked for
            pytest.fail(f"{self.where()}: {fn.__qualname__} raised {type(error).__name__}: "
                        f"{str(error)[:300]}{self.shown(args, kwargs)}")
        self.results += 1
        return result

    def where(self):
        return f"{self.target} case {self.case} (VEZUZO_FUZZ_SEED={SEED})"

    @staticmethod
    def shown(args, kwargs):
        text = repr((args, kwargs))
        return f"\n  arguments: {text[:600]}{' ...' if len(text) > 600 else ''}"

    def check_both_outcomes(self):
        # A fuzzer whose every case fails at the first byte tests nothing.
        assert self.results > 0 and self.errors > 0, (self.target, self.results, self.errors)


@pytest.fixture(autouse=True)
def hang_guard():
    faulthandler.dump_traceback_later(HANG_SECONDS, exit=True)
    yield
    faulthandler.cancel_dump_traceback_later()


@pytest.fixture(scope="module")
def sessions():
    repair = _vezuzo.RepairSession(shapes=SHAPES, data=DATA)
    evidence = _vezuzo.EvidenceSession(shapes=SHAPES, data=DATA)
    run = evidence.validate()
    return repair, evidence, run


def ntriples_of(shapes, data):
    return _vezuzo.RepairSession(shapes=shapes, data=data).current_ntriples().encode()


def test_documents():
    fuzz = Fuzz("documents")
    nt = ntriples_of(SHAPES, DATA)
    trig = b"@prefix ex: <http://example.org/> .\n{ " + nt + b" }\nex:g { ex:a ex:b ex:c . }\n"
    documents = [("data", DATA, "turtle"), ("data", RICH_DATA, "auto"), ("data", nt, "nt"),
                 ("data", trig, "auto"), ("shapes", SHAPES, "turtle"), ("shapes", RICH_SHAPES, "auto")]
    for case in fuzz.cases(240):
        role, document, fmt = fuzz.rng.choice(documents)
        mutated = mutate_lines(fuzz.rng, document) if case % 3 else mutate(fuzz.rng, document)
        shapes, data = (mutated, RICH_DATA) if role == "shapes" else (RICH_SHAPES if case % 2 else SHAPES, mutated)
        road = case % 6
        if road == 0:
            fuzz.call(_vezuzo._validate_w3c, shapes=shapes, data=data, data_format=fmt if role == "data" else "auto")
        elif road == 1:
            fuzz.call(_vezuzo._validate_algebra, shapes=shapes, data=data, run_infer=case % 4 == 1)
        elif road == 2:
            fuzz.call(_vezuzo._infer, shapes=shapes, data=data)
        elif road == 3:
            session = fuzz.call(_vezuzo.EvidenceSession, shapes=shapes, data=data)
            if session is not None:
                run = fuzz.call(session.validate)
                if run is not None:
                    fuzz.call(run.to_compact_json)
        elif road == 4:
            session = fuzz.call(_vezuzo.RepairSession, shapes=shapes, data=data)
            if session is not None:
                for failure in (fuzz.call(session.witnesses) or [])[:2]:
                    fuzz.call(failure.repair_tree)
        else:
            validator = fuzz.call(_vezuzo.PreparedValidator, shapes=shapes)
            if validator is not None:
                fuzz.call(validator.validate_w3c, data=data)
                fuzz.call(validator.witnesses, data=data)
    fuzz.check_both_outcomes()


OPTION_VALUES = ["", "\x00", "union\x00", "UNION", "violation ", "x" * 5000, "\ud800", "d\u00e9j\u00e0",
                 "auto", "turtle", "nt", "info", "warning", "violation", "ignore", "error", "union", "data",
                 "union_all", 0, -1, 2 ** 70, 1.5, None, True, b"union", ["union"], object()]


def option_value(fuzz, valid):
    pick = fuzz.rng.randrange(3)
    if pick == 0:
        return mutate_text(fuzz.rng, valid)
    if pick == 1:
        return fuzz.rng.choice(OPTION_VALUES)
    return valid


def test_option_texts():
    fuzz = Fuzz("options")
    valid = {"graph_mode": "union", "minimum_severity": "info", "on_unsupported": "ignore",
             "data_format": "auto", "shapes_format": "turtle", "base": "http://example.org/base/",
             "entry_shape_names": [f"{EX}PersonShape"], "sort_results": True, "run_infer": True}
    names = list(valid)
    for case in fuzz.cases(400):
        kwargs = {}
        for name in fuzz.rng.sample(names, fuzz.rng.randint(1, 3)):
            if name == "entry_shape_names":
                kwargs[name] = fuzz.rng.choice([
                    [option_value(fuzz, f"{EX}PersonShape")], option_value(fuzz, f"{EX}PersonShape"),
                    [f"{EX}PersonShape", None], (f"{EX}TeamShape",), {f"{EX}TeamShape"}, []])
            elif name in ("sort_results", "run_infer"):
                kwargs[name] = fuzz.rng.choice([True, False, 0, 1, None, "yes", 2.0])
            else:
                kwargs[name] = option_value(fuzz, valid[name])
        call = _vezuzo._validate_w3c if case % 2 else _vezuzo._validate_algebra
        fuzz.call(call, shapes=SHAPES, data=DATA, **kwargs)
        if case % 5 == 0:
            session_kwargs = {k: v for k, v in kwargs.items() if k in ("graph_mode", "run_infer", "base")}
            session = fuzz.call(_vezuzo.EvidenceSession, shapes=SHAPES, data=DATA, **session_kwargs)
            if session is not None:
                fuzz.call(session.validate, entry_shape_names=kwargs.get("entry_shape_names"),
                          minimum_severity=kwargs.get("minimum_severity", "info"))
    fuzz.check_both_outcomes()


TERMS = [f"<{EX}bob>", f"<{EX}alice>", '"Bob"', '"1"^^<http://www.w3.org/2001/XMLSchema#integer>', "_:b0",
         '"x"@en', f"{EX}PersonShape", f"<{EX}PersonShape>", "ex:name", f"<{EX}name>/<{EX}knows>*",
         f"^<{EX}name>|(<{EX}a>?)+"]


def term_text(fuzz):
    value = fuzz.rng.choice(TERMS)
    return value if fuzz.rng.randrange(4) == 0 else mutate_text(fuzz.rng, value)


def test_term_arguments(sessions):
    repair, evidence, run = sessions
    fuzz = Fuzz("terms")
    failure = repair.witnesses()[0]
    tree = failure.repair_tree()
    holes = tree.holes()
    shape_ids = [failure.source_constraints()[0], 0, 1, 2 ** 31, 2 ** 32 - 1]
    for case in fuzz.cases(300):
        text = term_text(fuzz)
        road = case % 9
        if road == 0:
            fuzz.call(repair.repair_node_against, text, fuzz.rng.choice(shape_ids))
        elif road == 1:
            fuzz.call(repair.witnesses_for, text)
        elif road == 2:
            fuzz.call(repair.satisfactions_for, text)
        elif road == 3:
            fuzz.call(run.failure_for, text)
            fuzz.call(run.results_for, text)
        elif road == 4:
            fuzz.call(run.failures_for_shape, text)
            fuzz.call(run.satisfactions_for_shape, text)
        elif road == 5:
            fuzz.call(failure.values_for_path, text)
        elif road == 6:
            plan = _vezuzo.RepairPlan()
            fuzz.call(plan.bind, fuzz.rng.choice([h.id for h in holes] + [0, 999]), text)
            fuzz.call(tree.instantiate, plan)
        elif road == 7:
            fuzz.call(holes[0].candidates, fuzz.rng.choice([0, 1, 64, 10 ** 6, -1, 2 ** 64]), overflow=True)
            fuzz.call(repair.describe_shape_pretty, fuzz.rng.choice(shape_ids), width=fuzz.rng.randrange(0, 200))
        else:
            fuzz.call(run.satisfaction_for, text)
            fuzz.call(evidence.find_failures, entry_shape_names=[text])
    fuzz.check_both_outcomes()


def test_ntriples_deltas(sessions):
    repair, evidence, _ = sessions
    fuzz = Fuzz("deltas")
    lines = [f'<{EX}bob> <{EX}name> "Bob" .', f"<{EX}alice> <{EX}knows> <{EX}bob> .",
             f'_:n <{EX}name> "N"@en .', f"<{EX}bob> <http://www.w3.org/1999/02/22-rdf-syntax-ns#type> <{EX}Person> ."]
    current = repair.current_ntriples().splitlines()
    for case in fuzz.cases(200):
        add = "\n".join(fuzz.rng.sample(lines, 2))
        delete = "\n".join(fuzz.rng.sample(current, min(2, len(current))))
        if fuzz.rng.randrange(2):
            add = mutate_text(fuzz.rng, add)
        else:
            delete = mutate_text(fuzz.rng, delete)
        delta = fuzz.call(_vezuzo.RepairDelta.from_ntriples, add=add, delete=delete)
        if delta is None:
            continue
        fuzz.call(repair.gate, delta)
        fuzz.call(repair.apply_ntriples, delta)
        if case % 4 == 0:
            advanced = fuzz.call(repair.advance, delta)
            if advanced is not None:
                fuzz.call(advanced.witnesses)
        if case % 4 == 1:
            fuzz.call(evidence.revalidate, delta, infer=bool(case % 8 == 1))
    fuzz.check_both_outcomes()


def mutate_json_value(rng, value, depth=0):
    """The value with one node replaced somewhere inside (never the whole)."""
    if isinstance(value, dict) and value and (depth < 2 or rng.randrange(4)):
        key = rng.choice(list(value))
        if rng.randrange(8) == 0:
            return {k: v for k, v in value.items() if k != key}
        return {**value, key: mutate_json_value(rng, value[key], depth + 1)}
    if isinstance(value, list) and value and (depth < 2 or rng.randrange(4)):
        i = rng.randrange(len(value))
        if rng.randrange(8) == 0:
            return value[:i] + value[i + 1:]
        return value[:i] + [mutate_json_value(rng, value[i], depth + 1)] + value[i + 1:]
    return rng.choice([None, True, -1, 0, 1, 2 ** 31, 2 ** 64, -(2 ** 63) - 1, 1.5, float("1e308"), "", "x",
                       "_:b0", "\u0000", [], {}, [value, value], {"id": value}, "0" * 1000,
                       json.loads("[" * 3000 + "]" * 3000)])


def test_evidence_json(sessions):
    _, _, run = sessions
    fuzz = Fuzz("evidence-json")
    compact = run.to_compact_json()
    bare = run.to_compact_json(include_catalog=False)
    full = run.to_json()
    catalog = json.dumps(json.loads(full)["constraints"])
    assert json.loads(_vezuzo.expand_evidence_json(compact)) == json.loads(full)
    sys.setrecursionlimit(max(sys.getrecursionlimit(), 10000))  # json.dumps of the deep values
    for case in fuzz.cases(300):
        road = case % 5
        if road == 0:
            fuzz.call(_vezuzo.expand_evidence_json, mutate_text(fuzz.rng, compact))
        elif road == 1:
            text = json.dumps(mutate_json_value(fuzz.rng, json.loads(compact)))
            fuzz.call(_vezuzo.expand_evidence_json, text)
        elif road == 2:
            # The catalog is the full run's "constraints": mutate it, or the body.
            if case % 2:
                fuzz.call(_vezuzo.expand_evidence_json, bare,
                          catalog=json.dumps(mutate_json_value(fuzz.rng, json.loads(catalog))))
            else:
                fuzz.call(_vezuzo.expand_evidence_json,
                          json.dumps(mutate_json_value(fuzz.rng, json.loads(bare))), catalog=catalog)
        elif road == 3:
            # The full form where the compact one belongs, mutated.
            fuzz.call(_vezuzo.expand_evidence_json, json.dumps(mutate_json_value(fuzz.rng, json.loads(full))))
        else:
            fuzz.call(_vezuzo.expand_evidence_json, mutate_text(fuzz.rng, bare), catalog=mutate_text(fuzz.rng, catalog))
    fuzz.check_both_outcomes()
