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
    with pytest.raises(TypeError, match="cannot create 'davuziri._vezuzo.RepairDelta' instances"):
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
        ('<http://e/a> <http://e/p> "a\\\n" .', "", "line 1, column 27: unterminated literal"),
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


# ---- repair trees from failures ----

SHAPES = (FIXTURES / "trees-shapes.ttl").read_bytes()
DATA = (FIXTURES / "trees-data.ttl").read_bytes()


def failures_of(run):
    """The Failure of every failing pair of an evidence run, by focus."""
    found = {}
    for statement in run.statements:
        for focus in statement.selected_foci:
            if type(focus.evidence) is _vezuzo.Failure:
                found[focus.evidence.focus] = focus.evidence
    return found


@pytest.fixture(scope="module")
def failures():
    return failures_of(_vezuzo.EvidenceSession(shapes=SHAPES, data=DATA).validate())


def tree_of(failures, name):
    return failures[f"<{EX}{name}>"].repair_tree()


def test_min_count_tree_text_holes_choices_and_origins(failures):
    failure = failures[f"<{EX}bob>"]
    tree = failure.repair_tree()
    assert type(tree) is _vezuzo.RepairTree
    assert repr(tree) == "RepairTree(root_id=1, blocked=false)"
    assert tree.root_id == 1 and tree.is_blocked is False
    assert tree.explain() == (
        "Repeat [1..\u221e]:\n"
        "  Edits:\n"
        f"    add <{EX}bob> <{EX}name> ?0\n"
        "    ?0 : any node"
    )

    [hole] = tree.holes()
    assert (hole.id, hole.constraint) == (0, "any node")
    assert repr(hole) == 'Hole(id=0, constraint="any node")'
    assert (hole.conforms_to, hole.conforms_to_shapes, hole.sub_shapes()) == (None, [], [])

    [choice] = tree.choices()
    assert choice.kind is _vezuzo.ChoiceKind.Repeat
    assert (choice.node_id, choice.branches, choice.min, choice.max) == (1, None, 1, None)
    assert repr(choice) == "Choice(node_id=1, kind=Repeat)"

    [origin] = tree.origins()
    assert tree.origins(None) == [origin] and tree.origins(node_id=1) == [origin]
    assert origin.statement_id == failure.statement_id
    assert origin.path == []
    assert origin.node == f"<{EX}bob>"
    assert (origin.status, origin.kind) == ("fail", "count_low")
    assert origin.evidence_kind is _vezuzo.EvidenceKind.CountLow
    assert isinstance(origin.constraint_id, int)
    assert repr(origin) == f'RepairOrigin(statement=Some({failure.statement_id}), path=[], kind="count_low")'
    # The edits node below has its own occurrence; ids not in the tree have none.
    assert len(tree.origins(0)) == 1
    assert tree.origins(7) == [] and tree.origins(2**32 - 1) == []


def test_origins_argument_errors(failures):
    tree = tree_of(failures, "bob")
    with pytest.raises(OverflowError):
        tree.origins(-1)
    with pytest.raises(OverflowError):
        tree.origins(2**32)
    with pytest.raises(TypeError) as info:
        tree.origins("1")
    assert "while processing 'node_id'" in getattr(info.value, "__notes__", [])
    with pytest.raises(TypeError, match="got an unexpected keyword argument 'id'"):
        tree.origins(id=1)


