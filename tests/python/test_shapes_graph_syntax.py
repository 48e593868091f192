"""A shapes graph whose constraint parameters are of the wrong kind, or have
more values than are read, is refused on every road with the parameter, the
value and the shape named; and SPARQL functions that project their
parameters beside ?result, as stored shapes do, keep answering."""

import pytest

import davuziri
from davuziri import _vezuzo

PREFIXES = ("@prefix sh: <http://www.w3.org/ns/shacl#> . @prefix ex: <http://ex/> . "
            "@prefix xsd: <http://www.w3.org/2001/XMLSchema#> .\n")
# ex:a has no ex:name: any minimum count the shapes graph means is broken.
DATA = b"<http://ex/a> a <http://ex/Person> ."
INTEGER = "<http://www.w3.org/2001/XMLSchema#integer>"


def shapes(parameters):
    return (PREFIXES + "ex:S a sh:NodeShape ; sh:targetClass ex:Person ; sh:property ex:P .\n"
            "ex:P sh:path ex:name ; sh:minCount 1 ; " + parameters + " .\n").encode()


ROADS = {
    "_validate_w3c": lambda s: _vezuzo._validate_w3c(data=DATA, data_format="turtle", shapes=s),
    "_validate_algebra": lambda s: _vezuzo._validate_algebra(data=DATA, data_format="turtle", shapes=s),
    "_infer": lambda s: _vezuzo._infer(data=DATA, data_format="turtle", shapes=s),
    "PreparedValidator": lambda s: _vezuzo.PreparedValidator(shapes=s).validate_w3c(data=DATA,
                                                                                    data_format="turtle"),
    "EvidenceSession": lambda s: _vezuzo.EvidenceSession(shapes=s, data=DATA, data_format="turtle"),
    "RepairSession": lambda s: _vezuzo.RepairSession(shapes=s, data=DATA, data_format="turtle"),
    "davuziri.validate": lambda s: davuziri.validate(DATA, shacl_graph=s, data_graph_format="turtle",
                                                     shacl_graph_format="turtle", debug=True),
}

ILL_FORMED = [
    pytest.param('sh:maxCount "one"', 'sh:maxCount value "one" is not a non-negative integer', id="word-count"),
    pytest.param("sh:minLength -1", f'sh:minLength value "-1"^^{INTEGER} is not a non-negative integer',
                 id="negative-length"),
    pytest.param("sh:maxCount ex:two", "sh:maxCount value <http://ex/two> is not a non-negative integer",
                 id="iri-count"),
    pytest.param('sh:class "ex:Name"', 'sh:class value "ex:Name" is not an IRI or blank node', id="literal-class"),
    pytest.param('sh:datatype "xsd:string"', 'sh:datatype value "xsd:string" is not an IRI',
                 id="literal-datatype"),
    pytest.param("sh:maxCount 2, 3",
                 f'sh:maxCount has more than one value ("2"^^{INTEGER}, "3"^^{INTEGER})', id="two-counts"),
    pytest.param("sh:nodeKind ex:Literal",
                 "sh:nodeKind value <http://ex/Literal> is not one of sh:IRI, sh:BlankNode", id="node-kind"),
    pytest.param("sh:uniqueLang 1", f"sh:uniqueLang value \"1\"^^{INTEGER} is not an xsd:boolean literal",
                 id="string-boolean"),
    pytest.param('sh:in "a"', 'sh:in value "a" is not a well-formed list', id="in-not-a-list"),
    # A no-break space is no XSD white space: the count is ill-typed.
    pytest.param('sh:maxCount "\\u00a01"^^xsd:integer',
                 f'sh:maxCount value "\u00a01"^^{INTEGER} is not a non-negative integer', id="no-break-space-count"),
]


@pytest.mark.parametrize("road", sorted(ROADS))
@pytest.mark.parametrize("parameters, error", ILL_FORMED)
def test_ill_formed_parameters_are_refused_on_every_road(road, parameters, error):
    with pytest.raises(ValueError) as raised:
        ROADS[road](shapes(parameters))
    text = str(raised.value)
    assert text.startswith("invalid shapes graph: ")
    assert f"[error] {error}" in text and "(<http://ex/P>)" in text, text


# Values that read as what the parameter takes keep their meaning: the
# minimum count fails ex:a, whatever integer type spells it.
@pytest.mark.parametrize("count", ['"1"^^xsd:int', '"1"^^xsd:nonNegativeInteger', '"+1"^^xsd:unsignedByte'])
def test_derived_integer_counts_still_count(count):
    text = (PREFIXES + "ex:S a sh:NodeShape ; sh:targetClass ex:Person ; "
            f"sh:property [ sh:path ex:name ; sh:minCount {count} ; sh:maxCount \"3\"^^xsd:long ] .").encode()
    conforms, _, _ = davuziri.validate(DATA, shacl_graph=text, data_graph_format="turtle",
                                       shacl_graph_format="turtle")
    assert not conforms
    assert not _vezuzo._validate_algebra(data=DATA, data_format="turtle", shapes=text).conforms


