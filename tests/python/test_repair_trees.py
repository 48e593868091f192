"""Repair trees (RepairTree, RepairOrigin, Hole, Choice), their texts and walks,
and RepairDelta with the N-Triples term and document arguments."""

import pathlib

import pytest

from davuziri import _vezuzo

FIXTURES = pathlib.Path(__file__).parent / "fixtures"
EX = "http://example.org/"

RepairDelta = _vezuzo.RepairDelta


# ---- RepairDelta.from_ntriples ----


@pytest.mark.parametrize("kwargs", [{}, {"add": ""}, {"add": " \n\t", "delete": "\r\n"}])
def test_empty_delta(kwargs):
    delta = RepairDelta.from_ntriples(**kwargs)
    assert delta.is_empty is True
    assert delta.add == [] and delta.delete == []
    assert repr(delta) == "RepairDelta(add=0, delete=0)"


def test_delta_triples_as_ntriples_tuples():
    add = (
        f"<{EX}a> <{EX}p> \"x\\ny\"@en .\n"
        f"# a comment line\n"
        f"_:b1 <{EX}p> \"5\"^^<http://www.w3.org/2001/XMLSchema#integer> . # trailing comment\n"
        f"<{EX}a> <{EX}p> \"x\\ny\"@en .\n"
    )
    delta = RepairDelta.from_ntriples(add=add, delete=f"<{EX}a> <{EX}q> _:b1.")
    assert delta.add == [
        (f"<{EX}a>", f"<{EX}p>", '"x\\ny"@en'),
        ("_:b1", f"<{EX}p>", '"5"^^<http://www.w3.org/2001/XMLSchema#integer>'),
    ]
    # Labels are kept as written: a delta names nodes as the caller saw them.
    assert delta.delete == [(f"<{EX}a>", f"<{EX}q>", "_:b1")]
    assert delta.is_empty is False
    assert repr(delta) == "RepairDelta(add=2, delete=1)"
    # New lists and tuples on every access, equal in content.
    assert delta.add is not delta.add and delta.add == delta.add


def test_delta_positional_arguments_and_errors():
    delta = RepairDelta.from_ntriples("", f"<{EX}a> <{EX}p> <{EX}b> .")
    assert len(delta.delete) == 1 and delta.add == []
    with pytest.raises(TypeError, match=r"takes from 0 to 2 positional arguments but 3 were given"):
        RepairDelta.from_ntriples("", "", "")
    with pytest.raises(TypeError) as info:
        RepairDelta.from_ntriples(add=None)
    assert "while processing 'add'" in getattr(info.value, "__notes__", [])
    with pytest.raises(TypeError, match="cannot create 'builtins.RepairDelta' instances"):
        RepairDelta()


@pytest.mark.parametrize(
    "add, delete, message",
    [
        ("<http://e/a> <http://e/p> .", "", "line 1, column 27: expected '<', '_:' or '\"'"),
        ("<http://e/a> <http://e/p> <http://e/b>", "", "line 1, column 39: expected '.' after the object"),
        ("<http://e/a> <http://e/p> <http://e/b> . <http://e/c>", "", "line 1, column 42: unexpected text"),
        ('"lit" <http://e/p> <http://e/b> .', "", "line 1, column 1: subject must be an IRI or a blank node"),
        ("<http://e/a> _:p <http://e/b> .", "", "line 1, column 14: predicate must be an IRI"),
        ("<relative> <http://e/p> <http://e/b> .", "", "line 1, column 11: relative IRI <relative>"),
        ('<http://e/a> <http://e/p> "open .', "", "line 1, column 27: unterminated literal"),
        ("", "\n\n<http://e/a> <http://e/p>\n<http://e/b> .", "line 3, column 26: unexpected end of line"),
    ],
)
def test_delta_parse_errors(add, delete, message):
    with pytest.raises(ValueError) as info:
        RepairDelta.from_ntriples(add=add, delete=delete)
    assert str(info.value).startswith("cannot parse N-Triples: " + message)


def test_delta_add_is_parsed_first():
    with pytest.raises(ValueError, match="line 1, column 1"):
        RepairDelta.from_ntriples(add="bad", delete="also bad here")
