"""The module functions _validate_w3c, _validate_algebra and _infer over a small
people fixture: a minCount (Warning), a datatype, a SPARQL constraint and a
triple rule."""

import inspect
import pathlib

import pytest
import rdflib
import rdflib.compare

from davuziri import _vezuzo

FIXTURES = pathlib.Path(__file__).parent / "fixtures"
SHAPES = (FIXTURES / "people-shapes.ttl").read_bytes()
DATA = (FIXTURES / "people-data.ttl").read_bytes()
EX = "http://example.org/"
SH = rdflib.Namespace("http://www.w3.org/ns/shacl#")


def w3c(**kwargs):
    kwargs.setdefault("data", DATA)
    kwargs.setdefault("shapes", SHAPES)
    return _vezuzo._validate_w3c(**kwargs)


def algebra(**kwargs):
    kwargs.setdefault("data", DATA)
    kwargs.setdefault("shapes", SHAPES)
    return _vezuzo._validate_algebra(**kwargs)


def test_w3c_report_reads_back_with_every_result():
    result = w3c()
    assert not result and result.conforms is False
    assert repr(result) == "W3cResult(conforms=False)"
    graph = rdflib.Graph().parse(data=result.report_turtle, format="turtle")
    (report,) = graph.subjects(rdflib.RDF.type, SH.ValidationReport)
    assert graph.value(report, SH.conforms).toPython() is False
    found = {(str(graph.value(r, SH.focusNode)), str(graph.value(r, SH.sourceConstraintComponent)).split("#")[1])
             for r in graph.objects(report, SH.result)}
    assert found == {
        (EX + "bob", "MinCountConstraintComponent"),
        (EX + "bob", "DatatypeConstraintComponent"),
        (EX + "carol", "SPARQLConstraintComponent"),
    }
    # The N-Triples form is the same graph.
    nt = rdflib.Graph().parse(data=result._report_ntriples, format="nt")
    assert rdflib.compare.isomorphic(graph, nt)
    assert result.report_turtle.startswith(
        "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
        "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
        "@prefix sh: <http://www.w3.org/ns/shacl#> .\n"
        "@prefix xsd: <http://www.w3.org/2001/XMLSchema#> .\n")


def test_w3c_summary_lists_each_result_block():
    text = w3c().results_text
    assert text.startswith("Validation Report\nConforms: False\nResults (3):\n")
    assert "Constraint Violation in MinCountConstraintComponent\n  Severity: sh:Warning\n" in text
    assert "  Focus Node: <http://example.org/bob>\n" in text
    assert "  Result Path: <http://example.org/name>\n" in text
    assert "  Message: A person does not know themself\n" in text
    assert text.endswith("\n\n")


def test_minimum_severity_decides_conformance_not_the_results():
    # Only the SPARQL and datatype results are Violations; dropping them leaves a Warning.
    only_warning = w3c(data=DATA.replace(b"ex:age \"old\"", b"ex:age 7").replace(b"ex:knows ex:carol", b""))
    assert not only_warning.conforms
    relaxed = w3c(data=DATA.replace(b"ex:age \"old\"", b"ex:age 7").replace(b"ex:knows ex:carol", b""),
                  minimum_severity="Violation")
    assert relaxed.conforms and "Results (1):" in relaxed.results_text
    a = algebra(data=DATA.replace(b"ex:age \"old\"", b"ex:age 7").replace(b"ex:knows ex:carol", b""),
                minimum_severity="violation")
    assert a and repr(a) == "AlgebraResult(conforms=True)" and len(a.violations) == 1


def test_conforming_runs_have_the_short_summaries():
    shapes_only = b"@prefix ex: <http://example.org/> . ex:x ex:y ex:z ."
    result = _vezuzo._validate_w3c(data=b"")
    assert result.conforms and result.results_text == "Validation Report\nConforms: True\n"
    a = _vezuzo._validate_algebra(data=b"", shapes=shapes_only)
    assert a.results_text == "Validation Report\nConforms: True"


