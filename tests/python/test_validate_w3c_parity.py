"""On the W3C SHACL suites, davuziri.validate with the module's defaults
(graph_mode="union", rules run) gives what _validate_w3c gives: the same
conformance, an isomorphic report and the same summary, or the same error.
With its own defaults it agrees with _validate_w3c in data mode without rules."""

import pathlib
import re

import pytest
import rdflib
from rdflib.collection import Collection
from rdflib.compare import isomorphic

import davuziri
import test_w3c_suite as suite
from test_validate_api import same_text
from davuziri import _vezuzo


def entries(name):
    path = suite.suite_root() / name
    manifest = rdflib.Graph().parse(path, format="turtle", publicID=path.as_uri())
    for lst in manifest.objects(rdflib.URIRef(path.as_uri()), suite.MF.entries):
        for entry in Collection(manifest, lst):
            action = manifest.value(entry, suite.MF.action)
            data = manifest.value(action, suite.SHT.dataGraph)
            shapes = manifest.value(action, suite.SHT.shapesGraph)
            yield str(entry), pathlib.Path(str(data)[len("file://"):]), pathlib.Path(str(shapes)[len("file://"):])


def blotted(graph):
    """The graph with blank-node labels inside messages blotted out: they count up across calls."""
    out = rdflib.Graph()
    for s, p, o in graph:
        if isinstance(o, rdflib.Literal) and "_:" in o:
            o = rdflib.Literal(re.sub(r"_:\w+", "_:b", str(o)), lang=o.language, datatype=o.datatype)
        out.add((s, p, o))
    return out


def as_written(turtle):
    """The module's Turtle report, its literals as written, as the layer's graph keeps them."""
    rdflib.NORMALIZE_LITERALS = False
    try:
        return rdflib.Graph().parse(data=turtle, format="turtle")
    finally:
        rdflib.NORMALIZE_LITERALS = True


def outcome(call):
    try:
        return call()
    except ValueError as error:
        return error


def differences(data, shapes, layer_options, module_options):
    expected = outcome(lambda: _vezuzo._validate_w3c(data_path=str(data), shapes_path=str(shapes),
                                                     **module_options))
    got = outcome(lambda: davuziri.validate(data, shapes, **layer_options))
    if isinstance(expected, ValueError) or isinstance(got, ValueError):
        if not (isinstance(expected, ValueError) and isinstance(got, ValueError)):
            return f"one call failed: module {expected!r}, layer {got!r}"
        blot = lambda error: re.sub(r"_:\w+", "_:b", str(error))  # noqa: E731
        return "" if blot(expected) in blot(got) else f"errors differ: {expected} / {got}"
    conforms, graph, text = got
    if conforms != expected.conforms:
        return "conformance differs"
    if not same_text(text, expected.results_text):
        return "summary differs"
    if not isomorphic(blotted(graph), blotted(as_written(expected.report_turtle))):
        return "report differs"
    return ""


@pytest.mark.parametrize("name", suite.manifest_files())
def test_the_layer_agrees_with_the_module_on_the_suite(name):
    failures = []
    for entry, data, shapes in entries(name):
        if not data.is_file() or not shapes.is_file():
            continue
        for layer, module in (({"graph_mode": "union", "advanced": True}, {}),
                              ({}, {"graph_mode": "data", "run_infer": False})):
            why = differences(data, shapes, layer, module)
            if why:
                failures.append(f"{entry} {layer}: {why}")
    assert not failures, failures[:3]


# ---- value comparisons: every road, one table ----
#
# Each row is one focus node with its own shape: (constraint on ex:v, the
# focus node's triples in Turtle, whether it conforms). An ill-typed literal
# has no value, so no comparison with it holds, as a value or as a bound;
# booleans order false before true; a float is its single-precision value.
VALUE_CASES = [
    # ill-typed values
    ("sh:minInclusive 0", 'ex:v "1.5"^^xsd:integer', False),
    ("sh:minInclusive 0", 'ex:v "1e3"^^xsd:integer', False),
    ("sh:maxInclusive 1000", 'ex:v "300"^^xsd:byte', False),
    ("sh:minExclusive -1", 'ex:v "0"^^xsd:positiveInteger', False),
    ("sh:maxExclusive 5", 'ex:v "1e0"^^xsd:decimal', False),
    ("sh:minInclusive 0 ; sh:maxInclusive 1000", 'ex:v "127"^^xsd:byte', True),
    ("sh:lessThan ex:w", 'ex:v "1.5"^^xsd:integer ; ex:w 5', False),
    ("sh:lessThanOrEquals ex:w", 'ex:v 1 ; ex:w "1e3"^^xsd:integer', False),
    # ill-typed bounds, alone and beside a bound they would merge with
    ("sh:maxInclusive \"1.5\"^^xsd:integer", "ex:v 1", False),
    ("sh:minInclusive 0 ; sh:minExclusive \"1e3\"^^xsd:integer", "ex:v 5000", False),
    ("sh:minInclusive \"300\"^^xsd:byte ; sh:maxInclusive 1000", "ex:v 500", False),
    ("sh:datatype xsd:integer ; sh:maxExclusive \"1e0\"^^xsd:decimal", "ex:v 0", False),
    # booleans
    ("sh:minExclusive false", "ex:v true", True),
    ("sh:minExclusive false", "ex:v false", False),
    ("sh:maxInclusive false", "ex:v true", False),
    ("sh:minInclusive 0", "ex:v true", False),
    ("sh:lessThan ex:w", "ex:v false ; ex:w true", True),
    ("sh:lessThan ex:w", "ex:v true ; ex:w false", False),
    ("sh:lessThanOrEquals ex:w", 'ex:v true ; ex:w "1"^^xsd:boolean', True),
    # floats
    ("sh:minInclusive \"0.1\"^^xsd:float", 'ex:v "0.1"^^xsd:double', False),
    ("sh:maxInclusive \"0.1\"^^xsd:float", 'ex:v "0.1"^^xsd:double', True),
    ("sh:lessThan ex:w", 'ex:v "0.1"^^xsd:double ; ex:w "0.1"^^xsd:float', True),
    # 16777217 equals the float 16777216, yet the double between them passes both ends
    ("sh:minExclusive \"16777216\"^^xsd:float ; sh:maxInclusive 16777217", 'ex:v "16777216.5"^^xsd:double',
     True),
    # distinct decimal bounds that one float cannot tell apart: neither merged nor found empty
    ("sh:minInclusive 16777217 ; sh:minExclusive 16777216.5", 'ex:v "16777216"^^xsd:float', False),
    ("sh:minInclusive 16777217 ; sh:maxInclusive 16777216.5", 'ex:v "16777216"^^xsd:float', True),
    ("sh:minExclusive 0.1 ; sh:minInclusive 0.1000000000000000001", 'ex:v "0.1"^^xsd:double', False),
    # 16777217 is above 16777216.5, yet the float 16777216 meets it and not the double
    ("sh:minInclusive 16777217 ; sh:minExclusive \"16777216.5\"^^xsd:double", 'ex:v "16777216"^^xsd:float',
     False),
]

