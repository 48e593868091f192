"""An rdflib graph written as N-Triples in an order of its own: the same
triples give the same document whatever the hash seed (rdflib's stores
iterate in hash order) and whatever ids rdflib gave the blank nodes. The
module labels blank nodes in the order it meets them, and its labels decide
the text it writes and the order of its results.

IRIs and literals sort by their text. A blank node sorts by a colour drawn
from what surrounds it, refined a few rounds over its neighbours' colours
(each round sees one step further); its id is written, so the report can
name the caller's own node, but never decides the order. Nodes the rounds
cannot tell apart keep the graph's order among themselves: mostly they are
interchangeable (the same triples around them) and either order gives the
same labels; the cells of a list longer than the rounds reach, all of one
value, are not.

A graph read from a file, bytes or text (never seen by the caller as rdflib
terms) has its blank nodes written under names of its own (BlankNames): the
order of the rows, not rdflib's random ids, numbers them, so the labels the
report shows are the same in every run."""

from __future__ import annotations

from collections.abc import Callable, Sequence
from typing import Any

import rdflib
from rdflib.plugins.serializers.nt import _quoteLiteral

# Enough for the nesting of shapes and data (lists, nested nodes); a round
# costs one pass over the triples that touch blank nodes.
_ROUNDS = 8


class BlankNames:
    """Labels for the blank nodes of one input read through rdflib: `prefix`
    and a number, in the order the rows first write each node, one label per
    node across every graph written with these names. A label that `taken_by`
    returns (the ids of the nodes of a caller's graphs given beside this
    input, asked for when the first label is drawn) is passed over."""

    def __init__(self, prefix: str, taken_by: Callable[[], set[str]] | None = None) -> None:
        self.prefix = prefix
        self.taken_by = taken_by
        self._taken: set[str] | None = None
        self._labels: dict[str, str] = {}
        self._count = 0

    def label(self, node_id: str) -> str:
        """The label of the blank node rdflib calls `node_id`."""
        found = self._labels.get(node_id)
        if found is None:
            if self._taken is None:
                self._taken = self.taken_by() if self.taken_by is not None else set()
            self._count += 1
            found = f"{self.prefix}{self._count}"
            while found in self._taken:
                found += "_"
            self._labels[node_id] = found
        return found


def _ranks(signatures: Sequence[Any]) -> list[int]:
    """Each signature's place among the distinct ones, in their sorted order."""
    place = {signature: at for at, signature in enumerate(sorted(set(signatures)))}
    return [place[signature] for signature in signatures]


# A triple that touches a blank node: its three texts, and whether its
# subject and object are blank nodes.
_Linked = tuple[str, str, str, bool, bool]


def _colours(linked: list[_Linked], index: dict[str, int]) -> list[int]:
    """A colour for each blank node (by `index`, from its text), from the
    triples it is in."""
    count = len(index)
    # What never changes: the IRIs and literals around a node, as text.
    fixed: list[list[str]] = [[] for _ in range(count)]
    # The blank nodes around it: their colours change each round.
    links: list[list[tuple[str, int]]] = [[] for _ in range(count)]
    for s, p, o, s_blank, o_blank in linked:
        if s_blank:
            at_s = index[s]
            if o_blank:
                at_o = index[o]
                links[at_s].append((p, at_o))
                links[at_o].append(("^" + p, at_s))
            else:
                fixed[at_s].append(f"{p} {o}")
        else:
            fixed[index[o]].append(f"^{p} {s}")
    colour = _ranks(["\n".join(sorted(around)) for around in fixed])
    distinct = len(set(colour))
    linked_nodes = [at for at in range(count) if links[at]]
    for _ in range(_ROUNDS):
        if distinct == count or not linked_nodes:
            break
        signatures: list[Any] = [(c, ()) for c in colour]
        for at in linked_nodes:
            signatures[at] = (colour[at], tuple(sorted((p, colour[other]) for p, other in links[at])))
        refined = _ranks(signatures)
        refined_distinct = len(set(refined))
        if refined_distinct == distinct:
            break
        colour, distinct = refined, refined_distinct
    return colour


