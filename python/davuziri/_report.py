"""The validation report on the Python side: the module's report read into
rdflib (blank-node labels kept, so the summary text and the graph name the
same nodes), reports of several named graphs merged, the conformance rules
pySHACL users know (allow_infos, allow_warnings, abort_on_first), and the
report as JSON."""

from __future__ import annotations

import re
from dataclasses import dataclass
from typing import Any

import rdflib
from rdflib.collection import Collection
from rdflib.namespace import RDF, SH

_HEADER = re.compile(r"\AValidation Report\nConforms: (True|False)\n(?:Results \((\d+)\):\n)?")
_BLOCK_START = "Constraint Violation in "


@dataclass
class PartReport:
    """The report of one module call: its graph, report node and summary blocks."""

    graph: rdflib.Graph
    report: rdflib.term.Node
    blocks: list[str]

    @classmethod
    def read(cls, result: Any) -> PartReport:
        graph = rdflib.Graph()
        graph.parse(data=result._report_ntriples, format="nt", bnode_context=_LabelKeeper())
        graph.bind("sh", SH)
        report = next(graph.subjects(RDF.type, SH.ValidationReport))
        return cls(graph, report, _blocks(result.results_text))

    def results(self) -> list[rdflib.term.Node]:
        return list(self.graph.objects(self.report, SH.result))

    def severities(self) -> list[rdflib.term.Node | None]:
        return [self.graph.value(r, SH.resultSeverity) for r in self.results()]

    def keep_first(self) -> None:
        """Only the first result of the summary (the module sorts them) stays."""
        if not self.blocks:
            return
        first = _block_fields(self.blocks[0])
        chosen = None
        for result in self.results():
            if _matches(self.graph, result, first):
                chosen = result
                break
        if chosen is None:
            chosen = self.results()[0]
        for result in self.results():
            if result != chosen:
                self.graph.remove((self.report, SH.result, result))
        _drop_unreachable(self.graph, self.report)
        self.blocks = self.blocks[:1]


class _LabelKeeper(dict):  # type: ignore[type-arg]
    """A blank-node context for rdflib's N-Triples reader that keeps the module's labels."""

    def get(self, key: Any, default: Any = None) -> Any:
        return self.setdefault(key, rdflib.BNode(key))


def _blocks(text: str) -> list[str]:
    found = _HEADER.match(text)
    body = text[found.end():] if found else ""
    if not body:
        return []
    pieces = body.split("\n\n" + _BLOCK_START)
    return [pieces[0]] + [_BLOCK_START + piece for piece in pieces[1:]]


def _block_fields(block: str) -> dict[str, str]:
    fields = {"component": block.split("\n", 1)[0][len(_BLOCK_START):].strip()}
    for line in block.split("\n")[1:]:
        if line.startswith("  ") and not line.startswith("   ") and ": " in line:
            key, value = line[2:].split(": ", 1)
            fields.setdefault(key, value)
    return fields


def _matches(graph: rdflib.Graph, result: rdflib.term.Node, fields: dict[str, str]) -> bool:
    def shown(term: rdflib.term.Node | None) -> str | None:
        return None if term is None else term.n3()

    component = graph.value(result, SH.sourceConstraintComponent)
    if component is None or not str(component).endswith(fields["component"]):
        return False
    for key, predicate in (("Focus Node", SH.focusNode), ("Source Shape", SH.sourceShape),
                           ("Value", SH.value), ("Result Path", SH.resultPath)):
        if key in fields and shown(graph.value(result, predicate)) != fields[key]:
            return False
    return True


def _drop_unreachable(graph: rdflib.Graph, root: rdflib.term.Node) -> None:
    seen, stack = {root}, [root]
    while stack:
        node = stack.pop()
        for obj in graph.objects(node):
            if isinstance(obj, rdflib.BNode) and obj not in seen:
                seen.add(obj)
                stack.append(obj)
    for subject in set(graph.subjects()):
        if isinstance(subject, rdflib.BNode) and subject not in seen:
            graph.remove((subject, None, None))


def combine(parts: list[PartReport], *, allow_infos: bool, allow_warnings: bool,
            abort_on_first: bool) -> tuple[bool, rdflib.Graph, str]:
    """One report from the reports of the data's graphs, after the caller's rules."""
    if abort_on_first:
        failing = [p for p in parts if p.blocks]
        if failing:
            failing[0].keep_first()
            parts = [failing[0]]
            for other in failing[1:]:
                other.blocks = []
    allowed = set()
    if allow_infos or allow_warnings:
        allowed.add(SH.Info)
    if allow_warnings:
        allowed.add(SH.Warning)
    severities = [s for p in parts for s in p.severities()]
    conforms = all(s in allowed for s in severities)
    if len(parts) == 1:
        graph, report = parts[0].graph, parts[0].report
    else:
        graph = rdflib.Graph()
        graph.bind("sh", SH)
        report = rdflib.BNode()
        graph.add((report, RDF.type, SH.ValidationReport))
        for part in parts:
            renamed: dict[rdflib.term.Node, rdflib.term.Node] = {
                node: rdflib.BNode() for node in part.graph.all_nodes() if isinstance(node, rdflib.BNode)}
            renamed[part.report] = report
            for s, p, o in part.graph:
                if s == part.report and p in (RDF.type, SH.conforms):
                    continue
                graph.add((renamed.get(s, s), p, renamed.get(o, o)))
    graph.set((report, SH.conforms, rdflib.Literal(conforms)))
    blocks = [b for p in parts for b in p.blocks]
    text = f"Validation Report\nConforms: {conforms}\n"
    if blocks:
        text += f"Results ({len(blocks)}):\n" + "\n\n".join(block.rstrip("\n") for block in blocks) + "\n\n"
    return conforms, graph, text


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


def report_json(conforms: bool, graph: rdflib.Graph) -> dict[str, Any]:
    """The results of a report graph as plain data, in a stable order."""
    results = []
    for report in graph.subjects(RDF.type, SH.ValidationReport):
        for result in graph.objects(report, SH.result):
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
    results.sort(key=lambda r: tuple(str(r[k]) for k in ("focus_node", "path", "constraint_component",
                                                        "value", "source_shape")))
    return {"conforms": conforms, "results": results}
