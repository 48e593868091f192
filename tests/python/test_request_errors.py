"""What the validation calls hand the Python layer besides texts: load
errors that name their input and the reader's position, max_results on the
W3C report, and entry shape names given as prefixed names."""

import pathlib
import re

import pytest
import rdflib

from davuziri import _vezuzo

FIXTURES = pathlib.Path(__file__).parent / "fixtures"
SHAPES = (FIXTURES / "people-shapes.ttl").read_bytes()
DATA = (FIXTURES / "people-data.ttl").read_bytes()
EX = "http://example.org/"
SH = rdflib.Namespace("http://www.w3.org/ns/shacl#")

# A statement left open on line 3: the reader stops at the end of input.
BROKEN_TURTLE = b"@prefix ex: <http://example.org/> .\nex:a ex:b ex:c .\nex:d ex:e ;\n  ex:f ]\n"
BROKEN_NT = b"<http://e/a> <http://e/b> <http://e/c> .\n<http://e/a> <http://e/b> \"open .\n"

LOAD_ROADS = {
    "_validate_w3c": lambda **kw: _vezuzo._validate_w3c(**kw),
    "_validate_algebra": lambda **kw: _vezuzo._validate_algebra(**kw),
    "_infer": lambda **kw: _vezuzo._infer(**kw),
    "PreparedValidator": lambda data=None, data_path=None, data_format="auto", **kw:
        _vezuzo.PreparedValidator(**kw).validate_w3c(data=data, data_path=data_path, data_format=data_format),
    "EvidenceSession": lambda **kw: _vezuzo.EvidenceSession(**kw),
}


def raised_by(call, **kwargs):
    with pytest.raises(ValueError) as raised:
        call(**kwargs)
    return raised.value


def assert_positioned(error, input_name, path, line):
    assert (error.input, error.path, error.line) == (input_name, path, line)
    assert isinstance(error.column, int) and error.column >= 1
    assert error.reason and not re.match(r"line \d", error.reason)
    # The text raised is the one callers always saw, and it holds the record.
    assert str(error).startswith("parse error: ")
    assert str(error).endswith(f"line {error.line}, column {error.column}: {error.reason}")


@pytest.mark.parametrize("road", sorted(LOAD_ROADS))
@pytest.mark.parametrize("fmt", ["auto", "turtle"])
def test_a_syntax_error_names_its_input_and_position(road, fmt):
    call = LOAD_ROADS[road]
    error = raised_by(call, data=BROKEN_TURTLE, data_format=fmt, shapes=SHAPES)
    assert_positioned(error, "data", None, 4)
    error = raised_by(call, data=DATA, shapes=BROKEN_TURTLE, shapes_format=fmt)
    assert_positioned(error, "shapes", None, 4)


def test_the_data_graph_as_its_own_shapes_graph_is_the_data_input():
    error = raised_by(_vezuzo._validate_w3c, data=BROKEN_TURTLE)
    assert_positioned(error, "data", None, 4)


def test_n_triples_errors_carry_their_position_too():
    error = raised_by(_vezuzo._validate_w3c, data=BROKEN_NT, data_format="nt", shapes=SHAPES)
    assert_positioned(error, "data", None, 2)
    assert str(error).startswith("parse error: N-Triples syntax error: line 2, column ")


@pytest.mark.parametrize("road", ["_validate_w3c", "PreparedValidator", "EvidenceSession"])
# Streamed (a Turtle extension), read whole and sniffed (no extension), and
# streamed under a named format.
@pytest.mark.parametrize("suffix,fmt", [(".ttl", "auto"), ("", "auto"), (".rdf", "turtle")])
def test_files_name_their_path(tmp_path, road, suffix, fmt):
    call = LOAD_ROADS[road]
    broken = tmp_path / f"broken{suffix}"
    broken.write_bytes(BROKEN_TURTLE)
    shapes = tmp_path / "shapes.ttl"
    shapes.write_bytes(SHAPES)
    error = raised_by(call, data_path=str(broken), data_format=fmt, shapes_path=str(shapes))
    assert_positioned(error, "data", str(broken), 4)
    data = tmp_path / "data.ttl"
    data.write_bytes(DATA)
    error = raised_by(call, data_path=str(data), shapes_path=str(broken), shapes_format=fmt)
    assert_positioned(error, "shapes", str(broken), 4)


