"""Failure and Satisfaction: the evidence of one (focus, statement) pair, its
projections, explanation texts and summary rows."""

import json
import pathlib
import threading

import pytest

from davuziri import _vezuzo

FIXTURES = pathlib.Path(__file__).parent / "fixtures"
SHAPES = (FIXTURES / "findings-shapes.ttl").read_bytes()
DATA = (FIXTURES / "findings-data.ttl").read_bytes()

ALICE, BOB, CAROL = "<urn:x:alice>", "<urn:x:bob>", "<urn:x:carol>"
XSD_INTEGER = "<http://www.w3.org/2001/XMLSchema#integer>"
EM = "\u2014"


@pytest.fixture(scope="module")
def run():
    return _vezuzo.EvidenceSession(shapes=SHAPES, data=DATA).validate()


@pytest.fixture(scope="module")
def evidence(run):
    """evidence(shape local name, focus) -> the Failure or Satisfaction of that pair."""
    found = {}
    for statement in run.statements:
        for focus in statement.selected_foci:
            item = focus.evidence
            name = item.shape_name
            key = (name.removeprefix("urn:x:") if name else None, item.focus)
            assert key not in found
            found[key] = item

    def lookup(shape, focus=ALICE):
        return found[(shape, focus)]

    return lookup


def test_classes_cannot_be_made_or_extended():
    for cls in (_vezuzo.Failure, _vezuzo.Satisfaction):
        assert cls.__module__ == "davuziri._vezuzo"
        with pytest.raises(TypeError, match=rf"^cannot create 'davuziri\._vezuzo\.{cls.__name__}' instances$"):
            cls()
        with pytest.raises(TypeError):
            type("Sub", (cls,), {})
    assert _vezuzo.Failure.__doc__ == "Why one focus node failed one statement, plus its repair tree."
    assert _vezuzo.Failure.values_for_path.__text_signature__ == "($self, path)"
    assert _vezuzo.Failure.repair_tree.__text_signature__ == "($self)"
    assert _vezuzo.Satisfaction.walk.__text_signature__ == "($self)"
    assert not hasattr(_vezuzo.Satisfaction, "repair_tree")


def test_getters(evidence):
    failure = evidence("TooFewFriends")
    assert type(failure) is _vezuzo.Failure
    assert failure.focus == ALICE
    assert failure.target == "node(ex:alice)"
    assert failure.shape_name == failure.shape_iri == "urn:x:TooFewFriends"
    assert failure.constraint_kind is _vezuzo.ConstraintKind.Cardinality
    assert failure.constraint is failure.constraint
    assert failure.constraint.id == failure.constraint_id
    assert all(type(getattr(failure, name)) is int for name in ("statement", "statement_id", "constraint_id"))

    selector = failure.selector
    assert selector is not failure.selector
    assert (selector.kind, selector.value, selector.path) == (_vezuzo.TargetKind.Node, ALICE, None)
    assert str(selector) == failure.target

    sources = failure.source_constraints()
    assert type(sources) is list and len(sources) == 1 and type(sources[0]) is int

    satisfaction = evidence("SomeFriends")
    assert type(satisfaction) is _vezuzo.Satisfaction
    assert satisfaction.focus == ALICE and satisfaction.shape_iri == "urn:x:SomeFriends"
    assert len(satisfaction.source_constraints()) == 1
    with pytest.raises(AttributeError):
        satisfaction.focus = BOB


def test_blank_node_shape_has_no_name(evidence):
    unnamed = evidence(None, BOB)
    assert unnamed.shape_name is None and unnamed.shape_iri is None
    assert unnamed.target == "node(ex:bob)"


def test_repr_quotes_the_focus(evidence):
    literal = evidence("IriOnly", '"say \\"hi\\""')
    assert repr(literal) == f'Failure(focus="\\"say \\\\\\"hi\\\\\\"\\"", statement={literal.statement})'
    held = evidence("SomeFriends")
    assert repr(held) == f'Satisfaction(focus="<urn:x:alice>", statement={held.statement})'


