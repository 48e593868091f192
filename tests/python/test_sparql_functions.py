"""sh:SPARQLFunction answers as every caller sees them (SPARQL constraints,
triple rules, SPARQL rules) on each road, and the SHACL-SPARQL texts the
shapes graph is refused for when it is read."""

import pytest

from davuziri import _vezuzo

PREFIXES = ("@prefix sh: <http://www.w3.org/ns/shacl#> . @prefix ex: <http://ex/> . "
            "@prefix xsd: <http://www.w3.org/2001/XMLSchema#> .\n")
DATA = b"<http://ex/a> <http://ex/v> 2 ."
XSD = "http://www.w3.org/2001/XMLSchema#"
ROADS = ["_validate_w3c", "_validate_algebra"]

# ex:double answers through a variable not named ?result; ex:never is an ASK
# that answers false for the data's value.
FUNCTIONS = (PREFIXES + """
ex:double a sh:SPARQLFunction ; sh:parameter [ sh:path ex:x ] ;
  sh:select "SELECT ?y WHERE { BIND ($x * 2 AS ?y) }" .
ex:never a sh:SPARQLFunction ; sh:parameter [ sh:path ex:x ] ; sh:ask "ASK { FILTER ($x = 0) }" .
ex:S a sh:NodeShape ; sh:targetNode ex:a ;
  sh:sparql [ sh:select \"\"\"SELECT $this WHERE { $this ex:v ?v
      BIND (ex:double(?v) AS ?d) BIND (ex:never(?v) AS ?n)
      FILTER (!BOUND(?d) || ?d != 4 || !BOUND(?n) || ?n) }\"\"\" ; sh:prefixes ex:decl ] .
ex:decl sh:declare [ sh:prefix "ex" ; sh:namespace "http://ex/" ] .
ex:R a sh:NodeShape ; sh:targetNode ex:a ;
  sh:rule [ a sh:TripleRule ; sh:subject sh:this ; sh:predicate ex:d ;
            sh:object [ ex:double ( [ sh:path ex:v ] ) ] ] ;
  sh:rule [ a sh:TripleRule ; sh:subject sh:this ; sh:predicate ex:n ;
            sh:object [ ex:never ( [ sh:path ex:v ] ) ] ] ;
  sh:rule [ a sh:SPARQLRule ; sh:prefixes ex:decl ; sh:construct \"\"\"CONSTRUCT { $this ex:sd ?d . $this ex:sn ?n }
      WHERE { $this ex:v ?v BIND (ex:double(?v) AS ?d) BIND (ex:never(?v) AS ?n) }\"\"\" ] .
""").encode()


def derived(ntriples):
    """(predicate's local name, object) of each derived triple, sorted."""
    out = []
    for line in ntriples.splitlines():
        if line.strip():
            _, predicate, obj = line.rstrip(" .").split(" ", 2)
            out.append((predicate[1:-1].rsplit("/", 1)[1], obj))
    return sorted(out)


FOUR, FALSE = f'"4"^^<{XSD}integer>', f'"false"^^<{XSD}boolean>'
# Triple rules (d, n) and SPARQL rules (sd, sn) derive the same values.
DERIVED = sorted([("d", FOUR), ("n", FALSE), ("sd", FOUR), ("sn", FALSE)])


@pytest.mark.parametrize("road", ROADS)
@pytest.mark.parametrize("on_unsupported", ["ignore", "error"])
def test_function_answers_reach_every_caller(road, on_unsupported):
    result = getattr(_vezuzo, road)(data=DATA, data_format="turtle", shapes=FUNCTIONS, shapes_format="turtle",
                                    on_unsupported=on_unsupported, keep_inferred=True)
    assert result.diagnostics == []
    assert result.conforms, result.results_text
    assert derived(result._inferred_ntriples) == DERIVED


def test_rules_alone_derive_the_same_values():
    inferred = _vezuzo._infer(data=DATA, data_format="turtle", shapes=FUNCTIONS, shapes_format="turtle")
    assert derived(inferred.inferred_ntriples) == DERIVED


