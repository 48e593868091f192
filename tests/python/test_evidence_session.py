"""EvidenceSession: construction, runs over one snapshot, explanations of
selected pairs, revalidation with a delta, the introspection methods, the
thread binding and hostile inputs."""

import gc
import pathlib
import threading

import pytest

from davuziri import _vezuzo as v

FIXTURES = pathlib.Path(__file__).parent / "fixtures"
SHAPES = (FIXTURES / "evsession-shapes.ttl").read_bytes()
DATA = (FIXTURES / "evsession-data.ttl").read_bytes()
EX = "http://example.org/"

PREFIXES = b"@prefix sh: <http://www.w3.org/ns/shacl#> .\n@prefix ex: <http://example.org/> .\n"
# One shapes document that is its own data: every ex:Thing needs an ex:label.
SELF_CONTAINED = PREFIXES + b"""
ex:ThingShape a sh:NodeShape ; sh:targetClass ex:Thing ;
  sh:property [ sh:path ex:label ; sh:minCount 1 ] .
ex:a a ex:Thing ; ex:label "a" .
ex:b a ex:Thing .
"""


def session(**kwargs):
    kwargs.setdefault("shapes", SHAPES)
    kwargs.setdefault("data", DATA)
    return v.EvidenceSession(**kwargs)


@pytest.fixture(scope="module")
def people():
    return session()


def shape_id(s, name):
    """The source id of the shape with this IRI."""
    ids = [r["id"] for r in s.constraints()["source"] if s._shape_name_of(r["id"]) == name]
    assert ids, name
    return ids[0]


# ---- construction


@pytest.mark.parametrize(
    "kwargs, error, text",
    [
        ({}, ValueError, "^shapes is required$"),
        ({"shapes": SHAPES, "shapes_path": "x.ttl"}, ValueError, "^shapes must provide bytes or a path, not both$"),
        ({"shapes": SHAPES, "data": DATA, "data_path": "x.ttl"}, ValueError,
         "^data must provide bytes or a path, not both$"),
        ({"shapes": SHAPES, "shapes_format": "rdfxml"}, ValueError, "^unknown RDF format"),
        ({"shapes": SHAPES, "graph_mode": "everything"}, ValueError, '^unknown graph_mode "everything"; expected'),
        ({"shapes": b"", "data": DATA}, ValueError, "^separate input requires a nonempty shapes graph$"),
        ({"shapes": b"@prefix broken"}, ValueError, "^parse error"),
        ({"shapes": "text"}, TypeError, None),
        ({"shapes": SHAPES, "run_infer": 1}, TypeError, None),
    ],
)
def test_constructor_refuses_bad_arguments(kwargs, error, text):
    with pytest.raises(error, match=text):
        v.EvidenceSession(**kwargs)


def test_constructor_reports_in_order_graph_mode_before_documents_and_shapes_before_data():
    # A graph_mode that is not accepted wins over a shapes document that does not parse.
    with pytest.raises(ValueError, match="^unknown graph_mode"):
        v.EvidenceSession(shapes=b"@prefix broken", graph_mode="nope")
    # A broken shapes document is reported, not the missing data file.
    with pytest.raises(ValueError, match="^parse error"):
        v.EvidenceSession(shapes=b"@prefix broken", data_path="/nonexistent/data.ttl")


def test_constructor_takes_paths_and_positional_arguments():
    s = v.EvidenceSession(None, str(FIXTURES / "evsession-shapes.ttl"), "turtle", DATA, None, "auto", False, "data")
    assert repr(s).startswith("EvidenceSession(statements=")


def test_base_resolves_relative_iris_of_both_documents():
    shapes = b"@prefix sh: <http://www.w3.org/ns/shacl#> .\n<S> a sh:NodeShape ; sh:targetClass <T> ; sh:class <U> ."
    s = v.EvidenceSession(shapes=shapes, data=b"<a> a <T> .", base=EX)
    assert s._resolve_path([f"<{EX}a>"], "a") == {f"<{EX}a>": [f"<{EX}T>"]}
    assert s._shape_name_of(shape_id(s, f"{EX}S")) == f"{EX}S"
    (pair,) = s.find_failures()[1]
    assert pair.focus == f"<{EX}a>"