EXPLANATIONS = [
    ("TooFewFriends", ALICE, "CountLow along ex:knows: have 2, need 3"),
    ("NamedFriends", ALICE, "CountLow along ex:knows/ex:name: have 2, need 5"),
    ("IntegerAge", ALICE,
     'CountHigh along ex:age: 1 match(es), max 0\n  value "old":\n    Atom at "old" via ex:age [cuttable]'),
    ("OnlyNames", CAROL,
     f"All {EM} fix every:\n  Closed: 3 disallowed triple(s)\n"
     f'    - <urn:x:age> "7"^^{XSD_INTEGER}\n    - <urn:x:knows> <urn:x:bob>\n    - <urn:x:likes> <urn:x:bob>'),
    ("KnowsNotLikes", CAROL, "Relational Disj: 1 offending pair(s)"),
    ("Friendless", ALICE, f"Not {EM} falsify the inner shape:\n  CountHeld: 2 match(es)"),
    ("FewOrOne", ALICE,
     f"Any {EM} fix any one of:\n  CountLow along ex:knows: have 2, need 3\n"
     "  CountHigh along ex:knows: 2 match(es), max 1"),
    ("NoSelfKnowledge", ALICE, f"Opaque (SPARQL) {EM} no algebraic witness"),
    ("SomeFriends", ALICE, "CountHeld: 2 match(es)"),
    ("FriendsAndAge", ALICE, f"AllHeld {EM} break any one:\n  CountHeld: 2 match(es)\n  CountHeld: 1 match(es)"),
    ("OneOrTwo", ALICE, f"AnyHeld {EM} break every:\n  CountHeld: 2 match(es)\n  CountHeld: 2 match(es)"),
    ("IntegerAge", CAROL,
     f'ForAllHeld: 1 checked value(s)\n  Atom holds at "7"^^{XSD_INTEGER} [cut to break]'),
    ("NotPopular", ALICE,
     f"NotHeld {EM} make the inner shape hold:\n  CountLow along ex:knows: have 2, need 5"),
    ("KnowsNotNamed", CAROL, "Blocked: Unsupported"),
    ("Ring", "<urn:x:r0>",
     f"AllHeld {EM} break any one:\n  ForAllHeld: 1 checked value(s)\n    AllHeld {EM} break any one:\n"
     "      ForAllHeld: 1 checked value(s)\n        Coinductive (gfp back-edge)\n      CountHeld: 1 match(es)\n"
     "  CountHeld: 1 match(es)"),
]


@pytest.mark.parametrize("shape, focus, text", EXPLANATIONS, ids=[f"{s}-{f}" for s, f, _ in EXPLANATIONS])
def test_explain(evidence, shape, focus, text):
    assert evidence(shape, focus).explain() == text


def witness_rows(failure):
    return [(a.kind, a.evidence_kind, a.detail, a.path, a.value) for a in failure.summary()]


def test_failure_summary_rows(evidence):
    W, E = _vezuzo.WitnessKind, _vezuzo.EvidenceKind
    # A too-high count's row comes before the rows of its per-value failures.
    age = evidence("IntegerAge")
    assert witness_rows(age) == [
        (W.CountHigh, E.CountHigh, "1 match(es), max 0", "ex:age", ALICE),
        (W.Atom, E.AtomFailed, "value-type test failed (edge is cuttable)", "ex:age", '"old"'),
    ]
    atoms = age.summary()
    assert atoms[1].constraint_kind is _vezuzo.ConstraintKind.ValueType
    assert atoms[0].constraint_kind is _vezuzo.ConstraintKind.Cardinality
    assert atoms[0].constraint_id != atoms[1].constraint_id
    assert repr(atoms[0]) == 'WitnessAtom(kind=CountHigh, detail="1 match(es), max 0")'

    focus_test = evidence("IriOnly", '"say \\"hi\\""')
    assert witness_rows(focus_test)[0][:3] == (W.Atom, E.AtomFailed, "value-type test failed on the focus")
    # A failed negation is one row; its inner satisfaction is not visited.
    assert witness_rows(evidence("Friendless")) == [
        (W.Not, E.NotFailed, "a shape holds that must be falsified", None, ALICE)]
    # Conjunctions and disjunctions have no row of their own.
    assert witness_rows(evidence("FewOrOne")) == [
        (W.CountLow, E.CountLow, "have 2, need 3", "ex:knows", ALICE),
        (W.CountHigh, E.CountHigh, "2 match(es), max 1", "ex:knows", ALICE)]
    assert witness_rows(evidence("OnlyNames", CAROL)) == [
        (W.Closed, E.ClosedFailed, "3 disallowed triple(s)", None, CAROL)]
    assert witness_rows(evidence("KnowsNotLikes", CAROL)) == [
        (W.Relational, E.RelationalFailed, "Disj: 1 offending pair(s)", None, CAROL)]
    assert witness_rows(evidence("NoSelfKnowledge")) == [
        (W.Opaque, E.Opaque, f"opaque SPARQL {EM} no algebraic witness", None, ALICE)]
    # A too-low count's rejected candidates are not visited.
    assert len(evidence("FriendsWithAge").summary()) == 1