def test_disjunction_gives_one_any_choice_before_the_repeats_below_it(failures):
    tree = tree_of(failures, "carol")
    assert tree.explain() == "\n".join([
        "Any \u2014 choose one:",
        "  Repeat [1..\u221e]:",
        "    Edits:",
        f"      add <{EX}carol> <{EX}email> ?0",
        "      ?0 : any node",
        "  Repeat [1..\u221e]:",
        "    Edits:",
        f"      add <{EX}carol> <{EX}phone> ?1",
        "      ?1 : any node",
        "  Repeat [1..\u221e]:",
        "    Edits:",
        f"      add <{EX}carol> <{EX}fax> ?2",
        "      ?2 : any node",
    ])
    choices = tree.choices()
    assert [(c.kind, c.branches, c.min, c.max) for c in choices] == [
        (_vezuzo.ChoiceKind.Any, 3, None, None),
        (_vezuzo.ChoiceKind.Repeat, None, 1, None),
        (_vezuzo.ChoiceKind.Repeat, None, 1, None),
        (_vezuzo.ChoiceKind.Repeat, None, 1, None),
    ]
    assert choices[0].node_id == tree.root_id
    assert [h.id for h in tree.holes()] == [0, 1, 2]
    # Each branch's occurrence records its position under the disjunction.
    assert [tree.origins(c.node_id)[0].path for c in choices] == [[], [0], [1], [2]]
    assert tree.origins()[0].kind == "any_failed"


def test_hole_constraint_kinds(failures):
    # A two-step path: the middle node is a fresh hole, listed in stored order.
    order = tree_of(failures, "o1")
    assert [(h.id, h.constraint) for h in order.holes()] == [(1, "fresh node"), (0, "any node")]
    assert f"add <{EX}o1> <{EX}shipTo> ?1\n" in order.explain()
    assert "add ?1 <http://example.org/city> ?0\n" in order.explain()

    # A fixed literal: the constraint text holds quotes, escaped in the repr.
    [fixed] = tree_of(failures, "t1").holes()
    assert fixed.constraint == '= "open"'
    assert repr(fixed) == 'Hole(id=0, constraint="= \\"open\\"")'
    assert fixed.candidates() == ['"open"']

    # Too many values: delete the excess, each one of the values found.
    car = tree_of(failures, "car1")
    assert car.explain().startswith("Repeat [2..2]:\n  Edits:\n")
    [choice] = car.choices()
    assert (choice.min, choice.max) == (2, 2)
    [excess] = car.holes()
    assert excess.constraint == "one of 3 value(s)"
    owners = excess.candidates()
    assert owners[:2] == [f"<{EX}alice>", f"<{EX}bob>"] and owners[2].startswith("_:")
    assert f'del <{EX}car1> <{EX}owner> ?0' in car.explain()

    # A wrong datatype: replace the value; no graph node passes, no fresh node fits.
    age = tree_of(failures, "dan")
    assert age.explain() == (
        "Edits:\n"
        f'  del <{EX}dan> <{EX}age> "old"\n'
        f"  add <{EX}dan> <{EX}age> ?0\n"
        "  ?0 : datatype(xsd:integer)"
    )
    assert age.choices() == []
    [typed] = age.holes()
    assert typed.constraint == "datatype(xsd:integer)"
    assert typed.candidates() == []


def test_conformance_hole_names_its_sub_shape(failures):
    [hole] = tree_of(failures, "h1").holes()
    assert hole.constraint == "\u2203[1..] ex:city"
    assert isinstance(hole.conforms_to, int)
    assert hole.conforms_to_shapes == [hole.conforms_to]
    assert hole.sub_shapes() == [(hole.conforms_to, "\u2203[1..] ex:city")]
    assert hole.sub_shapes() is not hole.sub_shapes()


def test_blocked_tree(failures):
    tree = tree_of(failures, "m1")
    assert tree.is_blocked is True
    assert repr(tree) == "RepairTree(root_id=0, blocked=true)"
    assert tree.explain() == 'Blocked: Unsupported("sh:equals reconciliation")'
    assert tree.holes() == [] and tree.choices() == []
    assert [o.kind for o in tree.origins()] == ["relational_failed"]


