"""What the report says and how it is written: result paths as SPARQL writes
them (the text and the default messages alike), and blank source shapes
described."""

import re

import pytest
import rdflib
from rdflib.collection import Collection
from rdflib.namespace import RDF, SH

import davuziri

EX = rdflib.Namespace("http://ex/")
PREFIXES = "@prefix sh: <http://www.w3.org/ns/shacl#> .\n@prefix ex: <http://ex/> .\n"


# A path of each kind that is no plain predicate, with its SPARQL text: the
# operators nested as the grammar needs them parenthesised.
PATHS = [
    ("ex:p", "<http://ex/p>"),
    ("( ex:customer ex:email )", "<http://ex/customer>/<http://ex/email>"),
    ("[ sh:inversePath ex:item ]", "^<http://ex/item>"),
    ("( ex:author [ sh:inversePath ex:wrote ] )", "<http://ex/author>/^<http://ex/wrote>"),
    ("[ sh:alternativePath ( ex:x [ sh:oneOrMorePath ex:y ] ) ]", "(<http://ex/x>|<http://ex/y>+)"),
    ("[ sh:zeroOrOnePath [ sh:zeroOrOnePath ex:p ] ]", "(<http://ex/p>?)?"),
    ("[ sh:oneOrMorePath [ sh:zeroOrMorePath ex:p ] ]", "(<http://ex/p>*)+"),
    ("[ sh:inversePath [ sh:inversePath ex:p ] ]", "^(^<http://ex/p>)"),
    ("[ sh:zeroOrMorePath [ sh:inversePath ex:p ] ]", "(^<http://ex/p>)*"),
]


@pytest.mark.parametrize("path,sparql", PATHS, ids=[sparql for _, sparql in PATHS])
def test_result_paths_are_written_as_sparql_in_the_text_and_the_message(tmp_path, path, sparql):
    # sh:hasValue fails on every path, and its default message names the path.
    (tmp_path / "shapes.ttl").write_text(
        PREFIXES + f"ex:S sh:targetNode ex:a ; sh:property [ sh:path {path} ; sh:hasValue ex:nothing ] .\n")
    (tmp_path / "data.ttl").write_text(PREFIXES + "ex:a ex:p ex:b .\n")
    conforms, graph, text = davuziri.validate(str(tmp_path / "data.ttl"), str(tmp_path / "shapes.ttl"))
    assert not conforms
    message = f"Missing required value <http://ex/nothing> on path {sparql}"
    assert f"  Result Path: {sparql}\n  Message: {message}\n" in text
    assert list(graph.objects(None, SH.resultMessage)) == [rdflib.Literal(message)]


SHAPE_DATA = PREFIXES + "ex:o1 a ex:Order .\n_:o2 a ex:Order ; ex:customer ex:c .\n"
ORDER_SHAPES = PREFIXES + """ex:OrderShape a sh:NodeShape ; sh:targetClass ex:Order ;
  sh:property [ sh:path ( ex:customer ex:email ) ; sh:minCount 1 ] ;
  sh:property [ sh:path [ sh:inversePath ex:item ] ; sh:minCount 1 ; sh:name "listed" ] .
ex:NamedShape a sh:NodeShape ; sh:targetClass ex:Order ; sh:property ex:Total .
ex:Total sh:path ex:total ; sh:minCount 1 .
"""


def test_blank_source_shapes_are_described_in_the_graph_and_the_text():
    conforms, graph, text = davuziri.validate(SHAPE_DATA.encode(), ORDER_SHAPES.encode())
    assert not conforms
    paths = {}
    for result in graph.objects(None, SH.result):
        shape = graph.value(result, SH.sourceShape)
        path = graph.value(shape, SH.path)
        if isinstance(shape, rdflib.URIRef):
            # A shape named by an IRI stays its IRI, with no triples of its own in the report.
            assert shape == EX.Total and path is None
            continue
        assert graph.value(shape, SH.minCount) == rdflib.Literal(1)
        if graph.value(path, RDF.first) is not None:
            paths[shape] = list(Collection(graph, path))
        else:
            paths[shape] = graph.value(path, SH.inversePath)
    assert sorted(map(str, paths.values())) == [str([EX.customer, EX.email]), str(EX.item)]
    # One description for the results on the same shape.
    assert len(list(graph.triples((None, SH.minCount, None)))) == 2
    shown = re.findall(r"Source Shape: (.*)\n", text)
    assert sorted(set(shown)) == [
        "<http://ex/Total>",
        '[ sh:path ( <http://ex/customer> <http://ex/email> ) ; sh:minCount 1 ]',
        '[ sh:path [ sh:inversePath <http://ex/item> ] ; sh:minCount 1 ; sh:name "listed" ]',
    ]


def test_a_shape_in_a_cycle_of_blank_nodes_is_described_once_and_shown_bounded():
    shapes = PREFIXES + """ex:S sh:targetNode ex:a ; sh:property _:p .
_:p sh:path ex:q ; sh:minCount 1 ; sh:in ( 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25
  26 27 28 29 30 31 32 33 34 35 36 37 38 39 40 41 42 43 44 45 46 47 48 49 50 ) ; ex:seeAlso _:x .
_:x ex:back _:p .
"""
    conforms, graph, text = davuziri.validate((PREFIXES + "ex:a ex:r 1 .").encode(), shapes.encode())
    assert not conforms
    shape = graph.value(next(graph.objects(None, SH.result)), SH.sourceShape)
    back = graph.value(graph.value(shape, EX.seeAlso), EX.back)
    assert back == shape
    assert len(list(Collection(graph, graph.value(shape, SH["in"])))) == 50
    [line] = re.findall(r"Source Shape: (.*)\n", text)
    assert line.startswith("[ sh:path <http://ex/q> ; <http://ex/seeAlso> [ <http://ex/back> _:")
    assert " ; sh:in ( 1 2 3 " in line
    assert line.endswith(" \u2026 ) ]") and len(line) < 400


def test_a_dataset_names_a_blank_shape_by_one_node_with_its_triples_once():
    trig = PREFIXES + """ex:g1 { ex:o1 a ex:Order . }
ex:g2 { ex:o2 a ex:Order . _:o3 a ex:Order . }
"""
    conforms, graph, text = davuziri.validate(trig.encode(), ORDER_SHAPES.encode(), data_graph_format="trig")
    assert not conforms and text.startswith("Validation Report\nConforms: False\nResults (9):\n")
    shapes = {graph.value(r, SH.sourceShape) for r in graph.objects(None, SH.result)}
    assert len(shapes) == 3
    assert len(list(graph.triples((None, SH.minCount, None)))) == 2
    assert len(set(graph)) == len(graph) == len(list(graph))