def test_a_shapes_document_alone_validates_itself():
    s = v.EvidenceSession(shapes=SELF_CONTAINED)
    conformance = s.validate_conformance()
    assert (conformance.selected_pairs, conformance.passed, conformance.failed) == (2, 1, 1)


def test_repr_counts_authored_statements_and_evaluated_triples():
    s = v.EvidenceSession(shapes=SELF_CONTAINED)
    assert repr(s) == "EvidenceSession(statements=1, triples=8)"


def test_diagnostics_are_a_fresh_list_each_time(people):
    first = people.diagnostics
    first.append("changed")
    assert "changed" not in people.diagnostics


def test_objects_cannot_be_changed_or_subclassed(people):
    with pytest.raises(AttributeError):
        people.diagnostics = []
    with pytest.raises(TypeError):
        type("Sub", (v.EvidenceSession,), {})


def test_signatures_and_docstrings():
    cls = v.EvidenceSession
    assert cls.__text_signature__ == (
        '(shapes=None, shapes_path=None, shapes_format="auto", data=None, data_path=None, '
        'data_format="auto", run_infer=True, graph_mode="union", base=None, '
        'max_inference_passes=None, max_inferred_triples=None, inference_time_limit=None)')
    assert cls.__doc__.startswith("Prepared evidence validation over one immutable shapes/data snapshot.")
    assert cls.revalidate.__text_signature__ == (
        '($self, delta, infer=None, entry_shape_names=None, minimum_severity="info", sort_results=True)')
    assert cls.revalidate.__doc__.startswith("Validate `G \u2295 \u0394G`")
    assert cls.constraints.__text_signature__ == "($self)"
    assert cls._resolve_path.__text_signature__ == "($self, nodes, path)"
    assert cls._resolve_path.__doc__ is None
    assert cls._evidence_for.__doc__.startswith("Evidence for one focus against any normalized constraint")
    methods = [name for name in vars(cls) if not name.startswith("__")]
    assert methods[:7] == ["validate", "revalidate", "validate_conformance", "find_failures", "explain",
                           "explain_canonical", "constraints"]


# ---- runs over the snapshot


RULES = PREFIXES + b"""
ex:ThingShape a sh:NodeShape ; sh:targetClass ex:Thing ;
  sh:rule [ a sh:TripleRule ; sh:subject sh:this ; sh:predicate ex:label ; sh:object "derived" ] ;
  sh:property [ sh:path ex:label ; sh:minCount 1 ] .
"""
RULES_DATA = PREFIXES + b'ex:a a ex:Thing ; ex:label "a" .\nex:b a ex:Other .\n'
B_IS_A_THING = v.RepairDelta.from_ntriples(
    add="<http://example.org/b> <http://www.w3.org/1999/02/22-rdf-syntax-ns#type> <http://example.org/Thing> .")


def test_validate_gives_equal_runs_on_every_call(people):
    first = people.validate()
    assert not first and not first.conforms and len(first.statements) == 1
    assert people.validate().to_json() == first.to_json()
    # Only violations count at this threshold, and both failures are violations.
    assert not people.validate(minimum_severity="violation")
    assert people.validate(entry_shape_names=[f"{EX}AdultShape"]).conforms  # no statement selected
    assert not people.validate(entry_shape_names=(f"{EX}PersonShape",), sort_results=False)


@pytest.mark.parametrize(
    "kwargs, error",
    [
        ({"minimum_severity": "fatal"}, ValueError),
        ({"entry_shape_names": f"{EX}PersonShape"}, TypeError),  # a str is not a list of names
        ({"entry_shape_names": [1]}, TypeError),
        ({"sort_results": "yes"}, TypeError),
        ({"severity": "info"}, TypeError),
    ],
)
def test_validate_refuses_bad_options(people, kwargs, error):
    with pytest.raises(error):
        people.validate(**kwargs)


