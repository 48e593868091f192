"""The SHACL rules alone (the command line's --rules): the data graph with the
triples the rules infer from it, read as validation reads its inputs (the
ontology mixed in, a dataset's graphs each run on its own), as one rdflib
graph."""

from __future__ import annotations

import logging
from typing import Any

import rdflib

from davuziri import _vezuzo
from davuziri._api import _read_error, _with_ontology, sources
from davuziri._errors import ParseError
from davuziri._inputs import GraphSource, ModuleInput

log = logging.getLogger("davuziri")


def _infer(part: ModuleInput, shapes: list[ModuleInput] | None, options: dict[str, Any]) -> Any:
    arguments = dict(options)
    arguments.update(part.arguments("data"))
    if shapes is not None:
        arguments.update(shapes[0].arguments("shapes"))
    try:
        result = _vezuzo._infer(**arguments)
    except ValueError as error:
        mapped = _read_error(error, {"data": part, "shapes": shapes[0] if shapes is not None else None})
        if mapped is not None:
            raise mapped from error
        raise
    for text in result.diagnostics:
        log.warning("%s", text)
    return result


def infer_graph(data_graph: GraphSource, shacl_graph: GraphSource | None = None,
                ont_graph: GraphSource | None = None, *, data_graph_format: str | None = None,
                shacl_graph_format: str | None = None, ont_graph_format: str | None = None,
                on_unsupported: str = "error", base: str | None = None) -> rdflib.Graph:
    """The data graph and what the shapes graph's rules infer from it (without
    shapes, the data graph's own rules). Errors as `validate` raises them."""
    data, shapes_source, ontology = sources(data_graph, shacl_graph, ont_graph, data_graph_format,
                                           shacl_graph_format, ont_graph_format, base)
    shapes = shapes_source.module_inputs(split=False) if shapes_source is not None else None
    parts = _with_ontology(data, ontology) if ontology is not None else data.module_inputs(split=True)
    options = {"on_unsupported": on_unsupported, "base": base}

    results = []
    for part in parts:
        try:
            results.append(_infer(part, shapes, options))
        except ParseError as error:
            # A syntax the module only guessed may be a dataset syntax rdflib reads.
            if error.input == "shapes":
                shapes = shapes_source.dataset_fallback(split=False) if shapes_source is not None else None
                if shapes is None:
                    raise
                results.append(_infer(part, shapes, options))
                continue
            fallback = data.dataset_fallback(split=True) if ontology is None and len(parts) == 1 else None
            if fallback is None:
                raise
            try:
                results.extend(_infer(piece, shapes, options) for piece in fallback)
            except ParseError as again:
                raise error from again
            break

    graph = rdflib.Graph()
    for result in results:
        # One parse per graph: the blank nodes of different graphs stay apart.
        graph.parse(data=result.graph_ntriples, format="nt")
    return graph