# pySHACL's advanced tests declare functions this way: the parameters are
# projected beside ?result, which is the answer.
FUNCTIONS = (PREFIXES + """
ex:concat a sh:SPARQLFunction ;
  sh:parameter [ sh:path ex:op1 ; sh:order 0 ] , [ sh:path ex:op2 ; sh:order 1 ] ;
  sh:select "SELECT ?result ?op1 ?op2 WHERE { BIND (CONCAT(STR(?op1), STR(?op2)) AS ?result) }" .
ex:double a sh:SPARQLFunction ; sh:parameter [ sh:path ex:x ] ;
  sh:select "SELECT $x ?result WHERE { BIND ($x * 2 AS ?result) }" .
ex:S a sh:NodeShape ; sh:targetNode ex:a ;
  sh:sparql [ sh:prefixes ex:decl ; sh:select \"\"\"SELECT $this WHERE { $this ex:v ?v
      FILTER (ex:concat("a", "b") != "ab" || ex:double(?v) != 4) }\"\"\" ] .
ex:decl sh:declare [ sh:prefix "ex" ; sh:namespace "http://ex/" ] .
ex:R a sh:NodeShape ; sh:targetNode ex:a ;
  sh:rule [ a sh:TripleRule ; sh:subject sh:this ; sh:predicate ex:d ;
            sh:object [ ex:double ( [ sh:path ex:v ] ) ] ] .
""").encode()
FUNCTION_DATA = b"<http://ex/a> <http://ex/v> 2 ."


@pytest.mark.parametrize("road", ["_validate_w3c", "_validate_algebra"])
def test_functions_projecting_their_parameters_answer_with_result(road):
    result = getattr(_vezuzo, road)(data=FUNCTION_DATA, data_format="turtle", shapes=FUNCTIONS,
                                    keep_inferred=True)
    assert result.conforms, result.results_text
    assert '<http://ex/a> <http://ex/d> "4"^^<http://www.w3.org/2001/XMLSchema#integer> .' in \
        result._inferred_ntriples
    # The choice is said, once per function that projects several variables.
    assert sorted(result.diagnostics) == [
        "[warning] sh:SPARQLFunction projects ?result, ?op1, ?op2; ?result is its answer (<http://ex/concat>)",
        "[warning] sh:SPARQLFunction projects ?x, ?result; ?result is its answer (<http://ex/double>)",
    ]


def test_functions_projecting_their_parameters_through_validate():
    conforms, _, text = davuziri.validate(FUNCTION_DATA, shacl_graph=FUNCTIONS, data_graph_format="turtle",
                                          shacl_graph_format="turtle", advanced=True)
    assert conforms, text


# A node shape has no value nodes to compare or count: these are refused on
# every road, where one warned and some still evaluated them.
@pytest.mark.parametrize("road", sorted(ROADS))
@pytest.mark.parametrize("parameters, error", [
    pytest.param("sh:lessThan ex:q", "sh:lessThan value <http://ex/q>", id="lessThan"),
    pytest.param("sh:lessThanOrEquals ex:q", "sh:lessThanOrEquals value <http://ex/q>", id="lessThanOrEquals"),
    pytest.param("sh:qualifiedValueShape ex:Q ; sh:qualifiedMinCount 1", "sh:qualifiedValueShape value <http://ex/Q>",
                 id="qualifiedValueShape"),
])
def test_path_parameters_on_a_node_shape_are_refused_on_every_road(road, parameters, error):
    text = (PREFIXES + "ex:S a sh:NodeShape ; sh:targetClass ex:Person ; " + parameters + " .\n"
            "ex:Q sh:datatype xsd:string .").encode()
    with pytest.raises(ValueError) as raised:
        ROADS[road](text)
    assert str(raised.value).startswith("invalid shapes graph: ")
    assert f"[error] {error} is not allowed on a node shape (<http://ex/S>)" in str(raised.value)


