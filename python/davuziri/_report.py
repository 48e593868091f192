"""The validation report on the Python side: the module's report of one or
more calls (a dataset's graphs) handed over as term tuples, every blank node
already under the name the module's outputs give it (a result on one of the
caller's blank nodes names the caller's own node), turned into rdflib terms
for an rdflib graph filled only when it is first read (once and whole,
whichever thread reads first)."""

from __future__ import annotations

import threading
from collections.abc import Callable, Iterable, Iterator
from itertools import repeat
from typing import Any, cast

import rdflib
from rdflib.namespace import SH
from rdflib.plugins.stores.memory import Memory

Triple = tuple[rdflib.term.Node, rdflib.term.Node, rdflib.term.Node]

_IRI, _BLANK, _LITERAL = 0, 1, 2


def _term(t: tuple[Any, ...]) -> rdflib.term.Node:
    kind = t[0]
    if kind == _IRI:
        return rdflib.URIRef(t[1])
    if kind == _BLANK:
        return rdflib.BNode(t[1])
    # As written: rdflib would rewrite a form it reads ("01" to "1") and turn
    # one it cannot (" true ") into another value, so the node would no longer
    # be the data's, nor what the module's documents write.
    if t[3] is not None:
        return rdflib.Literal(t[1], lang=t[3], normalize=False)
    if t[2] is None:
        return rdflib.Literal(t[1], normalize=False)
    return rdflib.Literal(t[1], datatype=rdflib.URIRef(t[2]), normalize=False)


def rdflib_triples(raw: list[tuple[Any, Any, Any]]) -> Iterator[Triple]:
    """The module's term tuples as rdflib triples."""
    # A term recurs in many triples (the module hands the same tuple over): each is made once.
    made: dict[tuple[Any, ...], rdflib.term.Node] = {}

    def term(t: tuple[Any, ...]) -> rdflib.term.Node:
        node = made.get(t)
        if node is None:
            node = made[t] = _term(t)
        return node

    for s, p, o in raw:
        yield term(s), term(p), term(o)


def report_triples(write: Callable[[str], Any]) -> Iterator[Triple]:
    """The report's triples, from `write` (the module's writer of the report
    in the format named)."""
    return rdflib_triples(write("terms")[1])


class _LazyStore(Memory):
    """rdflib's default memory store (what a plain rdflib.Graph() holds, so
    reads and SPARQL updates behave as there) that fills itself from `fill`
    the first time anything reads or changes it. The fill runs once, under a
    lock, and is published only whole: a fill that raised leaves nothing
    behind, and the next reader runs it again. A read of every triple
    (iterating, serializing, counting) is served from the tuple of them; the
    indexes are built, under the same lock, only when a pattern is asked for
    or the graph is changed. Pickled, it is a plain memory store."""

    def __init__(self, fill: Callable[[], Iterable[Triple]]) -> None:
        super().__init__()
        self._lock = threading.RLock()
        self._owner: rdflib.Graph | None = None  # the graph over this store: its triples' context
        # The fill until it has run, then the tuple of triples, then None once indexed.
        self._state: Callable[[], Iterable[Triple]] | tuple[Triple, ...] | None = fill

    def _listed(self) -> tuple[Triple, ...] | None:
        """Every triple, filled if need be; None once the indexes hold them."""
        state = self._state
        if state is None or isinstance(state, tuple):
            return state
        with self._lock:
            state = self._state
            if state is None or isinstance(state, tuple):
                return state
            listed = tuple(state())
            self._state = listed
            return listed

    def _ready(self) -> None:
        if self._state is None:
            return
        with self._lock:
            listed = self._listed()
            if listed is None:
                return
            # Interrupted, the next call adds them all again (adding is idempotent).
            add, owner = Memory.add, cast(rdflib.Graph, self._owner)
            for triple in listed:
                add(self, triple, owner, quoted=False)
            self._state = None

    def _whole(self, context: Any) -> tuple[Triple, ...] | None:
        if context is not None and context is not self._owner:
            return None
        return self._listed()

    def add(self, *args: Any, **kwargs: Any) -> None:
        self._ready()
        super().add(*args, **kwargs)

    def remove(self, *args: Any, **kwargs: Any) -> None:
        self._ready()
        super().remove(*args, **kwargs)

    def triples(self, triple_pattern: Any, context: Any = None) -> Any:
        if triple_pattern == (None, None, None):
            listed = self._whole(context)
            if listed is not None:
                return zip(listed, repeat((self._owner,)))
        self._ready()
        return super().triples(triple_pattern, context)

    def __len__(self, context: Any = None) -> int:
        listed = self._whole(context)
        if listed is not None:
            return len(listed)
        self._ready()
        return super().__len__(context)

    def contexts(self, *args: Any, **kwargs: Any) -> Any:
        self._ready()
        return super().contexts(*args, **kwargs)

    def add_graph(self, *args: Any, **kwargs: Any) -> None:
        self._ready()
        super().add_graph(*args, **kwargs)

    def remove_graph(self, *args: Any, **kwargs: Any) -> None:
        self._ready()
        super().remove_graph(*args, **kwargs)

    def __reduce__(self) -> tuple[Any, ...]:
        # What rdflib's own graphs pickle: a plain memory store (no lock, no fill).
        self._ready()
        state = {key: value for key, value in self.__dict__.items() if key not in ("_lock", "_owner", "_state")}
        return Memory, (), state


def _whole_reads(graph: rdflib.Graph, store: _LazyStore) -> Callable[[Any], Any]:
    """graph.triples, with a read of every triple walking the store's tuple
    itself: threads reading at once share the interpreter, so a step per
    triple saved is saved for each of them."""
    triples = graph.triples

    def whole_first(triple: Any) -> Any:
        s, p, o = triple
        if s is None and p is None and o is None:
            listed = store._whole(graph)
            if listed is not None:
                return iter(listed)
        return triples(triple)

    return whole_first


def lazy_graph(fill: Callable[[], Iterable[Triple]], prefixes: Iterable[tuple[str, str]] = ()) -> rdflib.Graph:
    """An rdflib.Graph whose triples come from `fill`, called on first use,
    with sh and `prefixes` bound (rdflib's way: a prefix taken by another
    namespace gets a number)."""
    store = _LazyStore(fill)
    graph = rdflib.Graph(store=store)
    store._owner = graph
    # On the instance: rdflib's SPARQL Update takes only an rdflib.Graph itself
    # (not a subclass) for a plain graph, and a pickle keeps only the store.
    graph.triples = _whole_reads(graph, store)  # type: ignore[method-assign, assignment]
    graph.bind("sh", SH)
    for prefix, namespace in prefixes:
        graph.bind(prefix, namespace)
    return graph
