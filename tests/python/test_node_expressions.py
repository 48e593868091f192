"""A node expression has one form. Keys of a second form, or a key the engine
does not evaluate beside one it does, refuse the shapes graph on every road
(triple rules and sh:expression alike) with the keys named, or are skipped
with a warning when unsupported features are ignored; annotations beside a
form's keys change nothing."""

import logging

import pytest
import rdflib

import davuziri
from davuziri import _vezuzo
from davuziri._rules import infer_graph

PREFIXES = ("@prefix sh: <http://www.w3.org/ns/shacl#> . @prefix ex: <http://ex/> . "
            "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n")
# Three values of ex:p: a rule that took [ sh:path ex:p ; sh:limit 1 ] as its
# path derived them all. ex:no is false, so an expression that evaluates any
# one of its keys over it fails.
DATA = (PREFIXES + "ex:a ex:p 1, 2, 3 ; ex:friend ex:b ; ex:no false . ex:b ex:p 4 .").encode()

MIXED = [
    pytest.param("[ sh:path ex:p ; sh:limit 1 ]", "node expression mixes sh:path with sh:limit", id="limit"),
    pytest.param("[ sh:path ex:p ; sh:nodes [ sh:path ex:friend ] ]", "node expression mixes sh:path with sh:nodes",
                 id="path-nodes"),
    pytest.param("[ sh:union ( ex:a ) ; sh:intersection ( ex:b ) ]",
                 "node expression mixes sh:intersection with sh:union", id="union-intersection"),
    pytest.param("[ sh:filterShape ex:F ; sh:nodes [ sh:path ex:p ] ; sh:orderBy ex:p ]",
                 "node expression mixes sh:filterShape, sh:nodes with sh:orderBy", id="filter-orderBy"),
    pytest.param("[ sh:path ex:p ; ex:fn ( 1 ) ]", "node expression mixes sh:path with <http://ex/fn>",
                 id="path-function"),
    pytest.param("[ sh:union ( [ sh:path ex:p ; sh:offset 1 ] ) ]", "node expression mixes sh:path with sh:offset",
                 id="nested"),
    pytest.param("[ sh:limit 1 ; sh:nodes [ sh:path ex:p ] ]", "node expression with sh:limit, sh:nodes cannot be "
                 "evaluated", id="unknown-form"),
]


def rule_shapes(expression):
    return (PREFIXES + "ex:F a sh:NodeShape . ex:R a sh:NodeShape ; sh:targetNode ex:a ; "
            f"sh:rule [ a sh:TripleRule ; sh:subject sh:this ; sh:predicate ex:q ; sh:object {expression} ] .").encode()


def expression_shapes(expression):
    return (PREFIXES + f"ex:F a sh:NodeShape . ex:S a sh:NodeShape ; sh:targetNode ex:a ; "
            f"sh:expression {expression} .").encode()


def validate(shapes, data=DATA, **options):
    return davuziri.validate(data, shacl_graph=shapes, data_graph_format="turtle", shacl_graph_format="turtle",
                             **options)


def module_road(name):
    def run(shapes, data=DATA, on_unsupported="error", **options):
        return getattr(_vezuzo, name)(data=data, data_format="turtle", shapes=shapes,
                                      on_unsupported=on_unsupported, **options)
    return run


RULE_ROADS = {
    "_infer": module_road("_infer"),
    "_validate_w3c": module_road("_validate_w3c"),
    "_validate_algebra": module_road("_validate_algebra"),
    "validate(advanced)": lambda s, **o: validate(s, advanced=True, **o),
    # The command line's --rules.
    "infer_graph": lambda s, **o: infer_graph(DATA, s, data_graph_format="turtle", shacl_graph_format="turtle",
                                              **o),
}
EXPRESSION_ROADS = {
    "_validate_w3c": module_road("_validate_w3c"),
    "_validate_algebra": module_road("_validate_algebra"),
    "validate": validate,
    "PreparedValidator": lambda s, data=DATA, **o: _vezuzo.PreparedValidator(shapes=s).validate_w3c(
        data=data, data_format="turtle", on_unsupported="error", **o),
}
PLACES = {"rule": (rule_shapes, RULE_ROADS), "expression": (expression_shapes, EXPRESSION_ROADS)}
EACH_ROAD = [pytest.param(make, roads[name], id=f"{place}-{name}")
             for place, (make, roads) in PLACES.items() for name in roads]


