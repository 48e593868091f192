"""The validation report on the Python side: the module's report handed over
as term tuples and turned into rdflib terms (a result on one of the data's
blank nodes names the caller's own node), an rdflib graph filled only when it
is first read (once and whole, whichever thread reads first), the reports of
several named graphs merged, and the report as JSON."""

from __future__ import annotations

import threading
from collections.abc import Callable, Iterable, Iterator, Sequence
from functools import cached_property
from itertools import repeat
from typing import Any, cast

import rdflib
from rdflib.collection import Collection
from rdflib.namespace import RDF, SH
from rdflib.plugins.stores.memory import Memory

Triple = tuple[rdflib.term.Node, rdflib.term.Node, rdflib.term.Node]

_IRI, _BLANK, _LITERAL = 0, 1, 2


class CallerLabels:
    """The labels of the caller's blank nodes in the reports of several
    parts, gathered once for all of them."""

    def __init__(self) -> None:
        self.parts: list[PartTerms] = []

    @cached_property
    def labels(self) -> set[str]:
        return set().union(*(part.caller_labels for part in self.parts))


class PartTerms:
    """The report of one module call as rdflib terms.

    The caller's blank nodes (the data's; the shapes' when the module kept
    them) keep the label the caller gave them (for an rdflib graph, the
    caller's node itself); the report's own blank nodes keep the module's
    label, made distinct from those of every part (`caller`, shared by the
    parts of one report) and, past the first part, from the other parts'
    own. A module label in `shared` names one node in every part (a node of
    the shapes graph they were all validated against): it stays as it is."""

    def __init__(self, result: Any, part: int, caller: CallerLabels | None = None,
                 shared: frozenset[str] = frozenset()) -> None:
        self._report, self.raw = result._report_terms
        self.index = part
        self.prefix = f"p{part}" if part else ""
        self._shared = shared
        self._caller = caller
        if caller is not None:
            caller.parts.append(self)
        self._own: dict[str, rdflib.BNode] = {}
        self._made: dict[tuple[Any, ...], rdflib.term.Node] = {}

    # Counting a part's results (a merged summary) needs none of the rest.
    @cached_property
    def caller_labels(self) -> set[str]:
        return {term[2] for triple in self.raw for term in triple if term[0] == _BLANK and term[2]}

    @property
    def _taken(self) -> set[str]:
        return self._caller.labels if self._caller is not None else self.caller_labels

    @cached_property
    def report(self) -> rdflib.term.Node:
        return self.term(self._report)

    @cached_property
    def result_count(self) -> int:
        result = str(SH.result)
        return sum(1 for _, p, _ in self.raw if p[0] == _IRI and p[1] == result)

    def term(self, t: tuple[Any, ...]) -> rdflib.term.Node:
        # A term recurs in many triples: each is made once.
        made = self._made.get(t)
        if made is None:
            made = self._made[t] = self._make(t)
        return made

    def _make(self, t: tuple[Any, ...]) -> rdflib.term.Node:
        kind = t[0]
        if kind == _IRI:
            return rdflib.URIRef(t[1])
        if kind == _LITERAL:
            if t[3] is not None:
                return rdflib.Literal(t[1], lang=t[3])
            if t[2] is None:
                return rdflib.Literal(t[1])
            return rdflib.Literal(t[1], datatype=rdflib.URIRef(t[2]))
        if t[2] is not None:
            return rdflib.BNode(t[2])
        node = self._own.get(t[1])
        if node is None:
            label = t[1] if t[1] in self._shared else self.prefix + t[1]
            while label in self._taken:
                label += "_"
            node = self._own[t[1]] = rdflib.BNode(label)
        return node

    def triples(self) -> Iterator[Triple]:
        term = self.term
        for s, p, o in self.raw:
            yield term(s), term(p), term(o)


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


