"""Terms that rules and SPARQL constraints compute: a function argument that
cannot make a well-formed term leaves its variable unbound, so the report
and the derived triples stay Turtle and N-Triples on every road."""

import pytest
import rdflib

import davuziri
from davuziri import _vezuzo

PREFIXES = ("@prefix sh: <http://www.w3.org/ns/shacl#> . @prefix ex: <http://ex/> .\n")
# ex:a and ex:b carry codes that are no language tag, ex:c one that is.
DATA = (PREFIXES + """
ex:a ex:label "v" ; ex:code "not a tag" .
ex:b ex:label "w" ; ex:code "en_US" .
ex:c ex:label "x" ; ex:code "en-US" .
""").encode()

SHAPES = (PREFIXES + """
ex:decl sh:declare [ sh:prefix "ex" ; sh:namespace "http://ex/" ] .
ex:tagged a sh:SPARQLFunction ; sh:parameter [ sh:path ex:l ; sh:order 0 ] , [ sh:path ex:c ; sh:order 1 ] ;
  sh:select "SELECT ?r WHERE { BIND (STRLANG($l, $c) AS ?r) }" .
ex:S a sh:NodeShape ; sh:targetSubjectsOf ex:label ;
  sh:sparql [ sh:prefixes ex:decl ; sh:select \"\"\"SELECT $this ?value WHERE {
      $this ex:label ?l ; ex:code ?c BIND (STRLANG(?l, ?c) AS ?value) }\"\"\" ] ;
  sh:rule [ a sh:SPARQLRule ; sh:prefixes ex:decl ; sh:construct \"\"\"CONSTRUCT {
      $this ex:tag ?t . $this ex:typed ?d . ?i ex:of $this . $this ?i ?l }
      WHERE { $this ex:label ?l ; ex:code ?c
        BIND (STRLANG(?l, ?c) AS ?t) BIND (STRDT(?l, IRI(CONCAT("http://ex/", ?c))) AS ?d)
        BIND (IRI(CONCAT("http://ex/", ?c)) AS ?i) }\"\"\" ] ;
  sh:rule [ a sh:TripleRule ; sh:subject sh:this ; sh:predicate ex:fromFunction ;
            sh:object [ ex:tagged ( [ sh:path ex:label ] [ sh:path ex:code ] ) ] ] .
""").encode()

# Only ex:c's code makes terms; "en_US" makes an IRI but no tag.
DERIVED = {
    ("http://ex/c", "http://ex/tag", '"x"@en-US'),
    ("http://ex/c", "http://ex/fromFunction", '"x"@en-US'),
    ("http://ex/c", "http://ex/typed", '"x"^^<http://ex/en-US>'),
    ("http://ex/en-US", "http://ex/of", "<http://ex/c>"),
    ("http://ex/c", "http://ex/en-US", '"x"'),
    ("http://ex/b", "http://ex/typed", '"w"^^<http://ex/en_US>'),
    ("http://ex/en_US", "http://ex/of", "<http://ex/b>"),
    ("http://ex/b", "http://ex/en_US", '"w"'),
}


def parsed_triples(ntriples):
    graph = rdflib.Graph().parse(data=ntriples, format="nt")
    return {(str(s), str(p), o.n3()) for s, p, o in graph}


@pytest.mark.parametrize("road", ["_validate_w3c", "_validate_algebra"])
def test_rules_make_only_writable_terms(road):
    result = getattr(_vezuzo, road)(data=DATA, data_format="turtle", shapes=SHAPES, shapes_format="turtle",
                                    keep_inferred=True)
    assert parsed_triples(result._inferred_ntriples) == DERIVED
    assert not result.conforms


def test_constraint_values_left_unbound_report_the_focus_node():
    result = _vezuzo._validate_w3c(data=DATA, data_format="turtle", shapes=SHAPES, shapes_format="turtle",
                                   run_infer=False)
    report = rdflib.Graph().parse(data=result.report_turtle, format="turtle")
    sh = rdflib.Namespace("http://www.w3.org/ns/shacl#")
    focus_values = {(str(report.value(r, sh.focusNode)), report.value(r, sh.value).n3())
                    for r in report.objects(None, sh.result)}
    assert focus_values == {("http://ex/a", "<http://ex/a>"), ("http://ex/b", "<http://ex/b>"),
                            ("http://ex/c", '"x"@en-US')}


def test_inferred_triples_parse_and_write_back_in_place():
    inferred = _vezuzo._infer(data=DATA, data_format="turtle", shapes=SHAPES, shapes_format="turtle")
    assert parsed_triples(inferred.inferred_ntriples) == DERIVED
    data = rdflib.Graph().parse(data=DATA, format="turtle")
    shapes = rdflib.Graph().parse(data=SHAPES, format="turtle")
    conforms, report, _ = davuziri.validate(data, shacl_graph=shapes, advanced=True, inplace=True)
    assert not conforms
    assert len(set(report.objects(None, rdflib.URIRef("http://www.w3.org/ns/shacl#result")))) == 3
    assert (rdflib.URIRef("http://ex/c"), rdflib.URIRef("http://ex/tag"), rdflib.Literal("x", lang="en-US")) in data
    assert not any(o.language not in (None, "en-US") for o in data.objects() if isinstance(o, rdflib.Literal))
