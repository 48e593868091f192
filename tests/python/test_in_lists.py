"""sh:in with a list of thousands of values, on every road: the same values
outside the list (matched as RDF terms: "01" is not 1, a language tag in
another case is the same tag), and no road gives up on the length of the
list (an evidence tree stays within its node budget); the evidence of a value
outside still names every allowed one."""

import json
import re

import pytest

from davuziri import _vezuzo

EX = "http://example.org/"
XSD = "http://www.w3.org/2001/XMLSchema#"
MEMBERS = 1500

# Listed values met in the data besides ex:vN, and the values the list lacks
# (Turtle, N-Triples).
LISTED = ['1', '"chat"@EN', '"x"']
OUTSIDE = [("ex:outside", f"<{EX}outside>"), ('"01"^^xsd:integer', f'"01"^^<{XSD}integer>'),
           ('"chat"@de', '"chat"@de'), ('"chat"', '"chat"'), ('"1"', '"1"'), ("_:b", "_:b")]
PREFIXES = f"@prefix sh: <http://www.w3.org/ns/shacl#> .\n@prefix ex: <{EX}> .\n@prefix xsd: <{XSD}> .\n"
SHAPES = (PREFIXES + "ex:S a sh:NodeShape ; sh:targetClass ex:T ; sh:property [ sh:path ex:p ; sh:in ( "
          + " ".join(f"ex:v{i}" for i in range(MEMBERS - 3)) + ' 1 "chat"@en "x" ) ] .\n').encode()
# A focus per value: the last ones of the list, then the outsiders.
FOCI = 300


def data_text(one_focus):
    """One focus with every listed value and every outsider, or a focus per value."""
    values = [f"ex:v{(i * 7) % (MEMBERS - 3)}" for i in range(MEMBERS - 3)] + LISTED + [t for t, _ in OUTSIDE]
    if one_focus:
        return (PREFIXES + "ex:f a ex:T ; ex:p " + " , ".join(values) + " .\n").encode()
    return (PREFIXES + "".join(f"ex:f{i} a ex:T ; ex:p {v} .\n" for i, v in enumerate(values[-FOCI:]))).encode()


def expected(one_focus):
    """(focus, value) of each value outside the list, as N-Triples."""
    first = FOCI - len(OUTSIDE)
    return sorted((f"<{EX}f>" if one_focus else f"<{EX}f{first + i}>", nt) for i, (_, nt) in enumerate(OUTSIDE))


def unlabelled(term):
    """Blank nodes all alike: each road labels its own."""
    return "_:b" if term.startswith("_:") else term


def algebra_pairs(result):
    return sorted((v.focus_node, unlabelled(r.value)) for v in result.violations for r in v.reasons)


def w3c_pairs(result):
    # Read from N-Triples as written: a graph parser would make "01" the integer 1.
    fields = {}
    triple = re.compile(r'^(\S+) <http://www.w3.org/ns/shacl#(focusNode|value)> (.+) \.$')
    for line in result._report_ntriples.splitlines():
        if m := triple.match(line):
            fields.setdefault(m[1], {})[m[2]] = unlabelled(m[3])
    return sorted((f["focusNode"], f["value"]) for f in fields.values())


def failing_foci(pairs):
    return sorted({focus for focus, _ in pairs})


ROADS = {
    "w3c": lambda data: w3c_pairs(_vezuzo._validate_w3c(data=data, shapes=SHAPES)),
    "algebra": lambda data: algebra_pairs(_vezuzo._validate_algebra(data=data, shapes=SHAPES)),
    "prepared": lambda data: algebra_pairs(_vezuzo.PreparedValidator(shapes=SHAPES).validate_algebra(data)),
    "evidence": lambda data: failing_foci(
        (f.focus, None) for s in _vezuzo.EvidenceSession(shapes=SHAPES, data=data).validate().statements
        for f in s.selected_foci if f.status == "fail"),
    "failures": lambda data: failing_foci(
        (p.focus, None) for p in _vezuzo.EvidenceSession(shapes=SHAPES, data=data).find_failures()[1]),
    "repair": lambda data: failing_foci(
        (w.focus, None) for w in _vezuzo.RepairSession(shapes=SHAPES, data=data).witnesses()),
}


@pytest.mark.parametrize("one_focus", [True, False], ids=["one focus", "a focus per value"])
@pytest.mark.parametrize("road", ROADS)
def test_every_road_finds_the_values_outside_a_long_list(road, one_focus):
    pairs = expected(one_focus)
    got = ROADS[road](data_text(one_focus))
    assert got == (pairs if road in ("w3c", "algebra", "prepared") else failing_foci(pairs))


def test_the_evidence_of_a_value_outside_names_every_allowed_value():
    (witness,) = _vezuzo.RepairSession(shapes=SHAPES, data=data_text(True)).witnesses()
    per_value = json.loads(witness.to_json())["evidence"]["details"]["per_value"]
    allowed = ([{"type": "uri", "value": f"{EX}v{i}"} for i in range(MEMBERS - 3)]
               + [{"type": "literal", "value": "1", "datatype": XSD + "integer"},
                  {"type": "literal", "value": "chat", "language": "en"}, {"type": "literal", "value": "x"}])
    assert len(per_value) == len(OUTSIDE)
    for value, failure in per_value:
        assert [b["details"]["expected"]["TestConst"] for b in failure["details"]["branches"]] == allowed