def canonical_rows(graph: rdflib.Graph, names: BlankNames | None = None) -> list[str]:
    """The graph's N-Triples lines in an order that depends on its triples
    alone (see the module's docstring); blank nodes under their rdflib ids,
    or under `names` when given."""
    plain, linked, keys = _rows(graph)
    # Stable: triples alike but for nodes of one colour keep the graph's order.
    order = sorted(range(len(linked)), key=keys.__getitem__)
    if names is None:
        for at in order:
            subject, predicate, obj, _, _ = linked[at]
            plain.append(f"{subject} {predicate} {obj} .\n")
        return plain
    # Each node's text to its name, drawn the first time a row writes it.
    written: dict[str, str] = {}
    label = names.label
    for at in order:
        subject, predicate, obj, s_blank, o_blank = linked[at]
        if s_blank:
            found = written.get(subject)
            subject = found if found is not None else written.setdefault(subject, "_:" + label(subject[2:]))
        if o_blank:
            found = written.get(obj)
            obj = found if found is not None else written.setdefault(obj, "_:" + label(obj[2:]))
        plain.append(f"{subject} {predicate} {obj} .\n")
    return plain


def canonical_key(graph: rdflib.Graph) -> str:
    """A text that the graph's triples alone decide (blank nodes by their
    colour, never their ids): equal for equal graphs, to order graphs by."""
    plain, _, keys = _rows(graph)
    return "".join(plain) + "\n".join(sorted(keys))


def _rows(graph: rdflib.Graph) -> tuple[list[str], list[_Linked], list[str]]:
    """The graph's N-Triples lines without blank nodes, sorted; the triples
    with blank nodes; and for each of those a sort key that names its blank
    nodes by colour."""
    plain: list[str] = []
    linked: list[_Linked] = []
    # Whether a class of term is a blank node, a literal, decided once per class.
    blank_classes: dict[type, bool] = {}
    literal_classes: dict[type, bool] = {}
    # IRIs recur (predicates, classes, subjects): each is written once.
    iris: dict[rdflib.term.Node, str] = {}

    def text(term: rdflib.term.Node) -> str:
        """As rdflib's N-Triples writer writes it."""
        cls = type(term)
        literal = literal_classes.get(cls)
        if literal is None:
            literal = literal_classes[cls] = isinstance(term, rdflib.Literal)
        if literal:
            return _quoteLiteral(term)  # type: ignore[arg-type]
        found = iris.get(term)
        if found is None:
            found = iris[term] = term.n3()
        return found

    for s, p, o in graph:
        s_blank = blank_classes.get(type(s))
        if s_blank is None:
            s_blank = blank_classes[type(s)] = isinstance(s, rdflib.BNode)
        o_blank = blank_classes.get(type(o))
        if o_blank is None:
            o_blank = blank_classes[type(o)] = isinstance(o, rdflib.BNode)
        s_text = f"_:{s}" if s_blank else text(s)
        o_text = f"_:{o}" if o_blank else text(o)
        if s_blank or o_blank:
            linked.append((s_text, text(p), o_text, s_blank, o_blank))
        else:
            plain.append(f"{s_text} {text(p)} {o_text} .\n")
    plain.sort()
    if not linked:
        return plain, linked, []

    index: dict[str, int] = {}
    for s_text, _, o_text, s_blank, o_blank in linked:
        if s_blank and s_text not in index:
            index[s_text] = len(index)
        if o_blank and o_text not in index:
            index[o_text] = len(index)
    colour = _colours(linked, index)
    name = [f"_:c{c}" for c in colour]

    keys = [f"{name[index[st]] if sb else st} {pt} {name[index[ot]] if ob else ot}" for st, pt, ot, sb, ob in linked]
    return plain, linked, keys