# Parameters are read by their XSD value, blanks collapsed, on every road:
# each row is (shapes, data, whether the data conforms).
BY_VALUE = [
    pytest.param('ex:S sh:targetNode ex:a ; sh:property [ sh:path ex:v ; sh:minCount 1 ; '
                 'sh:deactivated "1"^^xsd:boolean ] .', "ex:a ex:w 0 .", True,
                 id="deactivated-1"),
    pytest.param('ex:S sh:targetNode ex:a ; sh:deactivated " true "^^xsd:boolean ; '
                 'sh:property [ sh:path ex:v ; sh:minCount 1 ] .', "ex:a ex:w 0 .", True,
                 id="deactivated-spaced"),
    pytest.param('ex:S sh:targetNode ex:a ; sh:sparql [ sh:deactivated "1"^^xsd:boolean ; '
                 'sh:select "SELECT $this WHERE { }" ] .', "ex:a ex:w 0 .", True, id="sparql-deactivated-1"),
    pytest.param('ex:S sh:targetNode ex:a ; sh:closed "1"^^xsd:boolean .', "ex:a ex:v 1 .", False, id="closed-1"),
    pytest.param('ex:S sh:targetNode ex:a ; sh:closed " true "^^xsd:boolean .', "ex:a ex:v 1 .", False,
                 id="closed-spaced"),
    pytest.param('ex:S sh:targetNode ex:a ; sh:property [ sh:path ex:v ; sh:uniqueLang "\ttrue "^^xsd:boolean ] .',
                 'ex:a ex:v "x"@en, "y"@en .', False, id="uniqueLang-spaced"),
    # The W3C suite has "1" leave uniqueLang off.
    pytest.param('ex:S sh:targetNode ex:a ; sh:property [ sh:path ex:v ; sh:uniqueLang "1"^^xsd:boolean ] .',
                 'ex:a ex:v "x"@en, "y"@en .', True, id="uniqueLang-1"),
    pytest.param('ex:S sh:targetNode ex:a ; sh:property [ sh:path ex:v ; sh:qualifiedValueShape ex:Int ; '
                 'sh:qualifiedMinCount 1 ; sh:qualifiedValueShapesDisjoint "1"^^xsd:boolean ] , '
                 '[ sh:path ex:v ; sh:qualifiedValueShape ex:Lit ] .\n'
                 'ex:Int sh:datatype xsd:integer . ex:Lit sh:nodeKind sh:Literal .',
                 "ex:a ex:v 1 .", False, id="qualified-disjoint-1"),
    pytest.param('ex:S sh:targetNode ex:a ; sh:property [ sh:path ex:v ; sh:minCount " 2 "^^xsd:integer ] .',
                 "ex:a ex:v 1 .", False, id="minCount-spaced"),
    pytest.param('ex:S sh:targetNode ex:a ; sh:property [ sh:path ex:v ; sh:maxCount "+1"^^xsd:byte ] .',
                 "ex:a ex:v 1, 2 .", False, id="maxCount-signed"),
    pytest.param('ex:S sh:targetNode ex:a ; sh:property [ sh:path ex:v ; sh:minCount 99999999999999999999 ] .',
                 "ex:a ex:v 1 .", False, id="minCount-past-64-bits"),
    pytest.param('ex:S sh:targetNode ex:a ; sh:property [ sh:path ex:v ; sh:maxCount 18446744073709551616 ; '
                 'sh:maxLength 18446744073709551616 ; sh:minLength " 1 "^^xsd:integer ] .',
                 'ex:a ex:v "abc" .', True, id="bounds-past-64-bits"),
    pytest.param('ex:S sh:targetNode ex:a ; sh:property [ sh:path ex:v ; sh:minLength " 4 "^^xsd:integer ] .',
                 'ex:a ex:v "abc" .', False, id="minLength-spaced"),
]
VERDICT_ROADS = {
    "_validate_w3c": lambda s, d: _vezuzo._validate_w3c(data=d, data_format="turtle", shapes=s).conforms,
    "_validate_algebra": lambda s, d: _vezuzo._validate_algebra(data=d, data_format="turtle", shapes=s).conforms,
    "davuziri.validate": lambda s, d: davuziri.validate(d, shacl_graph=s, data_graph_format="turtle",
                                                        shacl_graph_format="turtle")[0],
}


@pytest.mark.parametrize("road", sorted(VERDICT_ROADS))
@pytest.mark.parametrize("shape, data, conforms", BY_VALUE)
def test_parameters_are_read_by_their_value_on_every_road(road, shape, data, conforms):
    shapes_text = (PREFIXES + "ex:S a sh:NodeShape .\n" + shape).encode()
    assert VERDICT_ROADS[road](shapes_text, (PREFIXES + data).encode()) is conforms


def test_count_messages_name_the_value_past_64_bits():
    text = (PREFIXES + "ex:S a sh:NodeShape ; sh:targetNode ex:a ; "
            "sh:property [ sh:path ex:v ; sh:minCount 99999999999999999999 ] .").encode()
    result = _vezuzo._validate_w3c(data=b"<http://ex/a> <http://ex/v> 1 .", data_format="turtle", shapes=text)
    assert "99999999999999999999" in result.results_text, result.results_text