def test_algebra_result_objects():
    result = algebra()
    assert repr(result) == "AlgebraResult(conforms=False, violations=2)"
    bob, carol = result.violations
    assert bob.focus_node == "<http://example.org/bob>"
    assert bob.shape_name == "http://example.org/PersonShape"
    assert repr(bob).startswith('Violation(focus_node="<http://example.org/bob>", shape=Some("')
    assert {r.constraint_kind for r in bob.reasons} >= {_vezuzo.ConstraintKind.Cardinality}
    by_kind = {r.constraint_kind: r for r in bob.reasons}
    count = by_kind[_vezuzo.ConstraintKind.Cardinality]
    assert count.observed_count == 0 and count.severity == "Warning" and count.sparql_diagnostic is None
    assert count.constraint.kind is _vezuzo.ConstraintKind.Cardinality
    assert str(count.constraint) == count.constraint.definition
    assert repr(count.constraint).startswith(f"Constraint(id={count.constraint.id}, kind=Cardinality, render=")
    assert count.constraint.json == count.constraint.json and count.constraint.json.startswith("{")
    (sparql,) = carol.reasons
    assert sparql.constraint_kind is _vezuzo.ConstraintKind.Sparql
    diagnostic = sparql.sparql_diagnostic
    assert diagnostic.bindings[0] == ("this", "<http://example.org/carol>")
    assert "?this <http://example.org/knows> ?this" in diagnostic.query
    # Same objects on every read, new lists.
    assert result.violations is not result.violations
    assert all(a is b for a, b in zip(result.violations, result.violations))
    assert bob.reasons[0] is bob.reasons[0] and bob.reasons[0].constraint is bob.reasons[0].constraint


def test_algebra_summary_layout():
    text = algebra().results_text
    assert text.startswith("Validation Report\nConforms: False\n\nViolation result in http://example.org/PersonShape "
                           "(<http://example.org/bob>):\n")
    assert "  Severity: Warning\n" in text
    assert "  SPARQL:\n    Query:\n" in text and "    Bound:\n      $this = <http://example.org/carol>\n" in text
    assert not text.endswith("\n\n")
    assert algebra().results_text == text


@pytest.mark.parametrize("call", [w3c, algebra])
def test_keep_inferred_keeps_the_rule_triples(call):
    kept = call(keep_inferred=True)._inferred_ntriples
    lines = sorted(kept.splitlines())
    assert lines == [f"<{EX}{who}> <{EX}checked> \"true\"^^<http://www.w3.org/2001/XMLSchema#boolean> ."
                     for who in ("alice", "bob", "carol")]
    assert call()._inferred_ntriples == ""
    assert call(keep_inferred=True, run_infer=False)._inferred_ntriples == ""


def test_infer_returns_the_graph_and_the_new_triples():
    result = _vezuzo._infer(data=DATA, shapes=SHAPES)
    assert result.inferred_count == 3 and repr(result) == "InferResult(inferred=3)"
    assert result.inferred_ntriples == result._inferred_ntriples
    graph = rdflib.Graph().parse(data=result.graph_ntriples, format="nt")
    data = rdflib.Graph().parse(data=DATA, format="turtle")
    assert len(graph) == len(data) + 3
    assert bool(result)
    # An explicit empty shapes graph is no error here: the data comes back as is.
    empty = _vezuzo._infer(data=DATA, shapes=b"")
    assert empty.inferred_count == 0 and empty.diagnostics == [] and empty.inferred_ntriples == ""
    assert rdflib.compare.isomorphic(rdflib.Graph().parse(data=empty.graph_ntriples, format="nt"), data)
    # Without shapes, the rules in the data graph run; shapes_format is never looked at.
    embedded = _vezuzo._infer(data=DATA + SHAPES, shapes_format="bogus")
    assert embedded.inferred_count == 3


