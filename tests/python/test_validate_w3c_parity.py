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
    if not isomorphic(blotted(graph), blotted(rdflib.Graph().parse(data=expected.report_turtle, format="turtle"))):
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