# Each text is refused when the shapes are read, on every road, with the
# node it sits on.
REFUSED = [
    pytest.param(
        'ex:two a sh:SPARQLFunction ; sh:select "SELECT ?a ?b WHERE { BIND (1 AS ?a) BIND (2 AS ?b) }" .',
        "[error] sh:SPARQLFunction must project exactly one result variable; its SELECT projects ?a, ?b "
        "(<http://ex/two>)", id="function-two-variables"),
    pytest.param(
        'ex:none a sh:SPARQLFunction ; sh:select "SELECT * WHERE { }" .',
        "[error] sh:SPARQLFunction must project exactly one result variable; its SELECT projects none "
        "(<http://ex/none>)", id="function-no-variable"),
    pytest.param(
        'ex:S a sh:NodeShape ; sh:targetNode ex:a ; '
        'sh:sparql [ sh:select "SELECT $this FROM <http://ex/g> WHERE { $this ?p ?o }" ] .',
        "[error] SHACL-SPARQL queries must not contain FROM (_:", id="constraint-FROM"),
    pytest.param(
        'ex:S a sh:NodeShape ; sh:targetNode ex:a ; '
        'sh:sparql [ sh:ask "ASK FROM NAMED <http://ex/g> { GRAPH ?g { $this ?p ?o } }" ] .',
        "[error] SHACL-SPARQL queries must not contain FROM NAMED (_:", id="constraint-FROM-NAMED"),
    pytest.param(
        'ex:T a sh:NodeShape ; sh:class ex:C ; sh:target [ a sh:SPARQLTarget ; '
        'sh:select "SELECT ?this FROM <http://ex/g> WHERE { ?this ?p ?o }" ] .',
        "[error] SHACL-SPARQL queries must not contain FROM (_:", id="target-FROM"),
    pytest.param(
        'ex:f a sh:SPARQLFunction ; sh:select "SELECT ?r FROM NAMED <http://ex/g> WHERE { BIND (1 AS ?r) }" .',
        "[error] invalid SPARQL in function: SHACL-SPARQL queries must not contain FROM NAMED (<http://ex/f>)",
        id="function-FROM-NAMED"),
    pytest.param(
        'ex:S a sh:NodeShape ; sh:targetNode ex:a ; sh:rule ex:r . '
        'ex:r a sh:TripleRule ; sh:order "first" ; sh:subject sh:this ; sh:predicate ex:p ; sh:object 1 .',
        '[error] sh:order value "first" of rule <http://ex/r> is not a number (<http://ex/S>)', id="rule-order"),
    pytest.param(
        'ex:f a sh:SPARQLFunction ; sh:parameter ex:x ; sh:select "SELECT ($x AS ?r) WHERE { }" . '
        'ex:x sh:path ex:x ; sh:order ex:one .',
        "[error] sh:order value <http://ex/one> of parameter <http://ex/x> is not a number (<http://ex/f>)",
        id="function-parameter-order"),
]


@pytest.mark.parametrize("road", ROADS)
@pytest.mark.parametrize("shapes, error", REFUSED)
def test_shapes_are_refused_naming_the_clause(road, shapes, error):
    with pytest.raises(ValueError) as raised:
        getattr(_vezuzo, road)(data=DATA, data_format="turtle", shapes=(PREFIXES + shapes).encode(),
                               shapes_format="turtle")
    assert str(raised.value).startswith("invalid shapes graph: ")
    assert error in str(raised.value)


# ex:minus's parameters sort by order against their names (y, then x): the
# first argument is y. Orders compare by value, whatever numeric type spells them.
@pytest.mark.parametrize("road", ROADS)
@pytest.mark.parametrize("x_order, y_order", [("1.5", "0.5"), ("1e0", "-1.5"), ('"0.5"^^xsd:float', '"-0.5"^^xsd:decimal'),
                                              ("99999999999999999999", "9223372036854775808")])
def test_arguments_follow_parameter_orders_by_value(road, x_order, y_order):
    shapes = (PREFIXES + f"""
ex:minus a sh:SPARQLFunction ;
  sh:parameter [ sh:path ex:x ; sh:order {x_order} ] , [ sh:path ex:y ; sh:order {y_order} ] ;
  sh:select "SELECT ?result WHERE {{ BIND ($y - $x AS ?result) }}" .
ex:S a sh:NodeShape ; sh:targetNode ex:a ;
  sh:sparql [ sh:prefixes ex:decl ; sh:select "SELECT $this WHERE {{ FILTER (ex:minus(10, 3) != 7) }}" ] .
ex:decl sh:declare [ sh:prefix "ex" ; sh:namespace "http://ex/" ] .
""").encode()
    result = getattr(_vezuzo, road)(data=DATA, data_format="turtle", shapes=shapes, shapes_format="turtle")
    assert result.conforms, result.results_text
