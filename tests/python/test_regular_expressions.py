"""Regular expressions never fail in silence: sh:pattern and SPARQL REGEX
match as XPath defines, and a pattern or flags that are invalid, or that use
a construct the engine cannot match, refuse the shapes graph (or, known only
while a query runs, end the validation with an error)."""

import pytest

import davuziri
from davuziri import _vezuzo
import test_shapes_graph_syntax as syntax
from test_shapes_graph_syntax import PREFIXES, ROADS


# Refused on every road, with the shape, the parameter and the value named.
@pytest.mark.parametrize("road", sorted(ROADS))
@pytest.mark.parametrize("parameters, error", [
    pytest.param('sh:pattern "([a-z"', 'sh:pattern value "([a-z" is not a valid regular expression: ',
                 id="unclosed"),
    pytest.param(r'sh:pattern "a\\p{Greek}"', r'sh:pattern value "a\\p{Greek}" is not a valid regular expression: '
                 r"unknown category escape \p{Greek}", id="unknown-category"),
    pytest.param('sh:pattern "a" ; sh:flags "z"', 'sh:flags value "z" is not valid regular expression flags: '
                 "unknown flag z", id="unknown-flag"),
    pytest.param(r'sh:pattern "^(a)\\1$"', r'sh:pattern value "^(a)\\1$" cannot be matched: back-reference \1 is '
                 "not supported", id="back-reference"),
    pytest.param('sh:pattern "^(a{100}){100}$"', 'sh:pattern value "^(a{100}){100}$" cannot be matched: nested '
                 "repetition counts multiply to 10000, past the limit of 1000", id="nested-counts"),
])
def test_bad_patterns_refuse_the_shapes_graph(road, parameters, error):
    syntax.test_ill_formed_parameters_are_refused_on_every_road(road, parameters, error)


# A bad pattern under sh:not used to fail every value, so the negation held.
def test_a_bad_pattern_under_not_does_not_conform_in_silence():
    text = (PREFIXES + 'ex:S a sh:NodeShape ; sh:targetNode "x" ; sh:not [ sh:pattern "x" ; sh:flags "z" ] .').encode()
    with pytest.raises(ValueError, match=r'sh:flags value "z"'):
        davuziri.validate(b"", shacl_graph=text, data_graph_format="turtle", shacl_graph_format="turtle")


@pytest.mark.parametrize("road", ["_validate_w3c", "_validate_algebra"])
@pytest.mark.parametrize("pattern, flags, value, matches", [
    (r"^\\p{IsBasicLatin}+$", "", "abc", True),
    (r"^\\p{IsBasicLatin}+$", "", "ab\u00e9", False),
    (r"^\\P{IsGreek}$", "", "\u03a3", False),
    (r"^[\\p{IsGreek}-[\\p{Lu}]]+$", "", "\u03c3\u03c2", True),
    (r"^\\p{IsLatin-1Supplement}$", "i", "\u0178", True),  # Ÿ lower-cases to ÿ
    (r"^[a-z-[aeiou]]+$", "", "xyz", True),
    # \i and \c are XML's name characters: ª and µ are letters, not name characters.
    (r"^\\i$", "", "\u00aa", False),
    (r"^\\c$", "", "\u00b5", False),
    (r"^[\\i-[:]]\\c*$", "", "_a-1.\u00e9", True),
])
def test_sh_pattern_matches_as_xpath_defines(road, pattern, flags, value, matches):
    text = (PREFIXES + f'ex:S a sh:NodeShape ; sh:targetNode "{value}" ; sh:pattern "{pattern}" ; '
            f'sh:flags "{flags}" .').encode()
    result = getattr(_vezuzo, road)(data=b"", data_format="turtle", shapes=text)
    assert result.conforms == matches, result.results_text


def sparql_shapes(body):
    """A shapes graph whose SPARQL constraint on ex:a filters with `body`."""
    return (PREFIXES + 'ex:S a sh:NodeShape ; sh:targetNode ex:a ; sh:sparql [ sh:select """'
            "SELECT $this ?value WHERE { $this ex:v ?value . ex:a ex:p ?p . FILTER (" + body + ') }""" ] .').encode()


SPARQL_DATA = rb'<http://ex/a> <http://ex/v> "aa" ; <http://ex/p> "(a)\\1" .'