@pytest.mark.parametrize("fmt", ["auto", "turtle"])
def test_a_path_that_cannot_be_opened_names_its_input(tmp_path, fmt):
    missing = tmp_path / "missing.ttl"
    error = raised_by(_vezuzo._validate_w3c, data=DATA, shapes_path=str(missing), shapes_format=fmt)
    assert (error.input, error.path, error.line, error.column) == ("shapes", str(missing), None, None)
    assert error.reason == "No such file or directory"
    assert str(error).endswith(f"failed to open {missing}: No such file or directory")
    error = raised_by(_vezuzo._validate_w3c, data_path="/dev/zero", shapes=SHAPES)
    assert (error.input, error.path, error.line) == ("data", "/dev/zero", None)
    assert error.reason.startswith("not a regular file")


def test_a_path_that_is_not_utf8_comes_back_as_given(tmp_path):
    name = str(tmp_path) + "/bad-\udcff.ttl"
    error = raised_by(_vezuzo._validate_w3c, data=DATA, shapes_path=name)
    assert error.path == name and error.input == "shapes"


def test_a_document_no_syntax_reads_has_no_position():
    error = raised_by(_vezuzo._validate_w3c, data=DATA, shapes=bytes(range(256)) * 4)
    assert str(error).startswith("parse error: failed to parse RDF using common formats: ")
    assert (error.input, error.path, error.line, error.column) == ("shapes", None, None, None)
    assert error.reason == str(error)[len("parse error: "):]


@pytest.mark.parametrize("kwargs", [
    dict(data=None),
    dict(graph_mode="bad"),
    dict(shapes=b""),
    dict(entry_shape_names=[EX + "NameShape"], max_results=-1),
])
def test_other_errors_carry_no_input(kwargs):
    error = raised_by(_vezuzo._validate_w3c, **{"data": DATA, "shapes": SHAPES, **kwargs})
    assert not hasattr(error, "input") and not hasattr(error, "unmatched")


# ---- max_results

def w3c(**kwargs):
    kwargs.setdefault("data", DATA)
    kwargs.setdefault("shapes", SHAPES)
    return _vezuzo._validate_w3c(**kwargs)


def report_results(result):
    graph = rdflib.Graph().parse(data=result._report_ntriples, format="nt")
    (report,) = graph.subjects(rdflib.RDF.type, SH.ValidationReport)
    assert graph.value(report, SH.conforms).toPython() is result.conforms
    return sorted(str(graph.value(r, SH.focusNode)) + " " + str(graph.value(r, SH.sourceConstraintComponent))
                  for r in graph.objects(report, SH.result))


def unlabelled(text):
    # Each load labels the shapes' blank nodes afresh.
    return re.sub(r"_:\w+", "_:b", text)


@pytest.mark.parametrize("validate", [
    lambda **kw: w3c(**kw),
    lambda **kw: _vezuzo.PreparedValidator(shapes=SHAPES).validate_w3c(data=DATA, **kw),
], ids=["_validate_w3c", "PreparedValidator"])
def test_max_results_keeps_the_first_results_and_the_verdict(validate):
    full = validate()
    assert "Results (3):" in full.results_text
    for limit, kept in [(0, 0), (1, 1), (2, 2), (3, 3), (10, 3), (None, 3)]:
        cut = validate(max_results=limit)
        assert cut.conforms is False
        assert len(report_results(cut)) == kept
        assert set(report_results(cut)) <= set(report_results(full))
        if kept:
            assert f"Results ({kept}):" in cut.results_text
            # The first results in report order: the summary is a prefix of the full one.
            assert unlabelled(full.results_text).startswith(
                unlabelled(cut.results_text).replace(f"Results ({kept}):", "Results (3):"))
        else:
            assert cut.results_text == "Validation Report\nConforms: False\n"


def test_max_results_never_changes_conformance():
    only_warning = DATA.replace(b"ex:age \"old\"", b"ex:age 7").replace(b"ex:knows ex:carol", b"")
    assert w3c(data=only_warning, minimum_severity="violation", max_results=0).conforms is True
    assert w3c(data=only_warning, minimum_severity="warning", max_results=0).conforms is False
    kept = w3c(data=only_warning, minimum_severity="violation", max_results=1)
    assert kept.conforms is True and "Results (1):" in kept.results_text


