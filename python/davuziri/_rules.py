"""The SHACL rules alone (the command line's --rules): the data graph with the
triples the rules infer from it, read as validation reads its inputs (the
ontology mixed in, a dataset's graphs each run on its own, against the rules
of all its graphs when no shapes are given), as one rdflib graph."""

from __future__ import annotations

import logging
import re
from collections.abc import Callable
from typing import Any

import rdflib

from davuziri import _vezuzo
from davuziri._api import _read_error, _with_ontology, sources
from davuziri._errors import ParseError
from davuziri._inputs import GraphSource, ModuleInput, union_of

log = logging.getLogger("davuziri")

# A blank node's label in the module's N-Triples (a literal that holds such
# text adds a label no node has, which does no harm).
_BLANK_LABEL = re.compile(r"(?:^|\s)_:(\S+)", re.MULTILINE)


def _reading(run: Callable[[], Any], inputs: dict[str, ModuleInput | None]) -> Any:
    """What `run` gives; a module error that names one of `inputs` raised as its ParseError."""
    try:
        return run()
    except ValueError as error:
        mapped = _read_error(error, inputs)
        if mapped is not None:
            raise mapped from error
        raise


def _infer(part: ModuleInput, shapes: list[ModuleInput] | None, options: dict[str, Any]) -> Any:
    arguments = dict(options)
    arguments.update(part.arguments("data"))
    if shapes is not None:
        arguments.update(shapes[0].arguments("shapes"))
    result = _reading(lambda: _vezuzo._infer(**arguments),
                      {"data": part, "shapes": shapes[0] if shapes is not None else None})
    for text in result.diagnostics:
        log.warning("%s", text)
    return result


def _infer_each(parts: list[ModuleInput], options: dict[str, Any]) -> list[Any]:
    """The graphs of a dataset under the rules of all of them, compiled once."""
    union = union_of(parts, "data")
    rules = _reading(lambda: _vezuzo.PreparedValidator(**union.arguments("shapes"), base=options["base"]),
                     {"shapes": union})
    # The base went to the compiled rules; the rest (policy, limits) is each run's.
    run_options = {name: value for name, value in options.items() if name != "base"}
    results, said = [], set()
    for part in parts:
        result = _reading(lambda: rules.infer(**part.arguments("data"), **run_options), {"data": part})
        # Said once, though each graph's run says it again.
        for text in result.diagnostics:
            if text not in said:
                said.add(text)
                log.warning("%s", text)
        results.append(result)
    return results


def infer_graph(data_graph: GraphSource, shacl_graph: GraphSource | None = None,
                ont_graph: GraphSource | None = None, *, data_graph_format: str | None = None,
                shacl_graph_format: str | None = None, ont_graph_format: str | None = None,
                on_unsupported: str = "error", base: str | None = None, max_inference_passes: int | None = None,
                max_inferred_triples: int | None = None, inference_time_limit: float | None = None) -> rdflib.Graph:
    """The data graph and what the shapes graph's rules infer from it (without
    shapes, the data graph's own rules: a dataset's are those of all its
    graphs), the rules stopped at the limits `validate` takes. Errors as
    `validate` raises them."""
    data, shapes_source, ontology = sources(data_graph, shacl_graph, ont_graph, data_graph_format,
                                           shacl_graph_format, ont_graph_format, base)
    shapes = shapes_source.module_inputs(split=False) if shapes_source is not None else None
    parts = _with_ontology(data, ontology) if ontology is not None else data.module_inputs(split=True)
    options = {"on_unsupported": on_unsupported, "base": base, "max_inference_passes": max_inference_passes,
               "max_inferred_triples": max_inferred_triples, "inference_time_limit": inference_time_limit}

    def run(pieces: list[ModuleInput]) -> list[Any]:
        if shapes is None and len(pieces) > 1:
            return _infer_each(pieces, options)
        return [_infer(piece, shapes, options) for piece in pieces]

    try:
        results = run(parts)
    except ParseError as error:
        # A syntax the module only guessed may be a dataset syntax rdflib reads.
        if error.input == "shapes" and shapes_source is not None:
            shapes = shapes_source.dataset_fallback(split=False)
            if shapes is None:
                raise
            results = run(parts)
        else:
            fallback = data.dataset_fallback(split=True) \
                if error.input == "data" and ontology is None and len(parts) == 1 else None
            if fallback is None:
                raise
            try:
                results = run(fallback)
            except ParseError as again:
                raise error from again
            parts = fallback

    graph = rdflib.Graph()
    # As the validation report binds them: what the documents the module read
    # declare, then what the rdflib graphs bind.
    for prefix, namespace in [*(results[0]._prefixes if results else ()), *(parts[0].prefixes if parts else ()),
                              *(shapes[0].prefixes if shapes else ())]:
        graph.bind(prefix, namespace)
    written = [dict(result._data_labels) for result in results]
    taken = set().union(*(labels.values() for labels in written))
    for at, (result, labels) in enumerate(zip(results, written)):
        # The data's blank nodes by the labels its document gave them: a node
        # the document shares between graphs is one node. Those the rules made
        # are new in each graph: the module's labels (the same in every run),
        # apart from the data's and, past the first graph, from the other graphs'.
        text = result.graph_ntriples
        for label in _BLANK_LABEL.findall(text):
            if label not in labels:
                own = f"p{at}{label}" if at else label
                while own in taken:
                    own += "_"
                labels[label] = own
                taken.add(own)
        graph.parse(data=text, format="nt", bnode_context=labels)
    return graph