def test_satisfaction_summary_rows(evidence):
    S, E = _vezuzo.SatKind, _vezuzo.EvidenceKind

    def rows(item):
        return [(a.kind, a.evidence_kind, a.detail, a.path, a.value) for a in item.summary()]

    assert rows(evidence("FriendsAndAge")) == [
        (S.Match, E.CountHeld, "matched value (count [1..])", "ex:knows", BOB),
        (S.Match, E.CountHeld, "matched value (count [1..])", "ex:knows", CAROL),
        (S.Match, E.CountHeld, "matched value (count [..1])", "ex:age", '"old"')]
    # Each checked value's row is followed at once by the rows of its satisfaction.
    assert rows(evidence("NamedAcquaintances")) == [
        (S.Match, E.AllValuesHeld, "checked value satisfies universal qualifier", "ex:knows", BOB),
        (S.Match, E.CountHeld, "matched value (count [1..])", "ex:name", '"Bob"'),
        (S.Match, E.AllValuesHeld, "checked value satisfies universal qualifier", "ex:knows", CAROL),
        (S.Match, E.CountHeld, "matched value (count [1..])", "ex:name", '"Carol"')]
    integer = f'"7"^^{XSD_INTEGER}'
    assert rows(evidence("IntegerAge", CAROL)) == [
        (S.Match, E.AllValuesHeld, "checked value satisfies universal qualifier", "ex:age", integer),
        (S.Atom, E.AtomHeld, "value-type test holds", "ex:age", integer)]
    assert rows(evidence("NotPopular")) == [
        (S.Not, E.NotHeld, "negation holds (the inner shape fails)", None, ALICE)]
    assert rows(evidence("KnowsNotNamed", CAROL)) == [
        (S.Blocked, E.Blocked, "holds, no enumerable values (Unsupported)", None, CAROL)]
    r0, r1 = "<urn:x:r0>", "<urn:x:r1>"
    assert rows(evidence("Ring", r0)) == [
        (S.Match, E.AllValuesHeld, "checked value satisfies universal qualifier", "ex:next", r1),
        (S.Match, E.AllValuesHeld, "checked value satisfies universal qualifier", "ex:next", r0),
        (S.Coinductive, E.Coinductive, "assumed (gfp back-edge)", None, r0),
        (S.Match, E.CountHeld, "matched value (count [1..])", "ex:next", r0),
        (S.Match, E.CountHeld, "matched value (count [1..])", "ex:next", r1)]
    assert repr(evidence("SomeFriends").summary()[0]) == 'SatAtom(kind=Match, detail="matched value (count [1..])")'


def test_values_for_path_requests(evidence):
    failure = evidence("TooFewFriends")
    assert failure.matched_values() == [BOB, CAROL]
    for request in ("ex:knows", "  ex:knows \n", "urn:x:knows", "<urn:x:knows>", "\u3000<urn:x:knows>\t"):
        assert failure.values_for_path(request) == [BOB, CAROL], request
    for request in ("ex:name", "<urn:x:knows", "urn:x:knows>", "", "<>", "^ex:knows"):
        assert failure.values_for_path(request) == [], request

    # A two-step path answers its renderings only.
    chain = evidence("NamedFriends")
    assert chain.values_for_path("ex:knows/ex:name") == ['"Bob"', '"Carol"']
    assert chain.values_for_path("<urn:x:knows>/<urn:x:name>") == ['"Bob"', '"Carol"']
    assert chain.values_for_path("<urn:x:knows>") == chain.values_for_path("urn:x:knows") == []

    # Two counts along one path: each value once, at its first position.
    either = evidence("OneOrTwo")
    assert either.values_for_path(path="ex:knows") == [BOB, CAROL]
    nested = evidence("NamedAcquaintances")
    assert nested.values_for_path("ex:knows") == [BOB, CAROL]
    assert nested.values_for_path("ex:name") == ['"Bob"', '"Carol"']


