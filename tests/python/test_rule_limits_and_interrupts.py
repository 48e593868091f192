"""Bounded and interruptible calls: rules that never reach a fixed point stop
at a limit the caller can set, rules that mint fresh values reach one, and
Ctrl-C ends every long call soon with the interpreter still usable."""

import os
import pathlib
import signal
import subprocess
import sys
import textwrap
import time

import pytest

import davuziri
from davuziri import _vezuzo

PREFIXES = b"@prefix sh: <http://www.w3.org/ns/shacl#> .\n@prefix ex: <http://example.org/> .\n"
POINTS = PREFIXES + b"ex:a a ex:Point . ex:b a ex:Point .\n"

# Under the sanitizers every pass runs many times slower: wall-clock bounds
# say nothing there, and waiting for whole calls costs minutes.
SANITIZED = os.environ.get("VEZUZO_SANITIZED") == "1"


def rule_shapes(construct):
    return PREFIXES + b'ex:S a sh:NodeShape ; sh:targetClass ex:Point ; sh:rule [ a sh:SPARQLRule ; sh:construct """' + \
        construct.encode() + b'""" ] .\n'


# Brick's pattern: a skolem IRI minted on every run of the rule.
SKOLEM = rule_shapes('CONSTRUCT { $this <http://example.org/id> ?id } WHERE { '
                     'BIND(IRI(CONCAT("urn:skolem:", STRUUID())) AS ?id) }')
# Every pass mints a value for each node the path reaches, and reaches them.
DOUBLING = rule_shapes('CONSTRUCT { $this <http://example.org/p> ?n } WHERE { $this <http://example.org/p>* ?x . '
                       'BIND(IRI(CONCAT("urn:uuid:", STRUUID())) AS ?n) }')


def test_rules_that_mint_fresh_values_reach_a_fixed_point():
    first = _vezuzo._infer(data=POINTS, shapes=SKOLEM)
    assert first.inferred_count == 2
    again = _vezuzo._infer(data=POINTS, shapes=SKOLEM)
    assert again.inferred_ntriples == first.inferred_ntriples  # a function of the rule and the solution
    # Validation runs the rules first by default.
    assert _vezuzo._validate_w3c(data=POINTS, shapes=SKOLEM).conforms


@pytest.mark.skipif(SANITIZED, reason="a wall-clock bound, and a thousand passes, under the sanitizers")
def test_the_doubling_rule_ends_with_the_default_limits():
    started = time.monotonic()
    with pytest.raises(ValueError, match=r"^rule inference stopped: .* max_inference_passes = 1000 passes$"):
        _vezuzo._infer(data=POINTS, shapes=DOUBLING)
    # Not a performance figure: without limits this call never returned.
    assert time.monotonic() - started < 120


@pytest.mark.parametrize(
    "limits, message",
    [
        (dict(max_inference_passes=7), "no fixed point within the limit max_inference_passes = 7 passes"),
        (dict(max_inferred_triples=5), "more inferred triples than the limit max_inferred_triples = 5"),
        (dict(inference_time_limit=0.3, max_inference_passes=10**12),
         "no fixed point within the limit inference_time_limit = 0.3 s"),
    ],
)
def test_each_limit_is_settable_and_named_when_met(limits, message):
    with pytest.raises(ValueError) as raised:
        _vezuzo._infer(data=POINTS, shapes=DOUBLING, **limits)
    assert str(raised.value) == "rule inference stopped: " + message


LIMITED_ROADS = {
    "_validate_w3c": lambda **k: _vezuzo._validate_w3c(data=POINTS, shapes=DOUBLING, **k),
    "_validate_algebra": lambda **k: _vezuzo._validate_algebra(data=POINTS, shapes=DOUBLING, **k),
    "PreparedValidator.validate_w3c": lambda **k: _vezuzo.PreparedValidator(shapes=DOUBLING).validate_w3c(
        data=POINTS, **k),
    "PreparedValidator.validate_algebra": lambda **k: _vezuzo.PreparedValidator(shapes=DOUBLING).validate_algebra(
        data=POINTS, **k),
    "PreparedValidator.witnesses": lambda **k: _vezuzo.PreparedValidator(shapes=DOUBLING).witnesses(
        data=POINTS, **k),
    "EvidenceSession": lambda **k: _vezuzo.EvidenceSession(shapes=DOUBLING, data=POINTS, **k),
    "RepairSession": lambda **k: _vezuzo.RepairSession(shapes=DOUBLING, data=POINTS, **k),
}