def test_infer_reports_rules_it_could_not_lower():
    shapes = SHAPES + b"ex:Odd a sh:NodeShape ; sh:targetClass ex:Person ; sh:rule [ a sh:SPARQLRule ] .\n"
    result = _vezuzo._infer(data=DATA, shapes=shapes)
    assert result.diagnostics, "a rule without a construct query must be reported"


def test_entry_shape_names_limit_the_entry_points():
    result = algebra(entry_shape_names=["http://example.org/NameShape"])
    assert all(v.shape_name == "http://example.org/NameShape" for v in result.violations)
    assert [v.focus_node for v in algebra(entry_shape_names=[]).violations] == \
        [v.focus_node for v in algebra().violations]
    with pytest.raises(TypeError) as raised:
        algebra(entry_shape_names="http://example.org/NameShape")
    assert "entry_shape_names" in " ".join(getattr(raised.value, "__notes__", [])) + str(raised.value)


def test_signatures():
    params = list(inspect.signature(_vezuzo._validate_w3c).parameters.values())
    assert [p.name for p in params] == [
        "data", "data_path", "data_format", "shapes", "shapes_path", "shapes_format", "graph_mode",
        "entry_shape_names", "run_infer", "minimum_severity", "sort_results", "on_unsupported", "base",
        "keep_inferred", "max_inference_passes", "max_inferred_triples", "inference_time_limit", "max_results",
        "keep_shapes_labels"]
    assert all(p.kind is p.POSITIONAL_OR_KEYWORD for p in params)
    assert params[2].default == "auto" and params[13].default is False and params[17].default is None
    assert params[18].default is False
    # The algebra call takes all but max_results and keep_shapes_labels.
    assert str(inspect.signature(_vezuzo._validate_algebra)) == \
        str(inspect.signature(_vezuzo._validate_w3c)).replace(", max_results=None, keep_shapes_labels=False", "")
    assert str(inspect.signature(_vezuzo._infer)) == (
        "(data=None, data_path=None, data_format='auto', shapes=None, shapes_path=None, "
        "shapes_format='auto', on_unsupported='ignore', base=None, "
        "max_inference_passes=None, max_inferred_triples=None, inference_time_limit=None)")
    assert _vezuzo._validate_w3c.__doc__.startswith("Run W3C-report-path validation.")
    assert _vezuzo._infer.__doc__.startswith("Run SHACL-AF forward-chaining rules to a fixed point.")


# The first failing check decides, in this order: data input, shapes input,
# graph_mode, minimum_severity, on_unsupported.
OPTION_ERRORS = [
    (dict(data=None), "data is required"),
    (dict(data=b"", data_path="x", graph_mode="bad"), "data must provide bytes or a path, not both"),
    (dict(data_format="Turtle", graph_mode="bad"), "unknown RDF format \"Turtle\"; expected 'auto', 'turtle', or 'nt'"),
    (dict(shapes_path="x", graph_mode="bad"), "shapes must provide bytes or a path, not both"),
    (dict(graph_mode="Data", minimum_severity="bad"),
     "unknown graph_mode \"Data\"; expected 'data', 'union', or 'union-all'"),
    (dict(minimum_severity="bad", on_unsupported="bad"),
     "unknown minimum_severity \"bad\"; expected 'info', 'warning', or 'violation'"),
    (dict(on_unsupported="Loud"), "unknown on_unsupported \"Loud\"; expected 'ignore' or 'error'"),
    (dict(shapes=b""), "explicit shapes graph is empty; omit the shapes argument or pass None to use shapes "
                       "embedded in the data graph"),
]


@pytest.mark.parametrize("call", [w3c, algebra])
@pytest.mark.parametrize("kwargs,message", OPTION_ERRORS)
def test_option_errors_come_in_order(call, kwargs, message):
    with pytest.raises(ValueError) as raised:
        call(**kwargs)
    assert str(raised.value) == message