@pytest.mark.parametrize("args, kwargs", [((), {}), ((None,), {}), ((1,), {}), (("a", "b"), {}),
                                          ((), {"other": "ex:p"}), ((b"ex:knows",), {})])
def test_values_for_path_argument_errors(evidence, args, kwargs):
    with pytest.raises(TypeError):
        evidence("TooFewFriends").values_for_path(*args, **kwargs)


def test_missing_obligations(evidence):
    (own,) = evidence("TooFewFriends").missing_obligations()
    assert (own.node, own.path, own.observed_count, own.required_count, own.missing) == (ALICE, "ex:knows", 2, 3, 1)
    assert type(own.qualifier) is _vezuzo.Constraint
    assert own.qualifier is own.qualifier

    # Counts inside a rejected candidate are reported with their own node.
    obligations = evidence("FriendsWithAge").missing_obligations()
    assert [(o.node, o.path, o.missing) for o in obligations] == [(ALICE, "ex:knows", 1), (BOB, "ex:age", 1)]
    assert all(o.missing == o.required_count - o.observed_count for o in obligations)
    assert evidence("FriendsWithAge").offending_values() == [BOB]

    assert evidence("OneFriend").missing_obligations() == []


def test_satisfaction_has_no_deficits_or_offenders(evidence):
    held = evidence("OneOrTwo")
    assert held.matched_values() == [BOB, CAROL]
    assert held.missing_obligations() == [] and held.offending_values() == []
    # ...even when its trace holds a count that came up short.
    assert evidence("NotPopular").missing_obligations() == []


def test_offending_values(evidence):
    assert evidence("OneFriend").offending_values() == [CAROL]
    assert evidence("IntegerAge").offending_values() == ['"old"']
    assert evidence("OnlyNames", CAROL).offending_values() == [f'"7"^^{XSD_INTEGER}', BOB]
    assert evidence("KnowsNotLikes", CAROL).offending_values() == [BOB]
    assert evidence("IriOnly", '"say \\"hi\\""').offending_values() == ['"say \\"hi\\""']


def test_supporting_triples_and_path_supports(evidence):
    chain = evidence("NamedFriends")
    assert chain.supporting_triples() == [
        "<urn:x:alice> <urn:x:knows> <urn:x:bob>", '<urn:x:bob> <urn:x:name> "Bob"',
        "<urn:x:alice> <urn:x:knows> <urn:x:carol>", '<urn:x:carol> <urn:x:name> "Carol"']
    supports = chain.path_supports()
    assert all(type(s) is _vezuzo.PathSupport for s in supports)
    edges = [c.triple for s in supports if s.kind == "chain" for c in s.children]
    assert edges == chain.supporting_triples()
    assert evidence("NoSelfKnowledge").supporting_triples() == []


def test_walk_and_json(evidence):
    for item in (evidence("IntegerAge"), evidence("FriendsAndAge")):
        status = "fail" if type(item) is _vezuzo.Failure else "pass"
        nodes = item.walk()
        root = nodes[0]
        assert root.status == status
        assert root.json == item.to_json()
        assert json.loads(item.to_json()) == item.to_dict()
        assert item.to_dict()["status"] == status
        assert item.to_dict() is not item.to_dict()

    kinds = [(n.kind, n.status) for n in evidence("IntegerAge").walk()]
    assert kinds == [("count_high", "fail"), ("atom_failed", "fail")]
    # A failed negation continues into the satisfaction that held.
    assert [n.status for n in evidence("Friendless").walk()][:2] == ["fail", "pass"]


def test_projections_leave_the_evidence_unchanged(evidence):
    item = evidence("NamedAcquaintances")
    alone = (item.to_json(), item.matched_values(), [n.json for n in item.walk()])
    for _ in range(2):
        assert [n.json for n in item.walk()] == alone[2]
        assert item.matched_values() == alone[1]
        assert item.to_json() == alone[0]
        item.path_supports()
        item.values_for_path("ex:knows")
        item.summary()
        item.explain()
    assert item.to_json() == alone[0]