@pytest.mark.parametrize("road", sorted(LIMITED_ROADS))
def test_every_road_that_runs_rules_takes_the_limits(road):
    with pytest.raises(ValueError, match="max_inference_passes = 4 passes$"):
        LIMITED_ROADS[road](max_inference_passes=4)


@pytest.mark.parametrize(
    "limits, error, message",
    [
        (dict(max_inference_passes=0), ValueError, "max_inference_passes must be at least 1, not 0"),
        (dict(max_inferred_triples=-1), OverflowError, None),
        (dict(max_inference_passes="10"), TypeError, None),
        (dict(inference_time_limit=0), ValueError,
         "inference_time_limit must be a number of seconds above 0 and at most 1e9, not 0"),
        (dict(inference_time_limit=float("nan")), ValueError,
         "inference_time_limit must be a number of seconds above 0 and at most 1e9, not nan"),
        (dict(inference_time_limit="1"), TypeError, None),
        (dict(inference_time_limit=True), TypeError, None),
    ],
)
def test_limits_out_of_range_are_refused(limits, error, message):
    with pytest.raises(error) as raised:
        _vezuzo._infer(data=POINTS, shapes=SKOLEM, **limits)
    if message:
        assert str(raised.value) == message
    name = next(iter(limits))
    assert name in str(raised.value) + " ".join(getattr(raised.value, "__notes__", []))


# ---- the limits from davuziri.validate and the command line

# A flag carried one link a pass along a chain: the rules reach their fixed
# point after as many passes as the chain has links.
RELAY = PREFIXES + (b"ex:Relay a sh:NodeShape ; sh:targetSubjectsOf ex:flagged ; sh:rule [ a sh:TripleRule ; "
                    b"sh:subject [ sh:path ex:next ] ; sh:predicate ex:flagged ; sh:object true ] .\n")


def chain_triples(links):
    return b"ex:n0 ex:flagged true .\n" + b"".join(b"ex:n%d ex:next ex:n%d .\n" % (i, i + 1) for i in range(links))


def chain(links):
    return PREFIXES + chain_triples(links)


# Two named graphs: each is run on its own, under rules compiled once.
TWO_CHAINS = PREFIXES + b"ex:g1 { %s }\nex:g2 { %s }\n" % (chain_triples(10), chain_triples(4))
# The rules in the default graph, a chain in a named graph: the dataset's own rules.
RULES_AND_CHAIN = RELAY + b"ex:g { %s }\n" % chain_triples(10)


def _infer_graph(*args, **kwargs):
    from davuziri._rules import infer_graph

    return infer_graph(*args, **kwargs)


FACE_ROADS = {
    "validate": lambda **k: davuziri.validate(chain(10), RELAY, advanced=True, **k)[0],
    "validate, a dataset's graphs": lambda **k: davuziri.validate(TWO_CHAINS, RELAY, advanced=True,
                                                                  data_graph_format="trig", **k)[0],
    "rules": lambda **k: len(_infer_graph(chain(10), RELAY, **k)),
    "rules, a dataset's own rules": lambda **k: len(_infer_graph(RULES_AND_CHAIN, data_graph_format="trig", **k)),
}


@pytest.mark.parametrize("road", sorted(FACE_ROADS))
@pytest.mark.parametrize("limits, message", [
    (dict(max_inference_passes=3), "max_inference_passes = 3 passes"),
    (dict(max_inferred_triples=2), "max_inferred_triples = 2"),
])
def test_validate_and_the_rules_alone_take_the_limits(road, limits, message):
    assert FACE_ROADS[road]()
    with pytest.raises(ValueError) as raised:
        FACE_ROADS[road](**limits)
    assert str(raised.value).startswith("rule inference stopped: ") and message in str(raised.value)


@pytest.mark.parametrize("limits, error, message", [
    (dict(max_inference_passes=0), ValueError, "max_inference_passes must be at least 1, not 0"),
    (dict(max_inferred_triples="5"), TypeError,
     "argument 'max_inferred_triples': 'str' object is not an instance of 'int'"),
    (dict(inference_time_limit=-2.5), ValueError,
     "inference_time_limit must be a number of seconds above 0 and at most 1e9, not -2.5"),
])
@pytest.mark.parametrize("road", ["validate", "rules"])
def test_validate_and_the_rules_alone_refuse_limits_as_the_module_does(road, limits, error, message):
    with pytest.raises(error) as raised:
        FACE_ROADS[road](**limits)
    assert str(raised.value) == message


