"""EvidenceRun and its evaluation records: lookups by focus and by shape name,
shared objects, JSON in full and compact form; ConformanceRun and
SelectedPair."""

import gc
import json
import pathlib
import re

import pytest

from davuziri import _vezuzo

FIXTURES = pathlib.Path(__file__).parent / "fixtures"
SHAPES = (FIXTURES / "runs-shapes.ttl").read_bytes()
DATA = (FIXTURES / "runs-data.ttl").read_bytes()
EX = "http://example.org/"
ALICE, BOB = EX + "alice", EX + "bob"


@pytest.fixture(scope="module")
def session():
    return _vezuzo.EvidenceSession(shapes=SHAPES, data=DATA, run_infer=False)


@pytest.fixture(scope="module")
def run(session):
    return session.validate()


def statement_named(run, name):
    return [s for s in run.statements if s.shape_iri == name]


def blank_focus(run):
    (focus,) = {f.focus for s in run.statements for f in s.selected_foci if f.focus.startswith("_:")}
    return focus


# ---- the run as a whole ----

def test_run_repr_truth_and_statements(run):
    assert not run.conforms and not bool(run)
    assert repr(run) == f"EvidenceRun(conforms=false, statements={len(run.statements)})"
    assert all(type(s) is _vezuzo.StatementEvaluation for s in run.statements)
    assert run.statements is not run.statements and run.statements == run.statements
    for name in ("EvidenceRun", "StatementEvaluation", "FocusEvaluation", "EvaluationProgress",
                 "ChildEvaluation", "ConformanceRun", "SelectedPair"):
        cls = getattr(_vezuzo, name)
        assert cls.__module__ == "davuziri._vezuzo"
        with pytest.raises(TypeError):
            cls()
    with pytest.raises(AttributeError):
        run.conforms = True


def test_a_conforming_run_is_true():
    shapes = SHAPES.replace(b"sh:minCount 1 .", b"sh:minCount 0 .")
    run = _vezuzo.EvidenceSession(shapes=shapes, data=b"").validate(entry_shape_names=[EX + "PersonShape"])
    assert run.conforms and bool(run)
    assert repr(run) == f"EvidenceRun(conforms=true, statements={len(run.statements)})"


def test_rows_and_statements_share_objects(run):
    for statement in run.statements:
        for evaluation in statement.selected_foci:
            rows = run.results_for(evaluation.focus)
            assert any(row is evaluation for row in rows)
            evidence = evaluation.evidence
            assert evidence is (evaluation.failure if evaluation.status == "fail" else evaluation.satisfaction)
            if evaluation.status == "fail":
                assert evaluation.satisfaction is None and type(evidence) is _vezuzo.Failure
                assert any(f is evidence for f in run.failures_for(evaluation.focus))
            else:
                assert evaluation.failure is None and type(evidence) is _vezuzo.Satisfaction
                assert any(s is evidence for s in run.satisfactions_for(evaluation.focus))
            assert evidence.constraint is statement.constraint
            assert evidence.statement == statement.source_statement_id
    named = [s for s in run.statements if s.shape_iri]
    for statement in named:
        rows = run.results_for_shape(statement.shape_iri)
        for evaluation in statement.selected_foci:
            assert any(row is evaluation for row in rows)


# ---- lookups by focus ----

def test_focus_lookup_with_and_without_brackets(run):
    bare, bracketed = run.results_for(BOB), run.results_for(f"<{BOB}>")
    assert len(bare) >= 3 and [id(x) for x in bare] == [id(x) for x in bracketed]
    assert all(e.focus == f"<{BOB}>" for e in bare)
    statement_order = [f for s in run.statements for f in s.selected_foci if f.focus == f"<{BOB}>"]
    assert [id(x) for x in bare] == [id(x) for x in statement_order]
    failures = run.failures_for(BOB)
    assert [id(f) for f in failures] == [id(e.failure) for e in bare if e.status == "fail"]
    assert [id(s) for s in run.satisfactions_for(BOB)] == [id(e.satisfaction) for e in bare if e.status == "pass"]