@pytest.mark.parametrize("kwargs,name", [
    (dict(data="text"), "data"),
    (dict(data_path=b"x"), "data_path"),
    (dict(data_format=None), "data_format"),
    (dict(graph_mode=1), "graph_mode"),
    (dict(entry_shape_names=[1]), "entry_shape_names"),
    (dict(run_infer=1), "run_infer"),
    (dict(sort_results=None), "sort_results"),
    (dict(base=3), "base"),
    (dict(keep_inferred="yes"), "keep_inferred"),
])
def test_wrong_types_name_the_argument(kwargs, name):
    for call in (w3c, algebra):
        with pytest.raises(TypeError) as raised:
            call(**kwargs)
        assert str(raised.value).startswith(f"argument '{name}': "), raised.value
        assert f"while processing '{name}'" in getattr(raised.value, "__notes__", [""])[0]


def _prepared():
    return _vezuzo.PreparedValidator(shapes=SHAPES)


# Every entry point converts through the same helpers: one wrong argument each.
@pytest.mark.parametrize("call,kwargs,name,text", [
    (_vezuzo._validate_w3c, dict(data=5, shapes=b""), "data", "'int' object is not an instance of 'bytes'"),
    (_vezuzo._validate_w3c, dict(data=DATA, max_results="1"), "max_results",
     "'str' object is not an instance of 'int'"),
    (_vezuzo._validate_algebra, dict(data=DATA, shapes_path=b"s.ttl"), "shapes_path",
     "'bytes' object is not an instance of 'str'"),
    (_vezuzo._infer, dict(data=DATA, on_unsupported=1), "on_unsupported", "'int' object is not an instance of 'str'"),
    (_vezuzo._infer, dict(data=DATA, max_inference_passes=1.5), "max_inference_passes",
     "'float' object is not an instance of 'int'"),
    (_vezuzo._infer, dict(data=DATA, inference_time_limit="9"), "inference_time_limit",
     "'str' object is not an instance of 'float'"),
    (_vezuzo.PreparedValidator, dict(shapes="text"), "shapes", "'str' object is not an instance of 'bytes'"),
    (_vezuzo.PreparedValidator, dict(shapes=SHAPES, keep_shapes_labels=1), "keep_shapes_labels",
     "'int' object is not an instance of 'bool'"),
    (lambda **k: _prepared().validate_w3c(**k), dict(data=DATA, sort_results="no"), "sort_results",
     "'str' object is not an instance of 'bool'"),
    (lambda **k: _prepared().infer(**k), dict(data=[DATA]), "data", "'list' object is not an instance of 'bytes'"),
    (lambda **k: _prepared().witnesses(**k), dict(data=DATA, key_path=3), "key_path",
     "'int' object is not an instance of 'str'"),
    (_vezuzo.EvidenceSession, dict(shapes=SHAPES, data=DATA, graph_mode=None), "graph_mode",
     "'None' is not an instance of 'str'"),
    (_vezuzo.RepairSession, dict(shapes=SHAPES, data=DATA, run_infer="yes"), "run_infer",
     "'str' object is not an instance of 'bool'"),
    (_vezuzo.expand_evidence_json, dict(compact=b"{}"), "compact", "'bytes' object is not an instance of 'str'"),
    (lambda **k: _vezuzo.RepairPlan().count(**k), dict(node_id=-1, n=1), "node_id",
     "out of range integral type conversion attempted"),
])
def test_every_entry_point_names_the_argument_it_could_not_convert(call, kwargs, name, text):
    with pytest.raises((TypeError, OverflowError)) as raised:
        call(**kwargs)
    assert str(raised.value) == f"argument '{name}': {text}"


MALFORMED = {
    "turtle": b"@prefix ex: <http://example.org/> . ex:a ex:b ",
    "nt": b"<http://example.org/a> <http://example.org/b> \"unterminated .\n",
    "auto": b"<?xml version='1.0'?><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description",
    "auto-json": b"{\"@context\": ",
    "auto-trig": b"@prefix ex: <http://example.org/> . ex:g { ex:a ex:b ",
    "auto-binary": bytes(range(256)) * 4,
}