@pytest.mark.skipif(SANITIZED, reason="over two thousand passes, many times slower under the sanitizers")
def test_rules_past_a_thousand_passes_run_when_the_limit_allows_them():
    data = chain(1100)
    with pytest.raises(ValueError, match="max_inference_passes = 1000 passes$"):
        davuziri.validate(data, RELAY, advanced=True)
    assert davuziri.validate(data, RELAY, advanced=True, max_inference_passes=1200)[0]


@pytest.mark.parametrize("mode", [["-a"], ["--rules"]])
@pytest.mark.parametrize("options, status, said", [
    ([], 0, ""),
    (["--max-inference-passes", "3"], 2, "max_inference_passes = 3 passes"),
    (["--max-inferred-triples", "2"], 2, "max_inferred_triples = 2"),
    (["--max-inference-passes", "20", "--max-inferred-triples", "20", "--inference-time-limit", "60"], 0, ""),
    (["--max-inference-passes", "0"], 2, "max_inference_passes must be at least 1, not 0"),
    (["--max-inferred-triples", "-1"], 2, "argument 'max_inferred_triples': out of range"),
    (["--inference-time-limit", "0"], 2, "inference_time_limit must be a number of seconds above 0"),
    (["--inference-time-limit", "soon"], 2, "argument --inference-time-limit: invalid float value: 'soon'"),
])
def test_the_command_line_takes_the_limits(tmp_path, mode, options, status, said):
    from test_cli import run

    data, rules = tmp_path / "chain.ttl", tmp_path / "rules.ttl"
    data.write_bytes(chain(10))
    rules.write_bytes(RELAY)
    ran = run(data, "-s", rules, *mode, *options)
    assert ran.returncode == status, ran.stderr
    err = ran.stderr.decode()
    if status:
        assert said in err and err.startswith("davuziri: error: ") and err.count("\n") == 1, err


# ---- Ctrl-C

# A child process builds a graph big enough that each road takes seconds,
# says when it starts the call, and reports when the KeyboardInterrupt came.
CHILD = textwrap.dedent('''
    import signal, sys, threading, time
    # A suite started in the background from a shell (`&`) hands its children
    # SIGINT ignored, and Python leaves it so: the child hears it itself.
    signal.signal(signal.SIGINT, signal.default_int_handler)
    sys.path.insert(0, sys.argv[1])
    from davuziri import _vezuzo as v
    road, data_path = sys.argv[2], sys.argv[3]
    EX = "http://example.org/"
    SHAPES = b"""@prefix sh: <http://www.w3.org/ns/shacl#> .
    @prefix ex: <http://example.org/> .
    ex:PersonShape a sh:NodeShape ; sh:targetClass ex:Person ;
      sh:property [ sh:path ex:name ; sh:minCount 1 ; sh:pattern "^N[0-9]+$" ] ;
      sh:property [ sh:path ex:knows ; sh:class ex:Person ] ;
      sh:sparql [ sh:select "SELECT $this WHERE { $this ex:knows ?x . ?x ex:knows ?y . FILTER(?y = $this) }" ;
        sh:prefixes ex:Declared ] .
    ex:Declared sh:declare [ sh:prefix "ex" ; sh:namespace "http://example.org/"^^<http://www.w3.org/2001/XMLSchema#anyURI> ] .
    """
    RULES = b"""@prefix sh: <http://www.w3.org/ns/shacl#> .
    @prefix ex: <http://example.org/> .
    ex:S a sh:NodeShape ; sh:targetClass ex:Point ; sh:rule [ a sh:SPARQLRule ; sh:construct
      "CONSTRUCT { $this ex:p ?n } WHERE { $this ex:p* ?x . BIND(IRI(CONCAT('urn:uuid:', STRUUID())) AS ?n) }" ;
      sh:prefixes ex:Declared ] .
    ex:Declared sh:declare [ sh:prefix "ex" ; sh:namespace "http://example.org/"^^<http://www.w3.org/2001/XMLSchema#anyURI> ] .
    """
    SMALL = b'<http://example.org/a> a <http://example.org/Person> ; <http://example.org/name> "N1" .'
    big = dict(data_path=data_path, data_format="nt", shapes=SHAPES)
    calls = {
        "load": lambda: v._infer(data_path=data_path, data_format="nt", shapes=b""),
        "w3c": lambda: v._validate_w3c(**big),
        "algebra": lambda: v._validate_algebra(**big),
        "rules": lambda: v._infer(data=b"<urn:a> a <http://example.org/Point> .", shapes=RULES,
                                   max_inference_passes=10**12, max_inferred_triples=10**12),
        "evidence": lambda: v.EvidenceSession(**big).validate(),
        "repair": lambda: v.RepairSession(**big).witnesses(),
        # The run is made before the call: only its JSON is timed.
        "evidence_json": lambda: run.to_json(),
        "evidence_dict": lambda: run.to_dict(),
        "evidence_compact_json": lambda: run.to_compact_json(),
        "evidence_compact_dict": lambda: run.to_compact_dict(),
        "threads": lambda: v._validate_w3c(**big),
    }
    workers, outcomes = [], []
    if road.startswith("evidence_"):
        run = v.EvidenceSession(**big).validate()
    if road == "threads":
        validator = v.PreparedValidator(shapes=SHAPES)
        def work():
            for _ in range(1):
                outcomes.append(len(validator.validate_w3c(data_path=data_path, data_format="nt").results_text))
        workers = [threading.Thread(target=work) for _ in range(2)]
        for w in workers: w.start()
        time.sleep(0.2)
    print("start", flush=True)
    started = time.monotonic()
    try:
        calls[road]()
        print("finished", time.monotonic() - started, flush=True)
    except KeyboardInterrupt:
        print("interrupted", time.monotonic(), flush=True)
    for w in workers: w.join()
    if workers:
        print("workers", len(outcomes), len(set(outcomes)), flush=True)
    # The interpreter and the module still work.
    print("after", v._validate_w3c(data=SMALL, shapes=SHAPES).conforms, flush=True)
''')