def test_candidates_reuse_first_then_one_fresh_node_cut_last(failures):
    [hole] = tree_of(failures, "bob").holes()
    everything = hole.candidates()
    existing, fresh = everything[:-1], everything[-1]
    assert existing == sorted(existing) and len(set(existing)) == len(existing)
    # The graph's nodes, the names and other literals among them, then the fresh one.
    assert f"<{EX}alice>" in existing and f"<{EX}Person>" in existing
    assert [c for c in existing if c.startswith('"')] == ['"555"', '"Alice"', '"Main"', '"closed"', '"old"', '"x"']
    assert fresh.startswith("_:") and fresh not in existing
    # A cut list shares the limit between literals and other nodes.
    assert hole.candidates(3) == ['"555"', f"<{EX}Aged>", f"<{EX}Badge>"]
    assert hole.candidates(limit=len(existing)) == existing
    assert hole.candidates(0) == []
    with pytest.raises(TypeError) as info:
        hole.candidates(None)
    assert "while processing 'limit'" in getattr(info.value, "__notes__", [])
    with pytest.raises(OverflowError):
        hole.candidates(-1)
    [fresh_hole, _] = tree_of(failures, "o1").holes()
    [only] = fresh_hole.candidates()
    assert only.startswith("_:")
    assert fresh_hole.candidates(0) == []


def test_trees_are_made_anew_and_outlive_their_session():
    session = _vezuzo.EvidenceSession(shapes=SHAPES, data=DATA)
    failure = failures_of(session.validate())[f"<{EX}carol>"]
    first, second = failure.repair_tree(), failure.repair_tree()
    assert first is not second
    assert first.explain() == second.explain() and first.origins() == second.origins()
    assert first.holes() is not first.holes()
    hole = first.holes()[0]
    del session, failure, second
    import gc

    gc.collect()
    assert f"<{EX}carol>" in hole.candidates()
    assert first.choices()[0].branches == 3


def test_origin_equality_and_no_ordering(failures):
    tree = tree_of(failures, "carol")
    a, b = tree.origins()[0], tree.origins()[0]
    assert a is not b
    assert a == b and not (a != b)
    assert a != tree.origins(1)[0]
    assert (a == 1) is False and (a != "x") is True
    for compare in (lambda: a < b, lambda: a <= b, lambda: a > b, lambda: a >= b):
        with pytest.raises(TypeError):
            compare()


@pytest.mark.parametrize("name", ["RepairTree", "RepairOrigin", "Hole", "Choice", "RepairDelta"])
def test_classes_cannot_be_made_or_extended(name):
    cls = getattr(_vezuzo, name)
    assert cls.__module__ == "davuziri._vezuzo"
    with pytest.raises(TypeError, match=rf"^cannot create 'davuziri\._vezuzo\.{name}' instances$"):
        cls()
    with pytest.raises(TypeError):
        type("Sub", (cls,), {})


def test_docstrings():
    assert _vezuzo.RepairTree.__doc__ == (
        "The repair space for one violation: an AND/OR/Repeat tree with typed holes.")
    assert _vezuzo.Hole.__doc__ == (
        "A typed hole a driver must bind. `candidates()` enumerates reuse-first options\n"
        "from the data graph.")
    assert _vezuzo.Choice.__doc__ == "An `Any`/`Repeat` decision point in a [`RepairTree`]."
    assert _vezuzo.RepairTree.origins.__text_signature__ == "($self, node_id=None)"
    assert _vezuzo.Hole.candidates.__text_signature__ == "($self, limit=64)"
    assert _vezuzo.RepairDelta.from_ntriples.__text_signature__ == '(add="", delete="")'
    assert _vezuzo.RepairDelta.__doc__.startswith("A set of triple additions and deletions \u2014 the `\u0394G`")


def test_value_test_hole_draws_matching_literals(failures):
    tree = tree_of(failures, "b1")
    assert tree.explain() == (
        "Repeat [2..\u221e]:\n"
        "  Edits:\n"
        f"    add <{EX}b1> <{EX}code> ?0\n"
        "    ?0 : datatype(xsd:string) & length[2..]"
    )
    [choice] = tree.choices()
    assert (choice.min, choice.max) == (2, None)
    [hole] = tree.holes()
    # Strings of two characters or more already in the graph ("x" is too short), no fresh node.
    assert hole.candidates() == ['"555"', '"Alice"', '"Main"', '"closed"', '"old"']
    assert hole.candidates(2) == ['"555"', '"Alice"']