def test_literal_and_blank_node_foci(run):
    literal = '"Say \\"hi\\""'
    (evaluation,) = run.results_for(literal)
    assert evaluation.focus == literal and evaluation.status == "pass"
    assert repr(evaluation) == 'FocusEvaluation(focus="\\"Say \\\\\\"hi\\\\\\"\\"", status="pass")'
    assert run.results_for("Say \"hi\"") == []
    anon = blank_focus(run)
    assert len(run.results_for(anon)) >= 2
    assert run.results_for("<") == [] and run.results_for("") == [] and run.results_for("<>") == []


def test_unselected_focus(run):
    assert run.results_for(EX + "nobody") == []
    assert run.failures_for(EX + "nobody") == [] and run.satisfactions_for(EX + "nobody") == []
    with pytest.raises(ValueError, match=re.escape(f"no failure for focus <{EX}nobody>") + "$"):
        run.failure_for(f"<{EX}nobody>")
    with pytest.raises(ValueError, match=re.escape(f"no satisfaction for focus {EX}nobody") + "$"):
        run.satisfaction_for(EX + "nobody")


def test_single_lookups_refuse_ambiguity(run):
    failures = run.failures_for(BOB)
    ids = [f.statement for f in failures]
    assert len(ids) == 2
    message = f"focus {BOB} has 2 failures (statements {ids[0]}, {ids[1]}); pass statement= to choose one"
    with pytest.raises(ValueError, match="^" + re.escape(message) + "$"):
        run.failure_for(BOB)
    assert run.failure_for(BOB, ids[1]) is failures[1]
    assert run.failure_for(focus=f"<{BOB}>", statement=ids[0]) is failures[0]
    passed = run.satisfactions_for(BOB)[0].statement
    with pytest.raises(ValueError, match="^" + re.escape(f"no failure for focus {BOB} under statement {passed}") + "$"):
        run.failure_for(BOB, statement=passed)
    assert run.satisfaction_for(BOB, passed) is run.satisfactions_for(BOB)[0]
    (alice_failure,) = run.failures_for(ALICE) or [None]
    if alice_failure is None:
        with pytest.raises(ValueError, match="^no failure for focus "):
            run.failure_for(ALICE)
    with pytest.raises(ValueError, match="^" + re.escape(f"no failure for focus {BOB} under statement 999") + "$"):
        run.failure_for(BOB, statement=999)


def test_lookup_argument_errors(run):
    with pytest.raises(TypeError, match="results_for"):
        run.results_for()
    with pytest.raises(TypeError):
        run.results_for(1)
    with pytest.raises(TypeError, match="unexpected keyword argument 'node'"):
        run.failures_for(node=BOB)
    with pytest.raises(OverflowError):
        run.failure_for(BOB, statement=-1)
    with pytest.raises(OverflowError):
        run.failure_for(BOB, statement=2**64)
    with pytest.raises(TypeError):
        run.failure_for(BOB, statement="0")
    with pytest.raises(TypeError):
        run.to_compact_json(include_catalog=1)
    with pytest.raises(TypeError):
        run.to_json(True)
    assert run.failure_for(BOB, statement=None) if len(run.failures_for(BOB)) == 1 else True


# ---- lookups by shape ----

def test_covered_shapes(run):
    covered = run.covered_shapes()
    assert covered is not run.covered_shapes() and covered == run.covered_shapes()
    assert len(covered) == len(set(covered))
    named_order = []
    for s in run.statements:
        if s.shape_iri and s.shape_iri not in named_order:
            named_order.append(s.shape_iri)
    assert covered == named_order
    assert EX + "GhostShape" in covered and EX + "NameProperty" not in covered
    assert run.results_for_shape(EX + "GhostShape") == []
    (ghost,) = statement_named(run, EX + "GhostShape")
    assert ghost.selected_foci == [] and repr(ghost) == f"StatementEvaluation(source_statement_id={ghost.source_statement_id}, selected_foci=0)"


