"""Evidence enumerations and the expansion of compact evidence."""

import json
import threading
import time

import pytest

import _vezuzo_probe as probe
from davuziri import _vezuzo

ENUMERATIONS = {
    "TargetKind": ["Class", "SubjectsOf", "ObjectsOf", "Node", "Path", "Sparql"],
    "ChoiceKind": ["Any", "Repeat"],
    "SatKind": ["Atom", "Match", "Not", "Blocked", "Coinductive"],
    "WitnessKind": ["Atom", "Relational", "Closed", "CountLow", "CountHigh", "Not", "Opaque"],
    "EvidenceKind": ["Irrefutable", "AtomHeld", "AllHeld", "AnyHeld", "CountHeld", "AllValuesHeld",
                     "NotHeld", "Blocked", "Coinductive", "AtomFailed", "RelationalFailed",
                     "ClosedFailed", "NotFailed", "AllFailed", "AnyFailed", "CountLow", "CountHigh",
                     "Opaque"],
}
EVIDENCE_TEXTS = ["irrefutable", "atom_held", "all_held", "any_held", "count_held", "all_values_held",
                  "not_held", "blocked", "coinductive", "atom_failed", "relational_failed",
                  "closed_failed", "not_failed", "all_failed", "any_failed", "count_low", "count_high",
                  "opaque"]


@pytest.mark.parametrize("name", sorted(ENUMERATIONS))
def test_members_numbers_and_texts(name):
    cls = getattr(_vezuzo, name)
    registered = [k for k, v in vars(cls).items() if type(v) is cls]
    assert registered == ENUMERATIONS[name]
    for number, member_name in enumerate(ENUMERATIONS[name]):
        member = getattr(cls, member_name)
        assert int(member) == number and member == number and hash(member) == hash(number)
        assert repr(member) == f"{name}.{member_name}"
        if name != "EvidenceKind":
            assert str(member) == repr(member)
    assert cls.__module__ == "davuziri._vezuzo"
    assert cls.__doc__ and "\n" in cls.__doc__ and "--\n" not in cls.__doc__
    with pytest.raises(TypeError):
        cls()
    with pytest.raises(TypeError):
        type("Sub", (cls,), {})
    with pytest.raises(TypeError):
        cls.__dict__[ENUMERATIONS[name][0]] < cls.__dict__[ENUMERATIONS[name][-1]]


def test_evidence_kind_status_and_text():
    kinds = _vezuzo.EvidenceKind
    for number, name in enumerate(ENUMERATIONS["EvidenceKind"]):
        member = getattr(kinds, name)
        assert str(member) == EVIDENCE_TEXTS[number]
        assert member.status == ("pass" if number < 9 else "fail")
    assert kinds.Coinductive.status == "pass" and kinds.AtomFailed.status == "fail"
    assert str(kinds.AllValuesHeld) == "all_values_held" and repr(kinds.AllValuesHeld) == "EvidenceKind.AllValuesHeld"
    with pytest.raises(AttributeError):
        kinds.Opaque.status = "pass"
    assert not hasattr(_vezuzo.WitnessKind.Atom, "status")


def test_same_numbers_in_different_enumerations_stay_apart():
    zeros = [_vezuzo.WitnessKind.Atom, _vezuzo.SatKind.Atom, _vezuzo.TargetKind.Class, _vezuzo.ChoiceKind.Any]
    assert len({hash(z) for z in zeros}) == 1
    for i, a in enumerate(zeros):
        assert a == 0
        for b in zeros[i + 1:]:
            assert a != b and not (a == b)
    assert _vezuzo.EvidenceKind.CountLow != _vezuzo.WitnessKind.CountLow
    assert (int(_vezuzo.EvidenceKind.CountLow), int(_vezuzo.WitnessKind.CountLow)) == (15, 3)
    assert (int(_vezuzo.EvidenceKind.Opaque), int(_vezuzo.WitnessKind.Opaque)) == (17, 6)
    assert str(_vezuzo.WitnessKind.CountLow) == "WitnessKind.CountLow"