@pytest.fixture(scope="module")
def people_graph(tmp_path_factory):
    # 180,000 people, each knowing two others: 720,000 triples.
    path = tmp_path_factory.mktemp("interrupts") / "people.nt"
    n = 180_000
    with open(path, "w") as out:
        for i in range(n):
            p = f"<http://example.org/p{i}>"
            out.write(f"{p} <http://www.w3.org/1999/02/22-rdf-syntax-ns#type> <http://example.org/Person> .\n"
                      f'{p} <http://example.org/name> "N{i}" .\n'
                      f"{p} <http://example.org/knows> <http://example.org/p{(i * 7 + 1) % n}> .\n"
                      f"{p} <http://example.org/knows> <http://example.org/p{(i * 13 + 5) % n}> .\n")
    return path


def build_dir():
    return str(pathlib.Path(_vezuzo.__file__).resolve().parent.parent)


@pytest.mark.parametrize("road, delay", [
    ("load", 0.15), ("w3c", 0.5), ("algebra", 0.5), ("rules", 0.5), ("evidence", 0.5), ("repair", 0.5),
    ("evidence_json", 0.3), ("evidence_dict", 0.3), ("evidence_compact_json", 0.3),
    ("evidence_compact_dict", 0.3), ("threads", 0.5),
])
def test_ctrl_c_ends_a_long_call_soon_and_leaves_the_module_usable(road, delay, people_graph, tmp_path):
    if SANITIZED and road == "threads":
        pytest.skip("the other threads' whole calls take minutes under the sanitizers")
    if SANITIZED and road.startswith("evidence_"):
        pytest.skip("the whole evidence run made before the timed call takes minutes under the sanitizers")
    script = tmp_path / "child.py"
    script.write_text(CHILD)
    child = subprocess.Popen([sys.executable, str(script), build_dir(), road, str(people_graph)],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        assert child.stdout.readline().strip() == "start"
        time.sleep(delay)
        sent = time.monotonic()
        child.send_signal(signal.SIGINT)
        out, err = child.communicate(timeout=120)
    finally:
        if child.poll() is None:
            child.kill()
    lines = out.split("\n")
    assert child.returncode == 0, err
    assert lines[0].startswith("interrupted"), (out, err)
    # Generous for a loaded machine; before, the interrupt came only when the
    # whole call was done, seconds later.
    assert float(lines[0].split()[1]) - sent < 1.5
    if road == "threads":
        assert lines[1] == "workers 2 1", "other threads' calls are not interrupted"
    assert lines[-2] == "after True"
