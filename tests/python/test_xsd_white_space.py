"""A literal's value is read by one XSD white-space rule on every road and in
every check that reads it: space, tab, line feed and carriage return at the
ends of a number, boolean, date/time or duration are collapsed away; any
other space, or a blank inside, leaves the literal ill-typed; strings keep
theirs. The literal itself is never rewritten."""

import pytest

import davuziri
from davuziri import _vezuzo

PREFIXES = ("@prefix sh: <http://www.w3.org/ns/shacl#> . @prefix ex: <http://ex/> . "
            "@prefix xsd: <http://www.w3.org/2001/XMLSchema#> .\n")
XSD = "http://www.w3.org/2001/XMLSchema#"

ROADS = {
    "_validate_w3c": lambda s, d: _vezuzo._validate_w3c(data=d, data_format="turtle", shapes=s,
                                                        shapes_format="turtle").conforms,
    "_validate_algebra": lambda s, d: _vezuzo._validate_algebra(data=d, data_format="turtle", shapes=s,
                                                                shapes_format="turtle").conforms,
    "validate": lambda s, d: davuziri.validate(d, shacl_graph=s, data_graph_format="turtle",
                                               shacl_graph_format="turtle")[0],
}

# (the literal in Turtle, its datatype, a reference value of that datatype,
# whether the literal is well typed, whether its value is the reference's).
LITERALS = [
    pytest.param('" 5 "^^xsd:integer', "integer", "5", True, True, id="integer-spaced"),
    pytest.param('"\\t5\\r\\n"^^xsd:int', "int", '"5"^^xsd:int', True, True, id="int-tab-crlf"),
    pytest.param('" +5 "^^xsd:byte', "byte", "5", True, True, id="byte-spaced"),
    pytest.param('"\\u00a05"^^xsd:integer', "integer", "5", False, False, id="integer-no-break-space"),
    pytest.param('"\\u30005"^^xsd:decimal', "decimal", "5.0", False, False, id="decimal-ideographic-space"),
    pytest.param('"\\u000b5"^^xsd:byte', "byte", "5", False, False, id="byte-vertical-tab"),
    pytest.param('"5\\u2002"^^xsd:integer', "integer", "5", False, False, id="integer-en-space"),
    pytest.param('"5 0"^^xsd:integer', "integer", "5", False, False, id="integer-inner-blank"),
    pytest.param('" 5.0 "^^xsd:decimal', "decimal", "5", True, True, id="decimal-spaced"),
    pytest.param('" 5.0 "^^xsd:double', "double", "5", True, True, id="double-spaced"),
    pytest.param('"\\n5E0\\t"^^xsd:float', "float", "5", True, True, id="float-spaced"),
    pytest.param('"\\u00a05.0"^^xsd:double', "double", "5", False, False, id="double-no-break-space"),
    pytest.param('" true "^^xsd:boolean', "boolean", "true", True, True, id="boolean-spaced"),
    pytest.param('"\\u00a0true"^^xsd:boolean', "boolean", "true", False, False, id="boolean-no-break-space"),
    pytest.param('" 2020-01-01T00:00:00Z "^^xsd:dateTime', "dateTime", '"2020-01-01T00:00:00Z"^^xsd:dateTime',
                 True, True, id="dateTime-spaced"),
    pytest.param('"2020-01-01T00:00:00\\u3000"^^xsd:dateTime', "dateTime",
                 '"2020-01-01T00:00:00"^^xsd:dateTime', False, False, id="dateTime-ideographic-space"),
    pytest.param('"\\t2020-01-01\\n"^^xsd:date', "date", '"2020-01-01"^^xsd:date', True, True, id="date-spaced"),
    pytest.param('" P1D "^^xsd:dayTimeDuration', "dayTimeDuration", '"PT24H"^^xsd:dayTimeDuration', True, True,
                 id="duration-spaced"),
    pytest.param('" 5 "^^xsd:string', "string", '" 5 "', True, True, id="string-keeps-blanks"),
    pytest.param('" 5 "^^xsd:string', "string", '"5"', True, False, id="string-is-not-trimmed"),
]