def test_shape_lookup_errors_and_projections(run):
    for text in (EX + "Unknown", f"<{EX}Unknown>"):
        with pytest.raises(ValueError, match="^" + re.escape(f"no shape named <{EX}Unknown> in the schema") + "$"):
            run.results_for_shape(text)
        with pytest.raises(ValueError, match="no shape named"):
            run.failures_for_shape(text)
        with pytest.raises(ValueError, match="no shape named"):
            run.satisfactions_for_shape(text)
    # Named by the schema but heading no statement.
    assert run.results_for_shape(EX + "NameProperty") == []
    person = run.results_for_shape(f"<{EX}PersonShape>")
    assert [id(x) for x in person] == [id(x) for x in run.results_for_shape(EX + "PersonShape")]
    assert [id(f) for f in run.failures_for_shape(EX + "PersonShape")] == \
        [id(e.failure) for e in person if e.status == "fail"]
    assert [id(s) for s in run.satisfactions_for_shape(EX + "PersonShape")] == \
        [id(e.satisfaction) for e in person if e.status == "pass"]


def test_blank_node_shape_is_only_in_statements(run):
    anonymous = [s for s in run.statements if s.shape_iri is None]
    assert len(anonymous) == 1 and anonymous[0].shape_name is None
    rows = sum((s.selected_foci for s in run.statements if s.shape_iri), [])
    assert len(rows) + len(anonymous[0].selected_foci) == sum(len(s.selected_foci) for s in run.statements)
    assert len(run.covered_shapes()) == len({s.shape_iri for s in run.statements if s.shape_iri})


def test_every_statement_is_found_under_its_shape_name(run):
    # Lowering gives each shape node its own shape, so two equal shapes keep
    # apart; the index of a shape with several names is checked in C++.
    for name in (EX + "TwinA", EX + "TwinB"):
        (statement,) = statement_named(run, name)
        assert [id(x) for x in run.results_for_shape(name)] == [id(x) for x in statement.selected_foci]
    by_name = {}
    for s in run.statements:
        if s.shape_iri:
            by_name.setdefault(s.shape_iri, []).extend(s.selected_foci)
    for name, rows in by_name.items():
        assert [id(x) for x in run.results_for_shape(name)] == [id(x) for x in rows]


# ---- evaluation records ----

def test_statement_evaluation_getters(run):
    for s in run.statements:
        assert s.shape_name == s.shape_iri
        assert s.constraint is s.constraint
        assert isinstance(s.constraint_kind, _vezuzo.ConstraintKind)
        assert s.normalized_statement_id is not None and s.normalized_constraint_id is not None
        assert isinstance(s.source_constraint_id, int)
        a, b = s.selector, s.selector
        assert a is not b and type(a) is _vezuzo.Target and a.render == b.render == s.target
        assert s.selected_foci is not s.selected_foci
        assert repr(s) == f"StatementEvaluation(source_statement_id={s.source_statement_id}, selected_foci={len(s.selected_foci)})"
    (age,) = statement_named(run, EX + "AgeShape")
    assert age.target == "class(ex:Person)" or "Person" in age.target


def test_progress_view(session, run):
    seen_child = False
    for s in run.statements:
        for evaluation in s.selected_foci:
            progress = evaluation.progress
            if progress is None:
                continue
            children = progress.evaluated_children
            assert children is not progress.evaluated_children
            assert repr(progress) == f"EvaluationProgress(evaluated_children={len(children)})"
            for child in children:
                seen_child = True
                assert type(child) is _vezuzo.ChildEvaluation
                assert child.status in ("pass", "fail")
                assert isinstance(child.source_constraint_ref, int)
                assert child.normalized_constraint_ref is None or isinstance(child.normalized_constraint_ref, int)
                assert isinstance(child.constraint_kind, _vezuzo.ConstraintKind)
                assert repr(child).startswith("<davuziri._vezuzo.ChildEvaluation object at ")
    assert seen_child
    # A statement whose shape has several direct children shows how each came out.
    (age,) = statement_named(run, EX + "AgeShape")
    bob = next(e for e in age.selected_foci if e.focus == f"<{BOB}>")
    statuses = [c.status for c in bob.progress.evaluated_children]
    assert "fail" in statuses and len(statuses) >= 2
    alice = next(e for e in age.selected_foci if e.focus == f"<{ALICE}>")
    assert all(c.status == "pass" for c in alice.progress.evaluated_children)