def test_evidence_names_registered_in_start_up_order():
    names = _vezuzo.__all__
    order = ["expand_evidence_json", "TargetKind", "EvidenceKind", "WitnessKind", "SatKind", "ChoiceKind"]
    assert [n for n in names if n in order] == order
    assert names.index("_infer") < names.index("expand_evidence_json")


# A run shaped like the engine's: shared terms and repeated evidence nodes.
def _term(iri):
    return {"type": "uri", "value": iri}


def _run():
    atom = {"type": "atom_failed", "details": {"focus": _term("urn:x:alice"), "constraint": 3}}
    pair = {"type": "all_failed", "details": {"children": [atom, atom]}}
    return {
        "conforms": False,
        "constraints": {"source": [{"id": 3, "constraint_kind": "Top", "constraint": {"t": "x"}}],
                        "normalized": []},
        "statements": [
            {"statement": 0, "foci": [{"focus": _term("urn:x:alice"), "status": "fail", "evidence": pair},
                                      {"focus": _term("urn:x:bob"), "status": "fail", "evidence": atom}]},
            {"statement": 1, "label": "caf\u00e9 \u2014 \U0001f600", "foci": []},
        ],
    }


def test_expansion_restores_the_run():
    run = _run()
    catalog = json.dumps(run["constraints"])
    with_catalog = probe.compact_run(json.dumps(run), True)
    without = probe.compact_run(json.dumps(run), False)
    assert len(with_catalog) < len(json.dumps(run))
    for text in (_vezuzo.expand_evidence_json(with_catalog),
                 _vezuzo.expand_evidence_json(with_catalog, None),
                 _vezuzo.expand_evidence_json(without, catalog),
                 _vezuzo.expand_evidence_json(compact=f"  {without}\n", catalog=catalog)):
        assert json.loads(text) == run
        # compact text, keys in byte order
        assert text == json.dumps(json.loads(text), sort_keys=True, separators=(",", ":"), ensure_ascii=False)


def test_expansion_signature():
    fn = _vezuzo.expand_evidence_json
    assert fn.__text_signature__ == "(compact, catalog=None)"
    assert fn.__doc__.startswith("Restore a run compacted by `EvidenceRun.to_compact_json`.")
    assert fn.__self__ is _vezuzo


def _compact(nodes, statements, terms=(), version=1, **extra):
    return json.dumps(dict({"v": version, "conforms": False, "terms": list(terms), "nodes": nodes,
                            "statements": statements}, **extra))


def _doubling(levels):
    nodes = [{"type": "atom_failed", "details": {"focus": {"~": 0}}}]
    for i in range(1, levels):
        nodes.append({"type": "all_failed", "details": [{"#": i - 1}, {"#": i - 1}]})
    return _compact(nodes, [{"#": levels - 1}], terms=[_term("urn:x:a")])


NO_CATALOG = "compact evidence omits its constraint catalog; pass catalog="


@pytest.mark.parametrize("compact,catalog,message", [
    (lambda: probe.compact_run(json.dumps(_run()), False), None, NO_CATALOG),
    ("[1, 2]", None, NO_CATALOG),
    ('{"v": 1} x', "{}", "cannot read compact evidence: "),
    ("", None, "cannot read compact evidence: "),
    ("[" * 100_000 + "]" * 100_000, "{}", "cannot read compact evidence: "),
    ("{}", "{", "cannot read catalog: "),
    ("{}", "{}", "compact evidence version None, expected 1"),
    (_compact([], [], version=7), "{}", "compact evidence version Some(7), expected 1"),
    ('{"v": 1, "conforms": true}', "{}", "compact evidence is missing its tables"),
    (_compact([], [{"~": 0}]), "{}", "compact evidence has invalid term reference 0"),
    # a node may refer only to nodes stored before it, so no cycle gets through
    (_compact([{"type": "t", "details": {"#": 0}}], [{"#": 0}]), "{}",
     "compact evidence has invalid node reference 0"),
    (_doubling(80), "{}", "compact evidence expands past the output limit of 268435456 bytes"),
])
def test_expansion_errors(compact, catalog, message):
    compact = compact() if callable(compact) else compact
    with pytest.raises(ValueError) as error:
        _vezuzo.expand_evidence_json(compact, catalog)
    text = str(error.value)
    assert text.startswith(message) and (message.endswith(": ") or text == message), text
    if message.endswith(": "):
        assert len(text) > len(message)