# Each check, REF standing for the reference, and whether it conforms given
# (well typed, equal to the reference). The strict tests are asked together
# with their converses: one of them holds exactly when the value has an order
# against the reference.
CHECKS = {
    "datatype": (lambda d: f"sh:property [ sh:path ex:v ; sh:datatype xsd:{d} ]",
                 lambda typed, equal: typed),
    "inclusive-range": (lambda d: "sh:property [ sh:path ex:v ; sh:minInclusive REF ; sh:maxInclusive REF ]",
                        lambda typed, equal: equal),
    "exclusive-range": (lambda d: "sh:or ( [ sh:property [ sh:path ex:v ; sh:minExclusive REF ] ] "
                                  "[ sh:property [ sh:path ex:v ; sh:maxExclusive REF ] ] "
                                  "[ sh:property [ sh:path ex:v ; sh:minInclusive REF ; sh:maxInclusive REF ] ] )",
                        lambda typed, equal: typed),
    "less-than-or-equals": (lambda d: "sh:property [ sh:path ex:v ; sh:lessThanOrEquals ex:r ] , "
                                      "[ sh:path ex:r ; sh:lessThanOrEquals ex:v ]",
                            lambda typed, equal: equal),
    "less-than": (lambda d: "sh:or ( [ sh:property [ sh:path ex:v ; sh:lessThan ex:r ] ] "
                            "[ sh:property [ sh:path ex:r ; sh:lessThan ex:v ] ] "
                            "[ sh:property [ sh:path ex:v ; sh:lessThanOrEquals ex:r ] ] )",
                  lambda typed, equal: typed),
    "sparql-order": (lambda d: sparql("FILTER (!COALESCE(?v <= ?r && ?v >= ?r, false))"),
                     lambda typed, equal: equal),
    # "=" alone, as the native plans run it: a violation when the values are equal.
    "sparql-equal": (lambda d: sparql("FILTER (?v = ?r)"), lambda typed, equal: not equal),
    "sparql-cast": (lambda d: sparql(f"FILTER (!COALESCE(<{XSD}{d}>(?v) = ?r, false))"),
                    lambda typed, equal: equal),
}


def sparql(filter_text):
    return ('sh:sparql [ sh:select """SELECT $this WHERE { $this <http://ex/v> ?v ; <http://ex/r> ?r . '
            + filter_text + ' }""" ]')


@pytest.mark.parametrize("road", sorted(ROADS))
@pytest.mark.parametrize("check", sorted(CHECKS))
@pytest.mark.parametrize("literal, datatype, reference, typed, equal", LITERALS)
def test_every_road_and_check_reads_one_value(road, check, literal, datatype, reference, typed, equal):
    shape, expected = CHECKS[check]
    shapes = (PREFIXES + "ex:S a sh:NodeShape ; sh:targetNode ex:a ; "
              + shape(datatype).replace("REF", reference) + " .").encode()
    data = (PREFIXES + f"ex:a ex:v {literal} ; ex:r {reference} .").encode()
    assert ROADS[road](shapes, data) is expected(typed, equal)


# Only the reading of the value changes: the literal is reported as written,
# and term equality (sh:hasValue, sh:in, sameTerm) still tells " 5 " from 5.
SPACED = f'" 5 "^^<{XSD}integer>'
KEEPS_FORM_SHAPES = (PREFIXES + "ex:S a sh:NodeShape ; sh:targetNode ex:a ; sh:property [ sh:path ex:v ; "
                     "sh:maxExclusive 5 ] , [ sh:path ex:v ; sh:hasValue 5 ] , [ sh:path ex:v ; sh:in ( 5 ) ] ; "
                     + sparql("FILTER (sameTerm(?v, 5))") + " .").encode()
KEEPS_FORM_DATA = (PREFIXES + 'ex:a ex:v " 5 "^^xsd:integer ; ex:r 5 .').encode()


def test_the_w3c_report_keeps_the_literals_form():
    result = _vezuzo._validate_w3c(data=KEEPS_FORM_DATA, data_format="turtle", shapes=KEEPS_FORM_SHAPES)
    components = sorted(line.split(" in ")[1] for line in result.results_text.splitlines()
                        if line.startswith("Constraint Violation in "))
    assert components == ["HasValueConstraintComponent", "InConstraintComponent",
                          "MaxExclusiveConstraintComponent"], result.results_text
    values = [line.split(" ", 2)[2] for line in result._report_ntriples.splitlines()
              if " <http://www.w3.org/ns/shacl#value> " in line]
    assert values == [SPACED + " .", SPACED + " ."], result._report_ntriples


def test_the_algebra_result_keeps_the_literals_form():
    result = _vezuzo._validate_algebra(data=KEEPS_FORM_DATA, data_format="turtle", shapes=KEEPS_FORM_SHAPES)
    [violation] = result.violations
    kind = _vezuzo.ConstraintKind
    values = {reason.constraint.kind: reason.value for reason in violation.reasons}
    assert values == {kind.ValueType: SPACED, kind.Constant: SPACED, kind.Cardinality: "<http://ex/a>"}, values