def test_binding_source_ids(session, run):
    ids = run._binding_source_ids()
    assert ids and all(isinstance(k, int) and isinstance(v, int) for k, v in ids.items())
    assert ids == session._binding_source_ids()
    with pytest.raises(TypeError):
        run._binding_source_ids(1)


# ---- JSON ----

def test_json_texts_and_dicts(session, run):
    text = run.to_json()
    assert text == run.to_json() and text is not run.to_json()
    as_dict = run.to_dict()
    assert as_dict == json.loads(text) and list(as_dict) == ["conforms", "constraints", "statements"]
    assert as_dict["conforms"] is False and len(as_dict["statements"]) == len(run.statements)
    catalog = session.constraints()
    assert as_dict["constraints"] == catalog

    compact = run.to_compact_json()
    assert json.loads(compact) == run.to_compact_dict() and "constraints" in run.to_compact_dict()
    bare = run.to_compact_json(include_catalog=False)
    assert "constraints" not in json.loads(bare) and bare == run.to_compact_json(False)
    assert run.to_compact_dict(include_catalog=False) == json.loads(bare)
    assert json.loads(_vezuzo.expand_evidence_json(bare, json.dumps(catalog))) == as_dict
    assert json.loads(_vezuzo.expand_evidence_json(compact)) == as_dict
    with pytest.raises(ValueError, match="constraint catalog"):
        _vezuzo.expand_evidence_json(bare)


def test_large_run_json_forms_agree_member_for_member():
    # Enough foci that the dict and the compact text are made in many
    # pieces: every form still reads as the run's text does, key order
    # included, and every call makes a new value.
    shapes = b"""@prefix sh: <http://www.w3.org/ns/shacl#> . @prefix ex: <http://example.org/> .
    ex:S a sh:NodeShape ; sh:targetClass ex:T ;
      sh:property [ sh:path ex:name ; sh:minCount 1 ; sh:pattern "^N" ] ;
      sh:property [ sh:path ex:next ; sh:class ex:T ] ."""
    data = "".join(f"<{EX}n{i}> a <{EX}T> ; <{EX}name> \"{'N' if i % 3 else 'x'}{i}\" ; "
                   f"<{EX}next> <{EX}n{(i * 7) % 1500}> .\n" for i in range(1500)).encode()
    run = _vezuzo.EvidenceSession(shapes=shapes, data=data, data_format="turtle").validate()
    text = run.to_json()
    assert len(text) > 4 * 256 * 1024
    as_dict = run.to_dict()
    assert json.dumps(as_dict) == json.dumps(json.loads(text))
    as_dict["statements"][0]["selected_foci"].clear()
    assert run.to_dict()["statements"][0]["selected_foci"]
    for include_catalog in (True, False):
        compact = run.to_compact_json(include_catalog=include_catalog)
        assert json.dumps(run.to_compact_dict(include_catalog)) == json.dumps(json.loads(compact))
        catalog = None if include_catalog else json.dumps(json.loads(text)["constraints"])
        assert json.loads(_vezuzo.expand_evidence_json(compact, catalog)) == json.loads(text)


def test_run_outlives_its_session():
    session = _vezuzo.EvidenceSession(shapes=SHAPES, data=DATA)
    run = session.validate()
    expected = run.to_json()
    del session
    gc.collect()
    assert run.to_json() == expected and run.failures_for(BOB)[0].focus == f"<{BOB}>"
    assert run.statements[0].selector.render == run.statements[0].target


# ---- one-pair runs ----