@pytest.mark.parametrize("name", sorted(MALFORMED))
def test_malformed_documents_fail_cleanly(name):
    fmt = name.split("-")[0]
    for call in (_vezuzo._validate_w3c, _vezuzo._validate_algebra, _vezuzo._infer):
        try:
            call(data=MALFORMED[name], data_format=fmt)
        except ValueError as error:
            assert str(error).startswith("parse error: ")
        try:
            call(data=DATA, shapes=MALFORMED[name], shapes_format=fmt)
        except ValueError as error:
            assert str(error).startswith("parse error: ")


def test_file_inputs_and_unreadable_paths(tmp_path):
    data = tmp_path / "data.ttl"
    data.write_bytes(DATA)
    result = _vezuzo._validate_w3c(data_path=str(data), shapes_path=str(FIXTURES / "people-shapes.ttl"))
    assert "Results (3):" in result.results_text
    with pytest.raises(ValueError, match=r"^failed to open .*missing\.ttl: "):
        _vezuzo._validate_w3c(data_path=str(tmp_path / "missing.ttl"))
    with pytest.raises(ValueError, match=r"^failed to open /dev/zero: not a regular file"):
        _vezuzo._validate_w3c(data_path="/dev/zero")


def test_custom_severity_keeps_its_own_iri_in_the_summaries():
    shapes = b"""@prefix sh: <http://www.w3.org/ns/shacl#> .
        @prefix ex: <http://example.org/> .
        ex:S a sh:NodeShape ; sh:targetClass ex:Person ;
          sh:property [ sh:path ex:name ; sh:minCount 1 ; sh:severity ex:Critical ] ."""
    text = _vezuzo._validate_w3c(data=DATA, shapes=shapes).results_text
    assert "  Severity: <http://example.org/Critical>\n" in text and "sh:Critical" not in text
    (violation,) = _vezuzo._validate_algebra(data=DATA, shapes=shapes).violations
    assert violation.reasons[0].severity == "http://example.org/Critical"


@pytest.mark.parametrize("mode", ["data", "union", "union-all"])
def test_every_graph_mode_finds_the_same_results(mode):
    assert "Results (3):" in w3c(graph_mode=mode).results_text
    assert len(algebra(graph_mode=mode).violations) == 2


def _session():
    return _vezuzo.EvidenceSession(shapes=SHAPES, data=DATA)


TYPO = EX + "NameShap"
ENTRY_ROADS = {
    "_validate_w3c": lambda names: w3c(entry_shape_names=names),
    "_validate_algebra": lambda names: algebra(entry_shape_names=names),
    "PreparedValidator.validate_w3c":
        lambda names: _vezuzo.PreparedValidator(shapes=SHAPES).validate_w3c(data=DATA, entry_shape_names=names),
    "PreparedValidator.validate_algebra":
        lambda names: _vezuzo.PreparedValidator(shapes=SHAPES).validate_algebra(data=DATA, entry_shape_names=names),
    "EvidenceSession.validate": lambda names: _session().validate(entry_shape_names=names),
    "EvidenceSession.revalidate": lambda names: _session().revalidate(
        _vezuzo.RepairDelta.from_ntriples(add=""), entry_shape_names=names),
    "EvidenceSession.validate_conformance": lambda names: _session().validate_conformance(entry_shape_names=names),
    "EvidenceSession.find_failures": lambda names: _session().find_failures(entry_shape_names=names),
}


@pytest.mark.parametrize("road", sorted(ENTRY_ROADS))
def test_entry_names_matching_no_shape_are_refused_on_every_road(road):
    call = ENTRY_ROADS[road]
    # A typo once turned the violating fixture into a pass.
    with pytest.raises(ValueError) as raised:
        call([EX + "NameShape", TYPO, " <urn:x:Other> "])
    assert str(raised.value) == (f'entry_shape_names "{TYPO}", " <urn:x:Other> " '
                                 "match no shape in the shapes graph")
    assert raised.value.unmatched == [TYPO, " <urn:x:Other> "]
    # Known names pass, bare, bracketed or padded.
    call([EX + "NameShape", f" <{EX}NameShape> "])