def test_find_failures_then_explain_each_pair(people):
    conformance, pairs = people.find_failures()
    assert not conformance and (conformance.selected_pairs, conformance.passed, conformance.failed) == (4, 2, 2)
    assert people.validate_conformance().selected_pairs == 4
    foci = [p.focus for p in pairs]
    assert foci[0] == BOB and foci[1].startswith("_:")  # bob, and eve as the session shows her
    assert foci[1] == blank_friends_of(people, BOB)[0]
    full = people.validate()
    for pair in pairs:
        for run in (people.explain(pair), people.explain_canonical(pair=pair)):
            assert not run and len(run.statements) == 1
            (row,) = run.results_for(pair.focus)
            assert row.failure is not None
            # The same evidence as the full run holds for that focus.
            assert row.failure.to_json() == full.failure_for(pair.focus).to_json()
            assert '"constraints":{"source":[],"normalized":[]}' in run.to_json()
        # The person statement's shape has children: explain shows their progress, the canonical form not.
        assert people.explain(pair).statements[0].selected_foci[0].progress is not None
        assert people.explain_canonical(pair).statements[0].selected_foci[0].progress is None


def test_find_failures_on_a_conforming_snapshot_is_empty():
    s = v.EvidenceSession(shapes=SELF_CONTAINED.replace(b"ex:b a ex:Thing .", b""))
    conformance, pairs = s.find_failures()
    assert conformance.conforms and pairs == []
    assert s.find_failures(entry_shape_names=[])[1] == []


def test_explain_refuses_a_pair_of_another_session(people):
    pair = people.find_failures()[1][0]
    twin = session()  # same inputs, another snapshot
    for explain in (twin.explain, twin.explain_canonical):
        with pytest.raises(ValueError, match="^selected pair belongs to another session$"):
            explain(pair)
    with pytest.raises(TypeError):
        people.explain(people.validate())
    with pytest.raises(TypeError):
        people.explain()


def test_constraints_are_the_two_catalogs(people):
    catalog = people.constraints()
    assert set(catalog) == {"source", "normalized"}
    assert catalog == people.constraints()
    assert {"id", "constraint_kind", "constraint"} == set(catalog["source"][0])
    with pytest.raises(TypeError):
        people.constraints(True)


def test_revalidate_applies_a_delta_without_changing_the_session(people):
    before = people.validate().to_json()
    named = v.RepairDelta.from_ntriples(add=f'{BOB} <{EX}name> "Bob" .')
    after = people.revalidate(named)
    assert after.results_for(BOB)[0].failure is None
    assert people.validate().to_json() == before  # the snapshot is untouched
    assert people.revalidate(v.RepairDelta.from_ntriples()).to_json() == before
    # Removing alice's only adult friend breaks alice too.
    unfriend = v.RepairDelta.from_ntriples(delete=f"{ALICE} <{EX}knows> {CAROL} .")
    assert people.revalidate(unfriend, entry_shape_names=[f"{EX}PersonShape"]).results_for(ALICE)[0].failure
    with pytest.raises(TypeError):
        people.revalidate("not a delta")
    with pytest.raises(TypeError):
        people.revalidate(named, infer="yes")
    with pytest.raises(ValueError):
        people.revalidate(named, minimum_severity="loud")


def test_revalidate_runs_rules_as_asked():
    with_rules = v.EvidenceSession(shapes=RULES, data=RULES_DATA)
    assert with_rules.validate().conforms
    # The rule gave ex:a a second label.
    assert repr(with_rules) == "EvidenceSession(statements=1, triples=4)"
    assert with_rules.revalidate(B_IS_A_THING).conforms  # rules run again: b gets a label
    assert not with_rules.revalidate(B_IS_A_THING, infer=False).conforms  # inferred graph patched only

    without = v.EvidenceSession(shapes=RULES, data=RULES_DATA, run_infer=False)
    assert repr(without) == "EvidenceSession(statements=1, triples=3)"
    assert not without.revalidate(B_IS_A_THING).conforms
    assert without.revalidate(B_IS_A_THING, True).conforms
    assert without.validate().conforms  # still the snapshot without b as a Thing