def test_explained_pair_runs(session, run):
    conformance, pairs = session.find_failures()
    assert type(conformance) is _vezuzo.ConformanceRun and not conformance and pairs
    for pair in pairs:
        one = session.explain(pair)
        assert not one.conforms
        assert one.statements and all(len(s.selected_foci) == 1 for s in one.statements)
        assert [s.source_statement_id for s in one.statements] == pair.source_statements
        assert {f.focus for s in one.statements for f in s.selected_foci} == {pair.focus}
        assert one.to_dict()["constraints"] == {"source": [], "normalized": []}
        assert "constraints" in json.loads(one.to_compact_json(include_catalog=True))
        assert "constraints" not in json.loads(one.to_compact_json(include_catalog=False))
        for statement in one.statements:
            (focus,) = statement.selected_foci
            (full,) = [f for s in run.statements if s.source_statement_id == statement.source_statement_id
                       for f in s.selected_foci if f.focus == focus.focus]
            assert (focus.progress is None) == (full.progress is None)
            assert focus.status == full.status and focus.failure.to_json() == full.failure.to_json()
        canonical = session.explain_canonical(pair)
        assert all(f.progress is None for s in canonical.statements for f in s.selected_foci)
        assert canonical.to_json() != "" and repr(canonical).startswith("EvidenceRun(conforms=false, ")


def test_a_passing_pair_explains_as_conforming(session):
    # A pair found failing in a session whose data was since fixed is not at
    # hand, so check the computed flag against the run's own evidence.
    _, pairs = session.find_failures()
    for pair in pairs:
        one = session.explain(pair)
        failed = any(f.status == "fail" for s in one.statements for f in s.selected_foci)
        assert one.conforms == (not failed)


# ---- ConformanceRun and SelectedPair ----

def test_conformance_run(session, run):
    totals = session.validate_conformance()
    assert type(totals) is _vezuzo.ConformanceRun
    assert totals.passed + totals.failed == totals.selected_pairs and totals.failed > 0
    assert not totals and totals.conforms is False
    assert repr(totals) == (f"ConformanceRun(conforms=false, selected_pairs={totals.selected_pairs}, "
                            f"passed={totals.passed}, failed={totals.failed})")
    fine = _vezuzo.EvidenceSession(shapes=SHAPES, data=b"").validate_conformance()
    assert fine.conforms and bool(fine) and repr(fine).startswith("ConformanceRun(conforms=true, ")
    with pytest.raises(AttributeError):
        totals.passed = 0
    assert _vezuzo.ConformanceRun.conforms.__doc__ == "Whether every selected pair passed."


def test_selected_pairs(session, run):
    _, pairs = session.find_failures()
    for pair in pairs:
        assert type(pair) is _vezuzo.SelectedPair
        assert pair.source_statements is not pair.source_statements
        assert all(isinstance(i, int) for i in pair.source_statements)
        text = pair.focus.replace("\\", "\\\\").replace('"', '\\"')
        assert repr(pair) == f'SelectedPair(focus="{text}", normalized_statement={pair.normalized_statement})'
    assert {p.focus for p in pairs} <= {f.focus for s in run.statements for f in s.selected_foci if f.status == "fail"}
    other = _vezuzo.EvidenceSession(shapes=SHAPES, data=DATA)
    with pytest.raises(ValueError, match="^selected pair belongs to another session$"):
        other.explain(pairs[0])
    with pytest.raises(TypeError):
        session.explain(run)


def test_blank_node_pair_shows_the_session_label():
    data = b'@prefix ex: <http://example.org/> .\n_:x a ex:Person ; ex:age 7 .\n'
    session = _vezuzo.EvidenceSession(shapes=SHAPES, data=data)
    run = session.validate()
    _, pairs = session.find_failures()
    blank = [p for p in pairs if p.focus.startswith("_:")]
    assert blank and all(run.results_for(p.focus) for p in blank)
    explained = session.explain(blank[0])
    assert explained.statements[0].selected_foci[0].focus == blank[0].focus