@pytest.mark.parametrize("road", sorted(ROADS))
@pytest.mark.parametrize("body, needle", [
    (r"REGEX(?value, '^(a)\\\\1$')", r'unsupported regular expression "^(a)\1$": back-reference \1 is not supported'),
    (r"REGEX(?value, '([a')", r'invalid regular expression "([a": unclosed character class'),
    (r"REGEX(?value, 'a', 'g')", 'invalid regular expression flags "g": unknown flag g'),
    (r"REPLACE(?value, '\\\\p{IsNoSuchBlock}', 'b') = 'b'",
     r'invalid regular expression "\p{IsNoSuchBlock}": unknown block escape \p{IsNoSuchBlock}'),
    (r"REGEX(?value, '^(a{500}){3}$')", 'unsupported regular expression "^(a{500}){3}$": nested repetition counts '
     "multiply to 1500, past the limit of 1000"),
])
def test_constant_sparql_patterns_are_checked_when_the_shapes_graph_is_prepared(road, body, needle):
    with pytest.raises(ValueError) as raised:
        ROADS[road](sparql_shapes(body))
    text = str(raised.value)
    assert text.startswith("invalid shapes graph: ") and needle in text, text


# Each filter holds for ex:a's value (a result) or not (conforms).
@pytest.mark.parametrize("road", ["_validate_w3c", "_validate_algebra"])
@pytest.mark.parametrize("value, body, holds", [
    ("\u00aa", r"REGEX(?value, '^\\\\i$')", False),
    ("\u00b5", r"REGEX(?value, '^\\\\c+$')", False),
    ("x:y-1", r"REGEX(?value, '^\\\\i\\\\c*$')", True),
    ("abc", "REPLACE(?value, 'b', '$1', 'q') = 'a$1c'", True),
    ("a.b", r"REPLACE(?value, '.', '\\\\', 'q') = 'a\\\\b'", True),
])
def test_sparql_regex_and_replace_follow_xpath(road, value, body, holds):
    data = f'<http://ex/a> <http://ex/v> "{value}" ; <http://ex/p> "x" .'.encode()
    result = getattr(_vezuzo, road)(data=data, data_format="turtle", shapes=sparql_shapes(body))
    assert result.conforms is not holds, result.results_text


# The W3C road stops with the error; the algebra road reports the constraint
# as failed to evaluate, with the reason.
def test_a_pattern_from_the_data_that_cannot_be_matched_is_an_error():
    needle = r'unsupported regular expression "(a)\1": back-reference \1 is not supported'
    shapes = sparql_shapes("REGEX(?value, ?p)")
    with pytest.raises(ValueError) as raised:
        _vezuzo._validate_w3c(data=SPARQL_DATA, data_format="turtle", shapes=shapes)
    assert needle in str(raised.value)
    result = _vezuzo._validate_algebra(data=SPARQL_DATA, data_format="turtle", shapes=shapes)
    assert not result.conforms
    assert f"SPARQL constraint evaluation failed: {needle}" in result.results_text


# An invalid pattern known only at run time keeps SPARQL's meaning: the
# filter's expression is an error, so the row is dropped and no result made.
@pytest.mark.parametrize("road", ["_validate_w3c", "_validate_algebra"])
def test_an_invalid_pattern_from_the_data_is_an_expression_error(road):
    data = b'<http://ex/a> <http://ex/v> "aa" ; <http://ex/p> "([a" .'
    result = getattr(_vezuzo, road)(data=data, data_format="turtle", shapes=sparql_shapes("REGEX(?value, ?p)"))
    assert result.conforms, result.results_text
    result = getattr(_vezuzo, road)(data=data, data_format="turtle",
                                    shapes=sparql_shapes("!REGEX(?value, ?p)"))
    assert result.conforms, result.results_text


# Targets, rules and functions are prepared the same way.
@pytest.mark.parametrize("part", [
    r'''ex:T a sh:NodeShape ; sh:target [ a sh:SPARQLTarget ; sh:select """SELECT ?this WHERE { ?this ex:v ?v
       FILTER REGEX(?v, '(a)\\\\1') }""" ] ; sh:class ex:C .''',
    r'''ex:R a sh:NodeShape ; sh:targetNode ex:a ; sh:rule [ a sh:SPARQLRule ; sh:construct """CONSTRUCT {
       $this ex:w ?v } WHERE { $this ex:v ?v FILTER REGEX(?v, '(a)\\\\1') }""" ] .''',
    r'''ex:f a sh:SPARQLFunction ; sh:parameter [ sh:path ex:x ] ; sh:returnType xsd:boolean ;
       sh:ask """ASK { FILTER REGEX($x, '(a)\\\\1') }""" .''',
], ids=["target", "rule", "function"])
def test_other_sparql_parts_check_their_patterns(part):
    text = (PREFIXES + part).encode()
    for call in (_vezuzo._validate_w3c, _vezuzo._infer):
        with pytest.raises(ValueError, match=r"back-reference \\1 is not supported"):
            call(data=SPARQL_DATA, data_format="turtle", shapes=text)
