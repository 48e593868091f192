"""RepairSession, RepairPlan, Instantiated and RepairOutcome: from a failing
pair through its repair tree and a plan to a gated, advanced graph."""

import pathlib
import subprocess
import sys
import textwrap
import threading
from concurrent.futures import ThreadPoolExecutor

import pytest

from davuziri import _vezuzo

FIXTURES = pathlib.Path(__file__).parent / "fixtures"
SHAPES = (FIXTURES / "repair-shapes.ttl").read_bytes()
DATA = (FIXTURES / "repair-data.ttl").read_bytes()
EX = "http://example.org/"


def session(data=DATA, **kwargs):
    return _vezuzo.RepairSession(shapes=SHAPES, data=data, **kwargs)


def failure_of(repair_session, focus):
    [found] = [f for f in repair_session.witnesses() if f.focus == focus]
    return found


def repeat_choice(tree):
    [choice] = [c for c in tree.choices() if c.kind == _vezuzo.ChoiceKind.Repeat]
    return choice


def ntriples_lines(text):
    return sorted(line for line in text.splitlines() if line)


# ---- the main road ----


def test_min_count_failure_repaired_gated_and_advanced():
    s = session()
    assert repr(s) == "RepairSession(statements=4, triples=5)"
    assert s.diagnostics == []
    failures = s.witnesses()
    assert [f.focus for f in failures] == [f"<{EX}bob>"]
    failure = failures[0]

    tree = failure.repair_tree()
    choice = repeat_choice(tree)
    assert (choice.min, choice.max) == (1, None)
    [hole] = tree.holes()

    plan = _vezuzo.RepairPlan()
    plan.count(choice.node_id, 1)
    inst = tree.instantiate(plan)
    assert not inst.is_complete
    assert inst.open_choices == []
    [open_hole] = inst.open_holes
    assert open_hole.id > hole.id  # a fresh id for the repeated instance
    plan.bind(open_hole.id, '"Bob"')
    inst = tree.instantiate(plan)
    assert inst.is_complete
    assert repr(inst) == "Instantiated(add=1, delete=0, open_holes=0, open_choices=0)"
    delta = inst.delta
    assert delta.add == [(f"<{EX}bob>", f"<{EX}name>", '"Bob"')]
    assert inst.delta is not delta and inst.delta.add == delta.add

    outcome = s.gate(delta)
    assert repr(outcome) == "RepairOutcome(sound=true, progress=true, fixed=1, introduced=0, remaining=0)"
    assert (outcome.is_sound, outcome.is_progress) == (True, True)
    [fixed] = outcome.fixed
    assert fixed.focus_node == f"<{EX}bob>"
    assert outcome.fixed[0] is fixed  # the same Violation objects on every access
    assert outcome.introduced == [] and outcome.remaining == []

    before = s.current_ntriples()
    advanced = s.advance(delta)
    assert type(advanced) is _vezuzo.RepairSession
    assert advanced.current_ntriples() == s.apply_ntriples(delta)
    assert f'<{EX}bob> <{EX}name> "Bob" .' in advanced.current_ntriples()
    assert s.current_ntriples() == before  # the old session is unchanged
    assert repr(advanced) == "RepairSession(statements=4, triples=6)"
    assert advanced.witnesses() == []
    assert s.gate(delta).fixed[0].focus_node == f"<{EX}bob>"
    # A materialized session gates from its own graph.
    undo = _vezuzo.RepairDelta.from_ntriples(delete=f'<{EX}bob> <{EX}name> "Bob" .\n')
    assert repr(advanced.gate(undo)) == \
        "RepairOutcome(sound=false, progress=false, fixed=0, introduced=1, remaining=0)"


def test_gate_of_an_empty_delta_leaves_everything_remaining():
    s = session()
    outcome = s.gate(_vezuzo.RepairDelta.from_ntriples())
    assert [v.focus_node for v in outcome.remaining] == [f"<{EX}bob>"]
    assert (outcome.is_sound, outcome.is_progress, outcome.fixed, outcome.introduced) == (True, False, [], [])


