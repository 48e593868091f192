"""A shape that gives a parameter several values (sh:node ex:S1, ex:S2) makes
one constraint per value: each road's message names the value that failed,
never merely the first one given."""

import functools

import pytest
import rdflib

import davuziri
from davuziri import _vezuzo

SH = rdflib.Namespace("http://www.w3.org/ns/shacl#")
SHAPES = b"""
@prefix sh: <http://www.w3.org/ns/shacl#> . @prefix ex: <http://ex/> .
@prefix xsd: <http://www.w3.org/2001/XMLSchema#> .
ex:S1 a sh:NodeShape ; sh:class ex:C1 .
ex:S2 a sh:NodeShape ; sh:class ex:C2 .
ex:S3 a sh:NodeShape ; sh:class ex:C3 .
ex:S4 a sh:NodeShape ; sh:class ex:C4 .
ex:Node a sh:NodeShape ; sh:targetNode ex:a ; sh:node ex:S1, ex:S2 .
ex:BothNodes a sh:NodeShape ; sh:targetNode ex:z ; sh:node ex:S3, ex:S4 .
ex:Class a sh:NodeShape ; sh:targetNode ex:a ; sh:class ex:C1, ex:C5 .
ex:HasValue a sh:PropertyShape ; sh:targetNode ex:a ; sh:path ex:p ; sh:hasValue 1, 2 .
ex:Equals a sh:PropertyShape ; sh:targetNode ex:a ; sh:path ex:p ; sh:equals ex:e1, ex:e2 .
ex:Disjoint a sh:PropertyShape ; sh:targetNode ex:a ; sh:path ex:p ; sh:disjoint ex:d1, ex:d2 .
ex:LessThan a sh:PropertyShape ; sh:targetNode ex:a ; sh:path ex:p ; sh:lessThan ex:l1, ex:l2 .
ex:LessThanOrEquals a sh:PropertyShape ; sh:targetNode ex:a ; sh:path ex:p ; sh:lessThanOrEquals ex:l1, ex:l2 .
ex:Pattern a sh:PropertyShape ; sh:targetNode ex:a ; sh:path ex:p ; sh:pattern "^1", "^2" .
ex:NodeKind a sh:PropertyShape ; sh:targetNode ex:a ; sh:path ex:p ; sh:nodeKind sh:Literal, sh:IRI .
ex:Datatype a sh:PropertyShape ; sh:targetNode ex:a ; sh:path ex:p ; sh:datatype xsd:integer, xsd:string .
"""
DATA = b"""@prefix ex: <http://ex/> .
ex:a a ex:C1 ; ex:p 1 ; ex:e1 1 ; ex:e2 3 ; ex:d2 1 ; ex:l1 5 ; ex:l2 0 .
ex:z ex:x 1 .
"""
XSD = "http://www.w3.org/2001/XMLSchema#"

# shape: (the values the shape gives, as report messages and as algebra
# reasons write them; the indexes of those that failed). Reasons name the
# failed test itself (sh:node S2 is explained by S2's own sh:class C2); the
# algebra road folds contradictory node kinds and datatypes into one test
# that names no value (None: not asked of it). Shapes differ in structure,
# since the algebra road names a shape shared by several after one of them.
CASES = {
    "Node": (["<http://ex/S1>", "<http://ex/S2>"], ["ex:C1", "ex:C2"], {1}),
    "BothNodes": (["<http://ex/S3>", "<http://ex/S4>"], ["ex:C3", "ex:C4"], {0, 1}),
    "Class": (["<http://ex/C1>", "<http://ex/C5>"], ["ex:C1", "ex:C5"], {1}),
    "HasValue": (["value 1", "value 2"], ["test(1^^", "test(2^^"], {1}),
    "Equals": (["<http://ex/e1>", "<http://ex/e2>"], ["ex:e1", "ex:e2"], {1}),
    "Disjoint": (["<http://ex/d1>", "<http://ex/d2>"], ["ex:d1", "ex:d2"], {1}),
    "LessThan": (["<http://ex/l1>", "<http://ex/l2>"], ["ex:l1", "ex:l2"], {1}),
    "LessThanOrEquals": (["<http://ex/l1>", "<http://ex/l2>"], ["ex:l1", "ex:l2"], {1}),
    "Pattern": (['"^1"', '"^2"'], ["/^1/", "/^2/"], {1}),
    "NodeKind": (["#Literal>", "#IRI>"], None, {1}),
    "Datatype": ([f"<{XSD}integer>", f"<{XSD}string>"], None, {1}),
}


def report_messages(turtle_text):
    """Shape local name -> the result messages, from a report graph."""
    graph = rdflib.Graph().parse(data=turtle_text, format="turtle") if isinstance(turtle_text, str) else turtle_text
    out = {}
    for result in graph.subjects(SH.sourceShape, None):
        shape = str(graph.value(result, SH.sourceShape)).rsplit("/", 1)[1]
        out.setdefault(shape, []).extend(str(m) for m in graph.objects(result, SH.resultMessage))
    return out


def algebra_messages():
    result = _vezuzo._validate_algebra(data=DATA, data_format="turtle", shapes=SHAPES, shapes_format="turtle")
    out = {}
    for violation in result.violations:
        out.setdefault(violation.shape_name.rsplit("/", 1)[1], []).extend(r.message for r in violation.reasons)
    return out


ROADS = {
    "w3c": lambda: report_messages(_vezuzo._validate_w3c(
        data=DATA, data_format="turtle", shapes=SHAPES, shapes_format="turtle").report_turtle),
    "prepared": lambda: report_messages(_vezuzo.PreparedValidator(shapes=SHAPES, shapes_format="turtle").validate_w3c(
        data=DATA, data_format="turtle").report_turtle),
    "validate": lambda: report_messages(davuziri.validate(DATA, SHAPES, data_graph_format="turtle",
                                                          shacl_graph_format="turtle")[1]),
    "algebra": algebra_messages,
}


@functools.cache
def messages_of(road):
    return ROADS[road]()


@pytest.mark.parametrize("road", ROADS)
@pytest.mark.parametrize("shape", CASES)
def test_messages_name_the_value_that_failed(road, shape):
    report_texts, algebra_texts, failed = CASES[shape]
    texts = algebra_texts if road == "algebra" else report_texts
    if texts is None:
        pytest.skip("the algebra road names no value here")
    messages = messages_of(road).get(shape, [])
    named = set()
    for message in messages:
        hits = {i for i, text in enumerate(texts) if text in message}
        assert len(hits) == 1, message
        named |= hits
    assert named == failed, messages