def test_nesting_past_the_limit_once_expanded_is_refused():
    # each node is shallow; the chain nests deeper than the limit only when expanded
    nodes = [{"type": "leaf", "details": []}]
    for i in range(1, 3000):
        nodes.append({"type": "wrap", "details": {"#": i - 1}})
    with pytest.raises(ValueError, match="compact evidence expands deeper than the nesting limit of "):
        _vezuzo.expand_evidence_json(_compact(nodes, [{"#": 2999}]), "{}")


@pytest.mark.parametrize("kwargs,message", [
    ({}, "missing 1 required positional argument: 'compact'"),
    ({"compact": b"{}"}, "compact"),
    ({"compact": None}, "compact"),
    ({"compact": "{}", "catalog": 3}, "catalog"),
    ({"compact": "{}", "other": 1}, "unexpected keyword argument 'other'"),
])
def test_expansion_argument_errors(kwargs, message):
    with pytest.raises(TypeError) as error:
        _vezuzo.expand_evidence_json(**kwargs)
    assert message in str(error.value) + " ".join(getattr(error.value, "__notes__", []))


def test_expansion_releases_the_lock():
    bomb = _doubling(18)  # tens of megabytes once expanded, within the budget
    ticks = []
    stop = threading.Event()

    def tick():
        while not stop.is_set():
            ticks.append(1)
            time.sleep(0.001)

    ticker = threading.Thread(target=tick)
    ticker.start()
    try:
        before = len(ticks)
        text = _vezuzo.expand_evidence_json(bomb, "{}")
        during = len(ticks) - before
    finally:
        stop.set()
        ticker.join()
    assert text.count("urn:x:a") == 2 ** 17
    assert during > 0


def test_evidence_nodes_of_a_walk():
    root, child, holding = probe.evidence_nodes()
    kinds = type(root.evidence_kind)  # the probe module's own copy of EvidenceKind
    assert (root.kind, root.status, root.constraint_id) == ("all_failed", "fail", 7)
    assert root.evidence_kind is kinds.AllFailed
    assert (child.kind, child.status, child.constraint_id) == ("atom_failed", "fail", 4)
    assert child.evidence_kind is kinds.AtomFailed
    assert (holding.kind, holding.status, holding.constraint_id) == ("irrefutable", "pass", 2)
    assert holding.evidence_kind is kinds.Irrefutable
    tree = root.to_dict()
    assert list(tree) == ["status", "evidence"] and tree["status"] == "fail"
    assert [c["details"]["shape"] for c in tree["evidence"]["details"]["failed"]] == [3, 4]
    assert child.to_dict()["evidence"] == tree["evidence"]["details"]["failed"][1]
    for node in (root, child, holding):
        assert node.to_json() == node.json and node.to_dict() == json.loads(node.json)
        assert node.json is not node.json  # a new str each time
        assert node.to_dict() is not node.to_dict()
    with pytest.raises(AttributeError):
        root.kind = "x"
    with pytest.raises(TypeError):
        type(root)()
    assert type(root).__name__ == "EvidenceNode" and type(root).__doc__ is None


def test_evidence_node_class_text():
    cls = _vezuzo.EvidenceNode
    assert cls.to_json.__text_signature__ == "($self)" and cls.to_dict.__text_signature__ == "($self)"
    assert cls.evidence_kind.__doc__ == "Exact typed discriminant of this structured node."
    assert cls.kind.__doc__ == "Compatibility spelling of `evidence_kind` in snake case."
    names = _vezuzo.__all__
    assert names.index("expand_evidence_json") < names.index("EvidenceNode") < names.index("TargetKind")