def test_apply_ntriples_deletes_first_then_adds():
    s = session()
    triple = f'<{EX}alice> <{EX}name> "Alice" .\n'
    both = _vezuzo.RepairDelta.from_ntriples(add=triple, delete=triple)
    assert ntriples_lines(s.apply_ntriples(both)) == ntriples_lines(s.current_ntriples())
    gone = _vezuzo.RepairDelta.from_ntriples(delete=triple)
    assert triple.strip() not in s.apply_ntriples(gone)
    outcome = s.gate(gone)
    assert [v.focus_node for v in outcome.introduced] == [f"<{EX}alice>"]
    assert [v.focus_node for v in outcome.remaining] == [f"<{EX}bob>"]


def test_repeat_instances_get_consecutive_fresh_hole_ids():
    s = session(data=f"<{EX}t> a <{EX}Team> .".encode())
    [failure] = s.witnesses()
    tree = failure.repair_tree()
    choice = repeat_choice(tree)
    assert choice.min == 2
    largest = max(h.id for h in tree.holes())
    per_instance = len(tree.holes())
    plan = _vezuzo.RepairPlan()
    plan.count(choice.node_id, 3)
    ids = [h.id for h in tree.instantiate(plan).open_holes]
    assert ids == list(range(largest + 1, largest + 1 + 3 * per_instance))
    for number, hole_id in enumerate(ids):
        plan.bind(hole_id, f'"+33 {number}"')
    inst = tree.instantiate(plan)
    assert inst.is_complete and len(inst.delta.add) == 3
    assert s.gate(inst.delta).is_progress


# ---- hostile and malformed plans ----


@pytest.mark.parametrize("count, error, text", [
    (0, ValueError, r"^repeat count 0 for node \d+ is outside its bounds 1\.\.$"),
    (2 ** 63, ValueError, r"^repeat count 9223372036854775808 for node \d+ exceeds the limit of 100000$"),
    (100_001, ValueError, r"exceeds the limit of 100000$"),
])
def test_hostile_repeat_counts_are_refused_by_instantiate(count, error, text):
    tree = failure_of(session(), f"<{EX}bob>").repair_tree()
    plan = _vezuzo.RepairPlan()
    plan.count(repeat_choice(tree).node_id, count)
    with pytest.raises(error, match=text):
        tree.instantiate(plan)


@pytest.mark.parametrize("args, error", [
    ((0, 2 ** 64), OverflowError),
    ((0, -1), OverflowError),
    ((2 ** 32, 1), OverflowError),
    ((0, "1"), TypeError),
    ((0, None), TypeError),
])
def test_counts_out_of_range_are_conversion_errors(args, error):
    plan = _vezuzo.RepairPlan()
    with pytest.raises(error) as raised:
        plan.count(*args)
    assert repr(plan) == "RepairPlan(branches=0, counts=0, bindings=0)"
    notes = getattr(raised.value, "__notes__", [])
    assert any(note.startswith("while processing '") for note in notes)


def test_a_binding_that_forms_no_triple_is_refused():
    # The inverse path puts the hole in subject position.
    s = session(data=f"<{EX}kid> a <{EX}Child> .".encode())
    tree = failure_of(s, f"<{EX}kid>").repair_tree()
    plan = _vezuzo.RepairPlan()
    plan.count(repeat_choice(tree).node_id, 1)
    [hole] = tree.instantiate(plan).open_holes
    plan.bind(hole.id, f"<{EX}mum>")
    assert tree.instantiate(plan).delta.add == [(f"<{EX}mum>", f"<{EX}parentOf>", f"<{EX}kid>")]
    plan.bind(hole.id, '"mum"')
    with pytest.raises(ValueError, match=rf'^repair node \d+ cannot add the triple "mum" <{EX}parentOf> '
                                         rf'<{EX}kid>: a literal cannot be a subject$'):
        tree.instantiate(plan)


def test_instantiate_takes_only_a_plan():
    tree = failure_of(session(), f"<{EX}bob>").repair_tree()
    with pytest.raises(TypeError) as raised:
        tree.instantiate("plan")
    assert "while processing 'plan'" in getattr(raised.value, "__notes__", [""])[0]


# ---- RepairPlan ----


def test_plan_maps_replace_and_clear():
    plan = _vezuzo.RepairPlan()
    plan.clear(7)
    assert repr(plan) == "RepairPlan(branches=0, counts=0, bindings=0)"
    plan.choose(3, 1)
    plan.choose(3, 1)
    plan.choose(3, 0)
    plan.count(3, 2)
    plan.bind(3, f" <{EX}x> ")
    plan.bind(4, "_:b1")
    assert repr(plan) == "RepairPlan(branches=1, counts=1, bindings=2)"
    plan.clear(3)
    assert repr(plan) == "RepairPlan(branches=0, counts=0, bindings=1)"