VALUE_PREFIXES = "@prefix sh: <http://www.w3.org/ns/shacl#> .\n" \
                 "@prefix xsd: <http://www.w3.org/2001/XMLSchema#> .\n" \
                 "@prefix ex: <http://example.org/> .\n"


def value_documents():
    shapes = VALUE_PREFIXES + "".join(
        f"ex:S{i} a sh:NodeShape ; sh:targetNode ex:n{i} ; sh:property [ sh:path ex:v ; {constraint} ] .\n"
        for i, (constraint, _, _) in enumerate(VALUE_CASES))
    data = VALUE_PREFIXES + "".join(f"ex:n{i} {triples} .\n" for i, (_, triples, _) in enumerate(VALUE_CASES))
    return shapes.encode(), data.encode()


def report_foci(turtle):
    graph = rdflib.Graph().parse(data=turtle, format="turtle")
    return {str(f) for f in graph.objects(None, rdflib.URIRef("http://www.w3.org/ns/shacl#focusNode"))}


def evidence_foci(shapes, data):
    run = _vezuzo.EvidenceSession(shapes=shapes, data=data).validate()
    foci = set()
    for statement in run.statements:
        for evaluation in statement.selected_foci:
            if evaluation.failure is not None:
                foci.add(evaluation.focus.strip("<>"))
                # The explanation names an offending value for every failure.
                assert evaluation.failure.offending_values(), evaluation.failure.explain()
    return foci


def gated_foci(shapes, data):
    # Judged by the repair gate: a delta that brings in every value.
    base = VALUE_PREFIXES.encode()
    added = _vezuzo.RepairSession(shapes=shapes, data=data).current_ntriples()
    outcome = _vezuzo.RepairSession(shapes=shapes, data=base).gate(
        _vezuzo.RepairDelta.from_ntriples(add=added))
    return {v.focus_node.strip("<>") for v in outcome.introduced}


VALUE_ROADS = {
    "_validate_w3c": lambda shapes, data, tmp: report_foci(
        _vezuzo._validate_w3c(shapes=shapes, data=data).report_turtle),
    "davuziri.validate": lambda shapes, data, tmp: {
        str(f) for f in davuziri.validate(tmp[1], tmp[0])[1].objects(
            None, rdflib.URIRef("http://www.w3.org/ns/shacl#focusNode"))},
    "_validate_algebra": lambda shapes, data, tmp: {
        v.focus_node.strip("<>") for v in _vezuzo._validate_algebra(shapes=shapes, data=data).violations},
    "PreparedValidator.validate_w3c": lambda shapes, data, tmp: report_foci(
        _vezuzo.PreparedValidator(shapes=shapes).validate_w3c(data=data).report_turtle),
    "PreparedValidator.validate_algebra": lambda shapes, data, tmp: {
        v.focus_node.strip("<>") for v in _vezuzo.PreparedValidator(shapes=shapes).validate_algebra(
            data=data).violations},
    "EvidenceSession.validate": lambda shapes, data, tmp: evidence_foci(shapes, data),
    "EvidenceSession.find_failures": lambda shapes, data, tmp: {
        p.focus.strip("<>") for p in _vezuzo.EvidenceSession(shapes=shapes, data=data).find_failures()[1]},
    "RepairSession.witnesses": lambda shapes, data, tmp: {
        f.focus.strip("<>") for f in _vezuzo.RepairSession(shapes=shapes, data=data).witnesses()},
    "RepairSession.gate": lambda shapes, data, tmp: gated_foci(shapes, data),
}


@pytest.mark.parametrize("road", VALUE_ROADS)
def test_every_road_compares_values_alike(road, tmp_path):
    shapes, data = value_documents()
    (tmp_path / "shapes.ttl").write_bytes(shapes)
    (tmp_path / "data.ttl").write_bytes(data)
    got = VALUE_ROADS[road](shapes, data, (tmp_path / "shapes.ttl", tmp_path / "data.ttl"))
    wrong = [(case[0], case[1], "conforms" if case[2] else "fails")
             for i, case in enumerate(VALUE_CASES) if (f"http://example.org/n{i}" in got) == case[2]]
    assert not wrong, wrong