def merged_triples(parts: list[PartTerms], conforms: bool) -> Iterator[Triple]:
    """One report from the reports of the data's graphs: the first part's report
    node stands for all, with `conforms` the verdict over every part."""
    report = parts[0].report
    conforms_literal = rdflib.Literal(conforms)
    yield report, RDF.type, SH.ValidationReport
    yield report, SH.conforms, conforms_literal
    # A node the parts share (a shape, with its description) comes with each.
    seen: set[Triple] = set()
    for part in parts:
        for s, p, o in part.triples():
            if s == part.report:
                if p in (RDF.type, SH.conforms):
                    continue
                s = report
            if (s, p, o) not in seen:
                seen.add((s, p, o))
                yield s, p, o


# -- the report as JSON --------------------------------------------------------

_PATH_KINDS = ((SH.inversePath, "^{}"), (SH.zeroOrMorePath, "{}*"), (SH.oneOrMorePath, "{}+"),
               (SH.zeroOrOnePath, "{}?"))


def term_json(term: rdflib.term.Node | None) -> str | None:
    """IRIs bare, blank nodes as _:label, literals in their N-Triples form."""
    if term is None:
        return None
    if isinstance(term, rdflib.URIRef):
        return str(term)
    return term.n3()


def path_text(graph: rdflib.Graph, path: rdflib.term.Node | None, nested: bool = False) -> str | None:
    """A result path as a SPARQL property path (a plain predicate bare)."""
    if path is None:
        return None
    if isinstance(path, rdflib.URIRef):
        return str(path) if not nested else path.n3()
    if graph.value(path, RDF.first) is not None:
        steps = [path_text(graph, step, True) or "" for step in Collection(graph, path)]
        return "(" + "/".join(steps) + ")" if nested else "/".join(steps)
    alternatives = graph.value(path, SH.alternativePath)
    if alternatives is not None:
        return "(" + "|".join(path_text(graph, s, True) or "" for s in Collection(graph, alternatives)) + ")"
    for predicate, shape in _PATH_KINDS:
        inner = graph.value(path, predicate)
        if inner is not None:
            return shape.format(path_text(graph, inner, True))
    return path.n3()


def result_order(parts: list[PartTerms]) -> list[rdflib.term.Node]:
    """The result nodes of the parts' reports in the module's order, part after
    part: the order of the results text."""
    result = str(SH.result)
    return [part.term(o) for part in parts for _, p, o in part.raw if p[0] == _IRI and p[1] == result]


def report_json(conforms: bool, graph: rdflib.Graph,
                order: Sequence[rdflib.term.Node] | None = None) -> dict[str, Any]:
    """The results of a report graph as plain data: in `order` (the result
    nodes, as `result_order` gives them), else in the graph's order."""
    found = [result for report in graph.subjects(RDF.type, SH.ValidationReport)
             for result in graph.objects(report, SH.result)]
    if order is not None:
        rank = {node: i for i, node in enumerate(order)}
        found.sort(key=lambda node: rank.get(node, len(rank)))
    results = []
    for result in found:
        messages = sorted(str(m) for m in graph.objects(result, SH.resultMessage))
        severity = graph.value(result, SH.resultSeverity)
        entry = {
            "focus_node": term_json(graph.value(result, SH.focusNode)),
            "path": path_text(graph, graph.value(result, SH.resultPath)),
            "value": term_json(graph.value(result, SH.value)),
            "severity": severity.fragment if isinstance(severity, rdflib.URIRef)
            and str(severity).startswith(str(SH)) else term_json(severity),
            "message": messages[0] if messages else None,
            "messages": messages,
            "source_shape": term_json(graph.value(result, SH.sourceShape)),
            "constraint_component": term_json(graph.value(result, SH.sourceConstraintComponent)),
        }
        constraint = graph.value(result, SH.sourceConstraint)
        if constraint is not None:
            entry["source_constraint"] = term_json(constraint)
        results.append(entry)
    return {"conforms": conforms, "results": results}