# ---- thread binding


def test_calls_from_another_thread_panic_and_leave_the_object_usable(people):
    calls = [
        lambda: people.validate_conformance(),
        lambda: people.diagnostics,
        lambda: repr(people),
        lambda: people._shape_name_of(0),
        lambda: people._resolve_path([ALICE], "ex:knows"),
    ]
    raised = []

    def use():
        for call in calls:
            try:
                call()
            except RuntimeError as e:  # the panic exception
                raised.append(e)

    t = threading.Thread(target=use)
    t.start()
    t.join()
    assert len(raised) == len(calls)
    for e in raised:
        assert type(e) is v.PanicException
        assert str(e) == "_vezuzo::repair::EvidenceSession is unsendable, but sent to another thread"
    assert people.validate_conformance().selected_pairs == 4


def test_a_session_dropped_on_another_thread_is_reported_and_released(monkeypatch):
    reports = []
    monkeypatch.setattr("sys.unraisablehook", lambda report: reports.append(str(report.exc_value)))
    holder = [v.EvidenceSession(shapes=SELF_CONTAINED)]
    t = threading.Thread(target=holder.clear)
    t.start()
    t.join()
    gc.collect()
    assert reports == ["_vezuzo::repair::EvidenceSession is unsendable, but is being dropped on another thread"]


# ---- introspection


ALICE, BOB, CAROL = f"<{EX}alice>", f"<{EX}bob>", f"<{EX}carol>"


def blank_friends_of(s, node):
    return [t for t in s._resolve_path([node], "^ex:knows")[node] if t.startswith("_:")]


@pytest.fixture(scope="module")
def ids(people):
    owners = people._binding_source_ids()
    names = people._binding_names()
    friend = [i for i, o in owners.items() if i == o and names.get(i) == ['"adult friend"']]
    assert len(friend) == 1
    return {
        "person": shape_id(people, f"{EX}PersonShape"),
        "name": shape_id(people, f"{EX}NameProperty"),
        "adult": shape_id(people, f"{EX}AdultShape"),
        "friend": friend[0],
        "owners": owners,
        "names": names,
    }


def test_shape_names_are_the_authored_iris_or_none(people, ids):
    assert people._shape_name_of(ids["person"]) == f"{EX}PersonShape"
    assert people._shape_name_of(ids["friend"]) is None  # a blank-node shape
    assert people._shape_name_of(2**32 - 1) is None
    with pytest.raises(OverflowError):
        people._shape_name_of(2**32)
    with pytest.raises(TypeError):
        people._shape_name_of("1")


def test_owner_map_stops_at_the_next_property_shape(people, ids):
    owners = ids["owners"]
    # Every property shape owns itself; the node shape is owned by nobody.
    assert owners[ids["name"]] == ids["name"] and owners[ids["friend"]] == ids["friend"]
    assert ids["person"] not in owners
    # The qualifier (a node shape) belongs to the friend property, but the
    # age property below it owns itself and everything under it.
    assert owners[ids["adult"]] == ids["friend"]
    age = [i for i, o in owners.items() if i == o and i not in (ids["name"], ids["friend"])]
    assert len(age) == 1
    below_age = [i for i, o in owners.items() if o == age[0]]
    assert len(below_age) > 1
    # Each id is owned once: the friend property never claims the age property's parts.
    assert not set(below_age) & {i for i, o in owners.items() if o == ids["friend"]}


def test_owner_map_ends_on_recursive_shapes():
    recursive = PREFIXES + b"""
ex:Tree a sh:NodeShape ; sh:targetNode ex:root ; sh:property ex:Child .
ex:Child a sh:PropertyShape ; sh:path ex:child ; sh:node ex:Tree .
ex:root ex:child ex:leaf . ex:leaf ex:child ex:root .
"""
    s = v.EvidenceSession(shapes=recursive)
    child, tree = shape_id(s, f"{EX}Child"), shape_id(s, f"{EX}Tree")
    owners = s._binding_source_ids()
    # The tree lies below its own child property: the walk comes back to it and stops.
    assert owners[child] == child and owners[tree] == child
    assert set(owners.values()) == {child}
    assert s.validate_conformance().conforms