def test_plan_bind_failure_leaves_the_plan_unchanged():
    plan = _vezuzo.RepairPlan()
    plan.bind(1, '"kept"')
    with pytest.raises(ValueError, match=r'^cannot parse term "bare": '):
        plan.bind(1, "bare")
    with pytest.raises(TypeError):
        plan.bind(1, 5)
    assert repr(plan) == "RepairPlan(branches=0, counts=0, bindings=1)"


def test_plan_construction():
    assert repr(_vezuzo.RepairPlan()) == "RepairPlan(branches=0, counts=0, bindings=0)"
    with pytest.raises(TypeError, match=r"takes 0 positional arguments but 1 was given"):
        _vezuzo.RepairPlan(1)
    with pytest.raises(TypeError):
        class Sub(_vezuzo.RepairPlan):
            pass
    for cls in (_vezuzo.Instantiated, _vezuzo.RepairOutcome):
        with pytest.raises(TypeError, match="cannot create"):
            cls()


def test_docstrings_and_signatures():
    assert _vezuzo.RepairPlan.__text_signature__ == "()"
    assert _vezuzo.RepairPlan.choose.__text_signature__ == "($self, node_id, branch_index)"
    assert _vezuzo.RepairSession.describe_shape_pretty.__text_signature__ == "($self, shape_id, width=...)"
    assert _vezuzo.RepairSession.__text_signature__ == (
        '(shapes=None, shapes_path=None, shapes_format="auto", data=None, data_path=None, '
        'data_format="auto", run_infer=True, base=None, '
        'max_inference_passes=None, max_inferred_triples=None, inference_time_limit=None)')
    assert _vezuzo.Instantiated.__doc__ == \
        "The result of folding a plan into a tree: the `\u0394G` plus what is still open."
    assert _vezuzo.RepairOutcome.introduced.__doc__ == \
        "New violations this `\u0394G` would cause (empty \u27fa sound)."


# ---- construction ----


def test_shapes_graph_alone_is_also_the_data():
    s = _vezuzo.RepairSession(shapes=SHAPES + b"\n<http://example.org/x> a <http://example.org/Person> .",
                              data_format="no such format")
    assert [f.focus for f in s.witnesses()] == [f"<{EX}x>"]
    delta = _vezuzo.RepairDelta.from_ntriples(add=f'<{EX}x> <{EX}name> "X" .\n')
    assert s.gate(delta).is_progress
    advanced = s.advance(delta)
    assert advanced.witnesses() == []
    # Gated from its own patched graph, which still holds the shapes.
    outcome = advanced.gate(_vezuzo.RepairDelta.from_ntriples())
    assert (outcome.fixed, outcome.introduced, outcome.remaining) == ([], [], [])


@pytest.mark.parametrize("kwargs, text", [
    ({"shapes": SHAPES, "shapes_path": "x.ttl"}, "^shapes must provide bytes or a path, not both$"),
    ({}, "^shapes is required$"),
    ({"shapes": b"", "data": DATA}, "^separate input requires a nonempty shapes graph$"),
    ({"shapes": SHAPES, "data": DATA, "data_format": "xml"}, "^unknown RDF format \"xml\"; expected"),
    ({"shapes": b"@prefix broken", "data": DATA}, "^parse error: "),
])
def test_construction_errors(kwargs, text):
    with pytest.raises(ValueError, match=text):
        _vezuzo.RepairSession(**kwargs)


def test_construction_reads_paths_and_keeps_the_subtype_rule():
    s = _vezuzo.RepairSession(shapes_path=str(FIXTURES / "repair-shapes.ttl"),
                              data_path=str(FIXTURES / "repair-data.ttl"))
    assert [f.focus for f in s.witnesses()] == [f"<{EX}bob>"]
    with pytest.raises(TypeError):
        class Sub(_vezuzo.RepairSession):
            pass


# ---- lookups, node repairs and descriptions ----