def test_path_support_tree():
    root = probe.path_support()  # alt(chain(edge, edge), empty)
    assert (root.kind, root.triple) == ("alt", None)
    chain, empty = root.children
    assert (chain.kind, chain.triple) == ("chain", None)
    assert [(s.kind, s.triple, s.children) for s in chain.children] == [
        ("edge", "<urn:x:a> <urn:x:p> _:b1", []), ("edge", '_:b1 <urn:x:q> "v"', [])]
    assert (empty.kind, empty.triple, empty.children, empty.to_dict()) == ("empty", None, [], {"type": "empty"})
    first, second = root.children, root.children
    assert first is not second and all(a is b for a, b in zip(first, second))
    tree = root.to_dict()
    assert tree == json.loads(root.to_json())
    assert tree["details"][0] == chain.to_dict()
    assert chain.to_dict()["details"][1]["details"]["object"] == {"type": "literal", "value": "v"}
    with pytest.raises(AttributeError):
        root.kind = "edge"
    assert _vezuzo.PathSupport.to_json.__text_signature__ == "($self)"
    names = _vezuzo.__all__
    assert names.index("EvidenceNode") < names.index("PathSupport") < names.index("TargetKind")


def test_summary_and_target_records():
    witness, sat, missing, target = probe.evidence_atoms()
    assert repr(witness) == str(witness) == 'WitnessAtom(kind=CountLow, detail="have 0, need 1")'
    assert (int(witness.kind), int(witness.evidence_kind), int(witness.constraint_kind)) == (3, 15, 15)
    assert (witness.constraint_id, witness.path, witness.value) == (12, "ex:knows", None)
    assert repr(sat) == 'SatAtom(kind=Match, detail="matched \\"x\\"")'
    assert (int(sat.kind), str(sat.evidence_kind), sat.path, sat.value) == (1, "count_held", None, "<urn:x:b>")
    assert repr(missing) == 'MissingObligation(node="<urn:x:a>", path="ex:knows\\tex:name", missing=2)'
    assert missing.missing == missing.required_count - missing.observed_count
    assert (missing.constraint_id, missing.qualifier) == (9, None)
    assert repr(target) == 'Target(kind=Class, render="class(ex:Person)")'
    assert str(target) == target.render == "class(ex:Person)"
    assert (target.value, target.path) == ("<http://example.org/Person>", "rdf:type/rdfs:subClassOf*")
    assert type(target.kind).__name__ == "TargetKind" and int(target.kind) == 0
    for record in (witness, sat, missing, target):
        with pytest.raises(AttributeError):
            record.path = "x"
        with pytest.raises(TypeError):
            type(record)()


def test_evidence_classes_registered_in_start_up_order():
    order = ["expand_evidence_json", "EvidenceNode", "PathSupport", "MissingObligation", "Target", "TargetKind",
             "EvidenceKind", "WitnessAtom", "WitnessKind", "SatAtom", "SatKind", "ChoiceKind"]
    assert [n for n in _vezuzo.__all__ if n in order] == order
    for name in ("MissingObligation", "WitnessAtom", "SatAtom", "Target"):
        assert getattr(_vezuzo, name).__doc__
    assert _vezuzo.EvidenceNode.__doc__ is None and _vezuzo.PathSupport.__doc__ is None


@pytest.mark.parametrize("position,kind,value,path", [
    (0, "Class", "<http://example.org/Person>", "rdf:type/rdfs:subClassOf*"),
    (1, "SubjectsOf", "<http://example.org/knows>", None),
    (2, "ObjectsOf", "<http://example.org/knows>", None),
    (3, "Node", '"a \\"b\\""', None),
    (4, "Path", None, "^ex:knows"),
])
def test_target_view_of_each_selector(position, kind, value, path):
    target = probe.targets()[position]
    assert repr(target.kind) == f"TargetKind.{kind}"
    assert (target.value, target.path) == (value, path)
    assert str(target) == target.render and target.render
    assert repr(target).startswith(f"Target(kind={kind}, render=\"")