def test_binding_names_read_through_the_owner(people, ids):
    names = ids["names"]
    for shape, owner in ids["owners"].items():
        if owner == ids["name"]:
            assert names[shape] == ['"name"']
    assert ids["person"] not in names
    paths = people._binding_names("sh:path")
    assert paths[ids["name"]] == [f"<{EX}name>"]
    assert paths[ids["friend"]] == [f"<{EX}knows>"]
    assert people._binding_names(name_path=None) == names


def test_binding_values_follow_the_property_path_and_its_qualifier(people, ids):
    # alice knows bob (12) and carol (40): only the adult qualifies.
    assert people._binding_values(ALICE, ids["friend"]) == [CAROL]
    assert people._binding_values(ALICE, ids["name"]) == ['"Alice"']
    assert people._binding_values(BOB, ids["name"]) == []
    # Through the Annotated wrapper's chain only: a node shape or an id past
    # the schema has no property shape behind it.
    assert people._binding_values(ALICE, ids["person"]) == []
    assert people._binding_values(ALICE, 2**32 - 1) == []
    # A blank-node focus, as the session shows it.
    (dora,) = blank_friends_of(people, ALICE)
    assert people._binding_values(dora, ids["friend"]) == [ALICE]
    with pytest.raises(ValueError, match=r'^cannot parse term "alice": '):
        people._binding_values("alice", ids["name"])


def test_resolve_path_walks_closures_over_cycles_and_sorts_by_bytes(people):
    found = people._resolve_path([ALICE, '"x"', "<urn:nowhere>", ALICE], "ex:knows*")
    # alice -> bob -> alice is a cycle; every node is among its own values.
    assert found == {ALICE: [ALICE, BOB, CAROL], '"x"': ['"x"'], "<urn:nowhere>": ["<urn:nowhere>"]}
    assert people._resolve_path(['"x"'], "ex:knows") == {'"x"': []}
    assert people._resolve_path([CAROL], "ex:knows+") == {CAROL: [CAROL]}
    # Literals, then IRIs, then blank nodes.
    values = people._resolve_path([BOB], "^ex:knows|ex:age")[BOB]
    assert values[0] == '"12"^^<http://www.w3.org/2001/XMLSchema#integer>'
    assert values[1] == ALICE and values[2].startswith("_:") and len(values) == 3


def test_resolve_path_sees_the_shapes_graph_only_in_union_modes():
    prop = f"<{EX}NameProperty>"
    assert session(graph_mode="data")._resolve_path([prop], "sh:path") == {prop: []}
    for mode in ("union", "union-all"):
        s = session(graph_mode=mode)
        for _ in range(3):
            assert s._resolve_path([prop], "sh:path") == {prop: [f"<{EX}name>"]}


@pytest.mark.parametrize(
    "call, text",
    [
        (lambda s: s._resolve_path([ALICE], "ex:knows/"), "^invalid path: "),
        (lambda s: s._resolve_path([ALICE], "undeclared:p"), "^invalid path: "),
        (lambda s: s._binding_names("ex:name/"), "^invalid name_path: "),
        (lambda s: s._resolve_path(["alice"], "ex:knows"), r'^cannot parse term "alice": '),
        (lambda s: s._resolve_path([f"{ALICE} ."], "ex:knows"), "^cannot parse term "),
    ],
)
def test_introspection_refuses_bad_texts(people, call, text):
    with pytest.raises(ValueError, match=text):
        call(people)


def test_resolve_path_refuses_a_single_str_as_nodes(people):
    with pytest.raises(TypeError):
        people._resolve_path(ALICE, "ex:knows")
    with pytest.raises(TypeError):
        people._resolve_path(None, "ex:knows")