def test_witnesses_for_strips_space_and_brackets():
    s = session(data=DATA + f"<{EX}t> a <{EX}Team> .".encode())
    assert [f.focus for f in s.witnesses_for(f"  <<{EX}TeamShape>>\n")] == [f"<{EX}t>"]
    assert [f.focus for f in s.witnesses_for(f"{EX}PersonShape")] == [f"<{EX}bob>"]
    with pytest.raises(ValueError, match=rf"^no shape named <{EX}Nope> in the schema$"):
        s.witnesses_for(f" <{EX}Nope> ")
    satisfied = s.satisfactions_for(f"<{EX}PersonShape>")
    assert [x.focus for x in satisfied] == [f"<{EX}alice>"]
    assert satisfied[0].statement_id == s.witnesses_for(f"{EX}PersonShape")[0].statement_id


def test_statements_merged_by_normalization_fail_once_per_focus():
    shapes = (b"@prefix sh: <http://www.w3.org/ns/shacl#> . @prefix ex: <http://example.org/> .\n"
              b"ex:A a sh:NodeShape ; sh:targetClass ex:P ; sh:property [ sh:path ex:n ; sh:minCount 1 ] .\n"
              b"ex:B a sh:NodeShape ; sh:targetClass ex:P ; sh:property [ sh:path ex:n ; sh:minCount 1 ] .\n")
    data = b"@prefix ex: <http://example.org/> . ex:x a ex:P . ex:y a ex:P ; ex:n 1 ."
    s = _vezuzo.RepairSession(shapes=shapes, data=data)
    assert repr(s) == "RepairSession(statements=2, triples=3)"
    assert [f.focus for f in s.witnesses()] == [f"<{EX}x>"]
    # Satisfactions are not merged: each shape reports its own pair.
    a = s.satisfactions_for(f"{EX}A")
    b = s.satisfactions_for(f"{EX}B")
    assert [x.focus for x in a] == [x.focus for x in b] == [f"<{EX}y>"]
    assert a[0].statement != b[0].statement and a[0].statement_id == b[0].statement_id


def test_repair_node_against_a_sub_shape():
    data = f"<{EX}carl> a <{EX}Resident> .\n<{EX}flat> <{EX}city> \"Paris\" .\n<{EX}shed> a <{EX}Hut> .".encode()
    s = session(data=data)
    tree = failure_of(s, f"<{EX}carl>").repair_tree()
    [address] = [h.conforms_to for h in tree.holes() if h.conforms_to is not None]
    assert "city" in s.describe_shape(address)
    assert s.repair_node_against(f"<{EX}flat>", address) is None
    repair = s.repair_node_against(f"  <{EX}shed>  ", address)
    assert type(repair) is _vezuzo.RepairTree
    plan = _vezuzo.RepairPlan()
    plan.count(repeat_choice(repair).node_id, 1)
    [hole] = repair.instantiate(plan).open_holes
    plan.bind(hole.id, '"Lyon"')
    delta = repair.instantiate(plan).delta
    assert delta.add == [(f"<{EX}shed>", f"<{EX}city>", '"Lyon"')]
    with pytest.raises(ValueError, match="^cannot parse term"):
        s.repair_node_against("shed", address)
    with pytest.raises(ValueError, match=r"^shape id 4000000000 is not in the schema \(\d+ shapes\)$"):
        s.repair_node_against(f"<{EX}shed>", 4_000_000_000)
    with pytest.raises(OverflowError):
        s.describe_shape(2 ** 32)


def test_describe_shape_pretty_matches_when_short():
    s = session()
    shape = failure_of(s, f"<{EX}bob>").source_constraint_id
    one_line = s.describe_shape(shape)
    assert s.describe_shape_pretty(shape, width=len(one_line) + 10) == one_line
    assert s.describe_shape_pretty(shape) == s.describe_shape_pretty(shape, 100)
    with pytest.raises(ValueError, match="is not in the schema"):
        s.describe_shape(10 ** 6)