@pytest.mark.parametrize("make, road", EACH_ROAD)
@pytest.mark.parametrize("expression, problem", MIXED)
def test_mixed_forms_are_refused_naming_their_keys(make, road, expression, problem):
    with pytest.raises(ValueError) as raised:
        road(make(expression))
    text = str(raised.value)
    assert "unsupported shapes features: " in text and f"[unsupported] {problem} (" in text, text


# Skipped alike on every road: no triple derived from the rule, no result
# from the expression (each of whose keys alone would give one).
@pytest.mark.parametrize("expression", [
    "[ sh:path ex:no ; sh:limit 1 ]",
    "[ sh:intersection ( false ) ; sh:union ( false ) ]",
    "[ sh:path ex:no ; sh:nodes sh:this ]",
])
@pytest.mark.parametrize("road", ["_validate_w3c", "_validate_algebra"])
def test_ignored_mixed_forms_are_skipped_on_every_road(caplog, road, expression):
    rules = getattr(_vezuzo, road)(data=DATA, data_format="turtle", shapes=rule_shapes(expression),
                                   on_unsupported="ignore", keep_inferred=True)
    assert rules._inferred_ntriples.strip() == ""
    assert any("node expression mixes" in d for d in rules.diagnostics), rules.diagnostics
    checked = getattr(_vezuzo, road)(data=DATA, data_format="turtle", shapes=expression_shapes(expression),
                                     on_unsupported="ignore")
    assert checked.conforms, checked.results_text
    with caplog.at_level(logging.WARNING, logger="davuziri"):
        assert validate(expression_shapes(expression), on_unsupported="ignore")[0] is True
    assert any("node expression mixes" in r.getMessage() for r in caplog.records)


ANNOTATIONS = '; rdfs:label "l" ; rdfs:comment "c" ; a ex:Expression ; sh:name "n" ; sh:description "d"'
EX = rdflib.Namespace("http://ex/")
INFERRED = {
    "_infer": lambda s: RULE_ROADS["_infer"](s).inferred_ntriples,
    "_validate_w3c": lambda s: RULE_ROADS["_validate_w3c"](s, keep_inferred=True)._inferred_ntriples,
    "_validate_algebra": lambda s: RULE_ROADS["_validate_algebra"](s, keep_inferred=True)._inferred_ntriples,
    "infer_graph": lambda s: RULE_ROADS["infer_graph"](s).serialize(format="nt"),
}


@pytest.mark.parametrize("road", sorted(INFERRED))
def test_annotations_beside_a_rule_head_form_change_nothing(road):
    shapes = (PREFIXES + f"""
ex:R a sh:NodeShape ; sh:targetNode ex:a ;
  sh:rule [ a sh:TripleRule ; sh:subject sh:this ; sh:predicate ex:q ; sh:object [ sh:path ex:p {ANNOTATIONS} ] ] ;
  sh:rule [ a sh:TripleRule ; sh:subject sh:this ; sh:predicate ex:r ;
            sh:object [ sh:union ( [ sh:path ex:friend {ANNOTATIONS} ] ) {ANNOTATIONS} ] ] .
""").encode()
    graph = rdflib.Graph().parse(data=INFERRED[road](shapes), format="nt")
    derived = {(s, p, o) for s, p, o in graph if p in (EX.q, EX.r)}
    assert derived == {(EX.a, EX.q, rdflib.Literal(n)) for n in (1, 2, 3)} | {(EX.a, EX.r, EX.b)}


@pytest.mark.parametrize("road", sorted(EXPRESSION_ROADS))
@pytest.mark.parametrize("path, conforms", [("ex:no", False), ("( ex:friend ex:yes )", True)])
def test_annotations_beside_an_expression_form_change_nothing(road, path, conforms):
    data = DATA + b" <http://ex/b> <http://ex/yes> true ."
    shapes = (PREFIXES + f"ex:S a sh:NodeShape ; sh:targetNode ex:a ; "
              f"sh:expression [ sh:path {path} {ANNOTATIONS} ] .").encode()
    result = EXPRESSION_ROADS[road](shapes, data=data)
    if road == "validate":
        assert result[0] is conforms
    else:
        assert result.conforms is conforms, result.results_text