def test_candidates_from_several_threads(failures):
    from concurrent.futures import ThreadPoolExecutor

    [hole] = tree_of(failures, "bob").holes()
    expected = hole.candidates()[:-1]
    with ThreadPoolExecutor(max_workers=4) as pool:
        results = list(pool.map(lambda _: hole.candidates(), range(16)))
    assert all(r[:-1] == expected for r in results)
    # Each call draws its own fresh node.
    assert len({r[-1] for r in results}) == 16


# ---- term arguments (one N-Triples term, nothing after it) ----


@pytest.mark.parametrize(
    "text, message",
    [
        ("word", "cannot parse term \"word\": column 1: expected '<', '_:' or '\"'"),
        ("<urn:a> . <urn:b> <urn:c> <urn:d>",
         'cannot parse term "<urn:a> . <urn:b> <urn:c> <urn:d>": column 9: unexpected text after the term'),
        ("<urn:a>\n<urn:b>", 'cannot parse term "<urn:a>\\n<urn:b>": column 9: unexpected text after the term'),
        ("", 'cannot parse term "": empty term text'),
        ("<rel>", 'cannot parse term "<rel>": column 6: relative IRI <rel>'),
        ('"open', 'cannot parse term "\\"open": column 6: unterminated string'),
    ],
)
def test_term_argument_errors(text, message):
    session = _vezuzo.EvidenceSession(shapes=SHAPES, data=DATA)
    with pytest.raises(ValueError) as info:
        session._evidence_for(text, 0)
    assert str(info.value) == message


def test_term_argument_allows_surrounding_white_space(failures):
    session = _vezuzo.EvidenceSession(shapes=SHAPES, data=DATA)
    constraint = failures[f"<{EX}bob>"].constraint_id
    plain = session._evidence_for(f"<{EX}bob>", constraint)
    padded = session._evidence_for(f" \t<{EX}bob>\n ", constraint)
    assert padded.to_json() == plain.to_json()


# ---- instantiate: a plan folded into the tree ----


def test_instantiate_folds_a_plan_and_candidates_bind_back(failures):
    tree = tree_of(failures, "car1")
    [choice] = tree.choices()
    plan = _vezuzo.RepairPlan()
    open_tree = tree.instantiate(plan)
    assert open_tree.open_choices == [choice.node_id] and open_tree.open_holes == []

    plan.count(choice.node_id, 2)
    half = tree.instantiate(plan=plan)
    # Each instance gets fresh hole ids past the tree's largest (0).
    assert [h.id for h in half.open_holes] == [1, 2]
    [first, second] = half.open_holes
    assert first.constraint == "one of 3 value(s)"
    owners = first.candidates()
    # Candidate texts bind as they are, blank-node labels included.
    plan.bind(1, owners[0])
    plan.bind(2, owners[2])
    done = tree.instantiate(plan)
    assert done.is_complete is True
    assert done.delta.delete == [(f"<{EX}car1>", f"<{EX}owner>", owners[0]),
                                 (f"<{EX}car1>", f"<{EX}owner>", owners[2])]
    assert done.delta.add == []


def test_instantiate_argument_and_blocked_tree(failures):
    blocked = tree_of(failures, "m1")
    plan = _vezuzo.RepairPlan()
    plan.choose(0, 1)
    result = blocked.instantiate(plan)
    assert result.delta.is_empty and result.open_holes == [] and result.open_choices == []
    with pytest.raises(TypeError) as info:
        blocked.instantiate("plan")
    assert "while processing 'plan'" in getattr(info.value, "__notes__", [])
    with pytest.raises(TypeError, match="missing 1 required positional argument: 'plan'"):
        blocked.instantiate()