def test_findings_name_the_schema_of_each_constraint_id():
    # Normalising rebuilds the conjunction, so its ids differ from the
    # authored ones: describe_shape takes the source id.
    shapes = (
        "@prefix sh: <http://www.w3.org/ns/shacl#> . @prefix ex: <http://example.org/> .\n"
        "ex:B a sh:NodeShape ; sh:targetClass ex:T ; sh:and (\n"
        "  [ sh:property [ sh:path ex:name ; sh:minCount 1 ] ]\n"
        "  [ sh:property [ sh:path ex:age ; sh:minCount 1 ] ] ) .\n"
    ).encode()
    s = _vezuzo.RepairSession(shapes=shapes, data=f"<{EX}x> a <{EX}T> .".encode())
    [failure] = s.witnesses()
    assert failure.normalized_constraint_id == failure.constraint_id
    assert failure.source_constraint_id == failure.source_constraints()[0]
    assert failure.source_constraint_id != failure.constraint_id
    assert s.describe_shape(failure.source_constraint_id) == "\u2203[1..] ex:name and \u2203[1..] ex:age"
    # An evidence run's findings carry the pair too.
    run = _vezuzo.EvidenceSession(shapes=shapes, data=f"<{EX}x> a <{EX}T> .".encode()).validate()
    [found] = [f.evidence for st in run.statements for f in st.selected_foci]
    assert found.source_constraint_id == found.source_constraints()[0]
    assert found.normalized_constraint_id == found.constraint_id


def test_sessions_of_one_shapes_text_number_its_shapes_alike():
    # Blank shapes get labels drawn while loading; a numbering whose text
    # order left the drawing order (vzb9 then vzb10) once reordered them.
    # Ids taken from one session must name the same shapes in the next.
    child = textwrap.dedent('''
        import sys
        sys.path.insert(0, sys.argv[1])
        from davuziri import _vezuzo
        EX = "http://example.org/"
        shapes = (
            "@prefix sh: <http://www.w3.org/ns/shacl#> . @prefix ex: <http://example.org/> .\\n"
            "ex:B a sh:NodeShape ; sh:targetClass ex:T ; sh:and (\\n"
            "  [ sh:property [ sh:path ex:name ; sh:minCount 1 ] ]\\n"
            "  [ sh:property [ sh:path ex:age ; sh:minCount 1 ] ] ) .\\n"
            "[] a sh:NodeShape ; sh:targetClass ex:T ; sh:property [ sh:path ex:q ; sh:minCount 1 ] .\\n"
            "[] a sh:NodeShape ; sh:targetClass ex:T ; sh:property [ sh:path ex:r ; sh:minCount 1 ] .\\n"
        ).encode()
        data = f"<{EX}x> a <{EX}T> .".encode()
        run = _vezuzo.EvidenceSession(shapes=shapes, data=data).validate()
        print(sorted(f.evidence.source_constraint_id for st in run.statements for f in st.selected_foci))
        repair = _vezuzo.RepairSession(shapes=shapes, data=data)
        print(sorted(f.source_constraint_id for f in repair.witnesses()))
    ''')
    package_dir = str(pathlib.Path(_vezuzo.__file__).resolve().parent.parent)
    done = subprocess.run([sys.executable, "-c", child, package_dir], capture_output=True, text=True, check=True)
    evidence_ids, repair_ids = done.stdout.splitlines()
    assert evidence_ids == repair_ids


# ---- blank nodes ----


def test_blank_node_foci_keep_the_callers_labels_through_the_gate():
    data = f"[] a <{EX}Person> .\n[] a <{EX}Person> ; <{EX}name> \"O\" .".encode()
    s = session(data=data)
    [failure] = s.witnesses()
    label = failure.focus
    assert label.startswith("_:")
    delta = _vezuzo.RepairDelta.from_ntriples(add=f'{label} <{EX}name> "N" .\n')
    outcome = s.gate(delta)
    assert [v.focus_node for v in outcome.fixed] == [label]
    assert outcome.introduced == [] and outcome.remaining == []
    advanced = s.advance(delta)
    assert advanced.witnesses() == []
    [named] = [line.split()[0] for line in advanced.current_ntriples().splitlines() if '"O"' in line]
    removal = _vezuzo.RepairDelta.from_ntriples(delete=f'{named} <{EX}name> "O" .\n')
    assert [v.focus_node for v in advanced.gate(removal).introduced] == [named]
    assert [f.focus for f in advanced.advance(removal).witnesses()] == [named]