def test_minimum_severity_keeps_results_below_it():
    relaxed = w3c(minimum_severity="violation")
    assert "Results (3):" in relaxed.results_text and "Severity: sh:Warning" in relaxed.results_text


@pytest.mark.parametrize("value,error,text", [
    (-1, ValueError, "max_results must be at least 0, not -1"),
    (-(2 ** 70), ValueError, f"max_results must be at least 0, not {-(2 ** 70)}"),
    ("3", TypeError, "argument 'max_results': 'str' object is not an instance of 'int'"),
])
def test_max_results_refuses_what_is_no_count(value, error, text):
    with pytest.raises(error) as raised:
        w3c(max_results=value)
    assert str(raised.value) == text
    with pytest.raises(error):
        _vezuzo.PreparedValidator(shapes=SHAPES).validate_w3c(data=DATA, max_results=value)


# ---- entry shape names

ENTRY_ROADS = {
    "_validate_w3c": lambda names: w3c(entry_shape_names=names),
    "_validate_algebra": lambda names: _vezuzo._validate_algebra(data=DATA, shapes=SHAPES, entry_shape_names=names),
    "PreparedValidator.validate_w3c":
        lambda names: _vezuzo.PreparedValidator(shapes=SHAPES).validate_w3c(data=DATA, entry_shape_names=names),
    "PreparedValidator.validate_algebra":
        lambda names: _vezuzo.PreparedValidator(shapes=SHAPES).validate_algebra(data=DATA, entry_shape_names=names),
    "EvidenceSession.validate":
        lambda names: _vezuzo.EvidenceSession(shapes=SHAPES, data=DATA).validate(entry_shape_names=names),
    "EvidenceSession.revalidate": lambda names: _vezuzo.EvidenceSession(shapes=SHAPES, data=DATA).revalidate(
        _vezuzo.RepairDelta.from_ntriples(add=""), entry_shape_names=names),
    "EvidenceSession.validate_conformance":
        lambda names: _vezuzo.EvidenceSession(shapes=SHAPES, data=DATA).validate_conformance(entry_shape_names=names),
    "EvidenceSession.find_failures":
        lambda names: _vezuzo.EvidenceSession(shapes=SHAPES, data=DATA).find_failures(entry_shape_names=names),
}


def selection(result):
    if hasattr(result, "_report_ntriples"):
        return report_results(result)
    if hasattr(result, "violations"):
        return [(v.focus_node, v.shape_name) for v in result.violations]
    if isinstance(result, list):
        return len(result)
    return repr(result)


@pytest.mark.parametrize("road", sorted(ENTRY_ROADS))
def test_prefixed_entry_names_select_as_full_iris_do(road):
    call = ENTRY_ROADS[road]
    assert selection(call(["ex:NameShape"])) == selection(call([EX + "NameShape"]))
    assert selection(call([" ex:PersonShape "])) == selection(call([f"<{EX}PersonShape>"]))
    assert selection(call(["ex:NameShape"])) != selection(call(["ex:PersonShape"]))


@pytest.mark.parametrize("road", sorted(ENTRY_ROADS))
def test_unmatched_entry_names_come_back_as_given(road):
    call = ENTRY_ROADS[road]
    # "zz" is declared nowhere; "ex:Nope" is declared but names no shape.
    with pytest.raises(ValueError) as raised:
        call(["ex:NameShape", "zz:NameShape", " ex:Nope", EX + "PersonShape"])
    assert str(raised.value) == ('entry_shape_names "zz:NameShape", " ex:Nope" '
                                 "match no shape in the shapes graph")
    assert raised.value.unmatched == ["zz:NameShape", " ex:Nope"]
    assert not hasattr(raised.value, "input")


def test_full_iris_that_look_prefixed_still_match():
    shapes = b"""@prefix sh: <http://www.w3.org/ns/shacl#> .
        @prefix ex: <http://example.org/> .
        <urn:x:S> a sh:NodeShape ; sh:targetClass ex:Person ; sh:property ex:NameShape .
        ex:NameShape sh:path ex:name ; sh:minCount 1 ."""
    result = _vezuzo._validate_algebra(data=DATA, shapes=shapes, entry_shape_names=["urn:x:S"])
    assert [v.focus_node for v in result.violations] == [f"<{EX}bob>"]