def test_evidence_for_gives_the_root_of_any_normalized_constraint(people):
    normalized = people.constraints()["normalized"]
    statuses = {}
    for record in normalized:
        node = people._evidence_for(BOB, record["id"])
        assert node.status in ("pass", "fail")
        assert f'"shape":' in node.json
        statuses[record["id"]] = node.status
    # Bob has no name: the statement's own shape (the last) fails at him.
    assert statuses[normalized[-1]["id"]] == "fail"
    assert people._evidence_for(ALICE, normalized[-1]["id"]).status == "pass"
    with pytest.raises(ValueError, match=f"^constraint id {len(normalized)} is not in the normalized schema$"):
        people._evidence_for(ALICE, len(normalized))


def test_evidence_for_a_blank_node_focus_as_the_session_shows_it(people):
    (dora,) = blank_friends_of(people, ALICE)
    root = people.constraints()["normalized"][-1]["id"]
    assert people._evidence_for(dora, root).status == "pass"
    (eve,) = blank_friends_of(people, BOB)
    node = people._evidence_for(eve, root)
    assert node.status == "fail" and eve[2:] in node.json


# ---- hostile inputs


@pytest.mark.parametrize("depth", [100_000, 257])
def test_deeply_nested_path_texts_are_refused_past_the_limit(people, depth):
    text = "(" * depth + "ex:knows" + ")" * depth
    with pytest.raises(ValueError, match="^invalid path: property path nested deeper than the limit of 256 levels$"):
        people._resolve_path([ALICE], text)
    with pytest.raises(ValueError, match="^invalid name_path: property path nested deeper than the limit"):
        people._binding_names(text)


def test_nesting_within_the_limit_and_long_flat_paths_walk(people):
    nested = "(" * 250 + "^(ex:knows*)" + ")" * 250
    reached = people._resolve_path([ALICE], nested)[ALICE]
    assert reached[:2] == [ALICE, BOB] and len(reached) == 4  # and the two blank nodes
    flat = "/".join(["ex:knows"] * 20_000)
    assert people._resolve_path([CAROL], flat) == {CAROL: [CAROL]}
    alternatives = "|".join(f"ex:p{i}" for i in range(20_000))
    assert people._resolve_path([ALICE], alternatives) == {ALICE: []}


def test_a_long_chain_in_the_data_walks_without_deep_recursion():
    n = 30_000
    chain = "".join(f"<urn:n{i}> <urn:next> <urn:n{i + 1}> .\n" for i in range(n)).encode()
    s = v.EvidenceSession(shapes=SELF_CONTAINED, data=chain, graph_mode="data")
    reached = s._resolve_path(["<urn:n0>"], "<urn:next>*")["<urn:n0>"]
    assert len(reached) == n + 1
    back = s._resolve_path([f"<urn:n{n}>"], "^<urn:next>+")[f"<urn:n{n}>"]
    assert len(back) == n



# The session reads its data into identifiers and makes the RDF graph on the
# first call that needs one, before or after the dataset is frozen: every
# order must give what a session that made it at once gives. (IRIs only: a
# read draws fresh blank-node labels, which would differ between sessions.)
@pytest.mark.parametrize(
    "first_calls",
    [
        [],
        ["find_failures"],
        ["validate_conformance", "repr"],
        ["find_failures", "revalidate"],
    ],
)
def test_runs_agree_whenever_the_session_first_makes_its_graph(first_calls):
    data = DATA.replace(b"_:", b"ex:")
    named = v.RepairDelta.from_ntriples(add=f'{BOB} <{EX}name> "Bob" .')

    def outcome(s):
        run = s.validate()
        return [run.to_json(), repr(s), s.revalidate(named).to_json(), repr(run.failures_for(BOB)[0].repair_tree())]

    expected = outcome(session(data=data))
    s = session(data=data)
    calls = {
        "find_failures": lambda: s.find_failures(),
        "validate_conformance": lambda: s.validate_conformance(),
        "repr": lambda: repr(s),
        "revalidate": lambda: s.revalidate(named),
    }
    for call in first_calls:
        calls[call]()
    assert outcome(s) == expected