# A rule gives every person a card, a blank node its function makes; a card
# needs a number. The follow-up sessions of the gate run the rule again.
CARD_SHAPES = f"""
@prefix sh: <http://www.w3.org/ns/shacl#> . @prefix ex: <{EX}> .
ex:newCard a sh:SPARQLFunction ; sh:parameter [ sh:path ex:owner ; sh:order 0 ] ;
  sh:select "SELECT ?result WHERE {{ BIND(BNODE() AS ?result) }}" .
ex:Carded a sh:NodeShape ; sh:targetClass ex:Person ;
  sh:rule [ a sh:TripleRule ; sh:subject sh:this ; sh:predicate ex:card ; sh:object [ ex:newCard ( sh:this ) ] ] .
ex:Card a sh:NodeShape ; sh:targetObjectsOf ex:card ; sh:property [ sh:path ex:number ; sh:minCount 1 ] .
""".encode()
CARD_DATA = f"<{EX}ann> a <{EX}Person> .\n<{EX}bob> a <{EX}Person> .\n".encode()


def cards_of(repair_session):
    lines = repair_session.current_ntriples().splitlines()
    return {line.split()[0]: line.split()[2] for line in lines if f"<{EX}card>" in line}


def test_blank_nodes_a_rule_makes_match_across_the_gate():
    s = _vezuzo.RepairSession(shapes=CARD_SHAPES, data=CARD_DATA)
    cards = cards_of(s)
    assert set(cards) == {f"<{EX}ann>", f"<{EX}bob>"} and len(set(cards.values())) == 2
    assert sorted(f.focus for f in s.witnesses()) == sorted(cards.values())
    # Another session over the same data makes the same nodes.
    assert cards_of(_vezuzo.RepairSession(shapes=CARD_SHAPES, data=CARD_DATA)) == cards

    ann, bob = cards[f"<{EX}ann>"], cards[f"<{EX}bob>"]
    unrelated = s.gate(_vezuzo.RepairDelta.from_ntriples(add=f'<{EX}x> <{EX}y> "z" .\n'))
    assert (unrelated.fixed, unrelated.introduced) == ([], [])
    assert sorted(v.focus_node for v in unrelated.remaining) == sorted([ann, bob])

    numbered = _vezuzo.RepairDelta.from_ntriples(add=f'{ann} <{EX}number> "7" .\n')
    outcome = s.gate(numbered)
    assert [v.focus_node for v in outcome.fixed] == [ann]
    assert [v.focus_node for v in outcome.remaining] == [bob]
    assert outcome.introduced == []
    assert [f.focus for f in s.advance(numbered).witnesses()] == [bob]

    # Bob stops being a person: the rule no longer makes his card.
    rdf_type = "<http://www.w3.org/1999/02/22-rdf-syntax-ns#type>"
    dropped = s.gate(_vezuzo.RepairDelta.from_ntriples(delete=f"<{EX}bob> {rdf_type} <{EX}Person> .\n"))
    assert [v.focus_node for v in dropped.fixed] == [bob]
    assert [v.focus_node for v in dropped.remaining] == [ann]
    assert dropped.introduced == []


# ---- threads and the interpreter lock ----


def test_one_session_serves_several_threads():
    s = session()
    delta = _vezuzo.RepairDelta.from_ntriples(add=f'<{EX}bob> <{EX}name> "B" .\n')

    def work(_):
        return (repr(s.gate(delta)), [f.focus for f in s.witnesses()], s.apply_ntriples(delta))

    with ThreadPoolExecutor(max_workers=4) as pool:
        results = list(pool.map(work, range(16)))
    assert all(r == results[0] for r in results)
    assert results[0][0].startswith("RepairOutcome(sound=true, progress=true, fixed=1")


def test_a_plan_is_borrowed_while_a_long_fold_runs_without_the_lock():
    tree = failure_of(session(), f"<{EX}bob>").repair_tree()
    plan = _vezuzo.RepairPlan()
    plan.count(repeat_choice(tree).node_id, 100_000)
    done = threading.Event()
    outcome = {}

    def fold():
        try:
            outcome["inst"] = tree.instantiate(plan)
        finally:
            done.set()

    worker = threading.Thread(target=fold)
    worker.start()
    refused = 0
    while not done.is_set():
        try:
            plan.clear(999_999)
        except RuntimeError as error:
            assert str(error) == "Already borrowed"
            refused += 1
    worker.join()
    # The main thread ran while the fold held the plan: the lock was free.
    assert refused > 0
    assert len(outcome["inst"].open_holes) == 100_000
    assert repr(plan) == "RepairPlan(branches=0, counts=1, bindings=0)"