def test_objects_serve_other_threads(evidence):
    failure = evidence("FewOrOne")
    expected = failure.explain(), failure.to_json()
    results = []

    def read():
        results.append((failure.explain(), failure.to_json()))

    threads = [threading.Thread(target=read) for _ in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert results == [expected] * 4


def test_repair_tree_is_synthesised_anew_each_call(evidence):
    failure = evidence("IntegerAge")
    before = failure.to_json()
    first, second = failure.repair_tree(), failure.repair_tree()
    assert type(first) is _vezuzo.RepairTree
    assert first is not second
    assert first.explain() == second.explain()
    assert repr(first) == repr(second)
    assert [h.id for h in first.holes()] == [h.id for h in second.holes()]
    assert failure.to_json() == before
    assert "add <urn:x:alice> <urn:x:knows>" in evidence("TooFewFriends").repair_tree().explain()


def chain_session(length):
    """A recursive shape over a chain of `length` links whose end fails deep inside the evidence."""
    shapes = b"""@prefix sh: <http://www.w3.org/ns/shacl#> . @prefix ex: <urn:x:> .
ex:Chain a sh:NodeShape ; sh:targetNode ex:n0 ; sh:property [ sh:path ex:next ; sh:node ex:Link ] .
ex:Link a sh:NodeShape ; sh:property [ sh:path ex:label ; sh:minCount 1 ] ;
  sh:property [ sh:path ex:next ; sh:node ex:Link ] .
"""
    links = "".join(f"ex:n{i} ex:next ex:n{i + 1} . ex:n{i + 1} ex:label 'x' .\n" for i in range(length))
    data = f"@prefix ex: <urn:x:> .\n{links}ex:n{length} ex:next ex:end .\n"
    return _vezuzo.EvidenceSession(shapes=shapes, data=data.encode())


def test_deep_evidence_is_rendered_without_recursion():
    (failure,) = chain_session(1500).validate().failures_for("<urn:x:n0>")
    assert len(failure.summary()) == 1502
    assert failure.missing_obligations()[0].node == "<urn:x:end>"
    # Per link: the count along ex:next, its value line, the link's conjunction.
    lines = failure.explain().split("\n")
    assert len(lines) == 3 * 1501 + 1
    assert lines[-1] == " " * (6 * 1501) + "CountLow along ex:label: have 0, need 1"


def test_explanation_text_is_bounded():
    # Indentation makes the text grow with the square of the depth.
    (failure,) = chain_session(5500).validate().failures_for("<urn:x:n0>")
    with pytest.raises(ValueError, match=r"^explanation text exceeds the limit of 268435456 bytes \(max_text_bytes\)$"):
        failure.explain()
    assert len(failure.summary()) == 5502


def test_repair_session_failures_answer_like_the_run(run):
    """The repair road's evidence refers to the authored schema, the run's to the
    normalized one: every projection free of shape ids agrees."""
    by_pair = {}
    for statement in run.statements:
        for focus in statement.selected_foci:
            if focus.failure is not None:
                by_pair[(focus.failure.shape_name, focus.failure.focus)] = focus.failure
    witnesses = _vezuzo.RepairSession(shapes=SHAPES, data=DATA).witnesses()
    assert len(witnesses) == len(by_pair)
    for failure in witnesses:
        twin = by_pair[(failure.shape_name, failure.focus)]
        assert (failure.statement, failure.target) == (twin.statement, twin.target)
        assert failure.explain() == twin.explain()
        assert [(a.kind, a.detail, a.path, a.value) for a in failure.summary()] == \
            [(a.kind, a.detail, a.path, a.value) for a in twin.summary()]
        assert failure.matched_values() == twin.matched_values()
        assert failure.offending_values() == twin.offending_values()
        assert failure.supporting_triples() == twin.supporting_triples()
        assert [(o.node, o.path, o.missing) for o in failure.missing_obligations()] == \
            [(o.node, o.path, o.missing) for o in twin.missing_obligations()]
        assert [n.kind for n in failure.walk()] == [n.kind for n in twin.walk()]
        assert type(failure.repair_tree()) is _vezuzo.RepairTree
