"""davuziri.validate: the call pySHACL users know, over the module's
W3C-report validation."""

from __future__ import annotations

import contextlib
import functools
import inspect
import logging
import re
import sys
import threading
import time
from collections.abc import Iterable, Iterator
from typing import Any, Literal, overload

import rdflib

from davuziri import _vezuzo
from davuziri._errors import ParseError
from davuziri._inputs import GraphSource, ModuleInput, Source, default_graph, module_error, named_graph, ntriples, \
    union_of
from davuziri import _report
from davuziri._report import lazy_graph
from davuziri._xml import check_xml_writable

log = logging.getLogger("davuziri")

# pySHACL options this engine cannot honour, with the value that means "off".
_REFUSED = {
    "max_validation_depth": (None, "the engine has no recursion limit to set"),
    "sparql_mode": (False, "graphs are read from files, bytes or rdflib graphs, never from SPARQL endpoints"),
    "focus_nodes": (None, "validation always covers every focus node; use_shapes limits the shapes"),
    "js": (False, "SHACL-JS is not supported"),
    "meta_shacl": (False, "validating the shapes graph against SHACL-SHACL is not supported"),
    "do_owl_imports": (False, "owl:imports are never fetched; merge the imported graphs yourself"),
    "check_dash_result": (False, "test-suite result checks are not supported"),
    "check_sht_result": (False, "test-suite result checks are not supported"),
}
_ON_UNSUPPORTED = ("error", "ignore")
_FLAGS = ("advanced", "inplace", "abort_on_first", "allow_infos", "allow_warnings", "iterate_rules", "debug")


def _is_off(value: Any, off: Any) -> bool:
    if off is None:
        return value is None or (isinstance(value, (list, tuple, set, frozenset)) and not value)
    return value is None or value is False


def _refuse_unsupported(options: dict[str, Any]) -> None:
    for name, (off, why) in _REFUSED.items():
        if not _is_off(options[name], off):
            raise ValueError(f"{name}={options[name]!r} is not supported: {why}")
    inference = options["inference"]
    if inference is not None and not (isinstance(inference, str) and inference.strip().lower() == "none"):
        raise ValueError(f"inference={inference!r} is not supported: this engine does no RDFS or OWL inference; "
                         "pass inference=None (SHACL rules run with advanced=True)")
    for name in _FLAGS:
        if not isinstance(options[name], bool):
            raise TypeError(f"{name} must be a bool, not {type(options[name]).__name__}")
    if not options["iterate_rules"]:
        raise ValueError("iterate_rules=False is not supported: SHACL rules (advanced=True) always run to a "
                         "fixed point")
    if options["on_unsupported"] not in _ON_UNSUPPORTED:
        raise ValueError(f"on_unsupported={options['on_unsupported']!r} is not supported: expected 'error' "
                         "(refuse shapes features the engine cannot evaluate) or 'ignore' (skip them with a "
                         "warning)")


class _DebugRecords(logging.Filter):
    """On the davuziri logger while calls with debug=True run, the logger
    then at DEBUG: a record below the level the logger had before goes to
    the handler of its thread's debug call, if any, and no further (the
    application's handlers never see it); any other record passes as it
    would have without the debug calls."""

    def __init__(self) -> None:
        super().__init__()
        self.lock = threading.Lock()
        # Thread ident -> the handlers of its debug calls, innermost last.
        self.handlers: dict[int, list[logging.Handler]] = {}
        self.level = logging.NOTSET

    def filter(self, record: logging.LogRecord) -> bool:
        level = self.level or (log.parent.getEffectiveLevel() if log.parent else logging.WARNING)
        if record.levelno >= level:
            return True
        handlers = self.handlers.get(threading.get_ident())
        if handlers:
            handlers[-1].handle(record)
        return False


_DEBUG_RECORDS = _DebugRecords()


@contextlib.contextmanager
def _debug_logging(debug: bool) -> Iterator[None]:
    """For one call with debug=True: its thread's records that the davuziri
    logger would have dropped are printed on standard error; every other
    record goes where it went before. The first of overlapping debug calls
    sets the logger to DEBUG with the filter above, the last to end puts
    the level back and takes the filter off, in whatever order they end;
    handlers and the propagate flag are never touched."""
    if not debug:
        yield
        return
    handler = logging.StreamHandler(sys.stderr)
    handler.setFormatter(logging.Formatter("%(name)s: %(levelname)s: %(message)s"))
    calls, thread = _DEBUG_RECORDS, threading.get_ident()
    with calls.lock:
        if not calls.handlers:
            calls.level = log.level
            log.addFilter(calls)
            log.setLevel(logging.DEBUG)
        calls.handlers.setdefault(thread, []).append(handler)
    try:
        yield
    finally:
        with calls.lock:
            mine = calls.handlers[thread]
            mine.remove(handler)
            if not mine:
                del calls.handlers[thread]
            if not calls.handlers:
                log.setLevel(calls.level)
                log.removeFilter(calls)


def _shape_names(use_shapes: Any) -> list[str] | None:
    if use_shapes is None:
        return None
    if isinstance(use_shapes, (str, rdflib.URIRef)):
        use_shapes = [use_shapes]
    if not isinstance(use_shapes, Iterable):
        raise TypeError(f"use_shapes must be an IRI or a sequence of IRIs, not {type(use_shapes).__name__}")
    names = []
    for name in use_shapes:
        if isinstance(name, rdflib.BNode) or not isinstance(name, str):
            raise TypeError(f"use_shapes takes shape IRIs (str or URIRef), not {type(name).__name__}")
        names.append(str(name))
    return names or None


# A prefixed name: a Turtle prefix label (ASCII is enough to find a bound
# one), a colon, a local name that is no IRI's "//".
_PREFIXED_NAME = re.compile(r"([A-Za-z0-9_.-]*):(?!/)(.*)", re.DOTALL)


def _resolved_shape_names(names: list[str] | None, graph: rdflib.Graph | None) -> dict[str, str]:
    """Each name as the module gets it: a prefixed name whose prefix the
    shapes' rdflib graph binds becomes the full IRI (the module resolves
    prefixes only from a shapes document's declarations); any other name as
    given. Keyed by what the module gets, to name unmatched ones as given."""
    resolved: dict[str, str] = {}
    for name in names or []:
        full = name
        match = _PREFIXED_NAME.fullmatch(name.strip())
        if graph is not None and match is not None:
            namespace = graph.namespace_manager.store.namespace(match.group(1))
            if namespace is not None:
                full = str(namespace) + match.group(2)
        resolved.setdefault(full, name)
    return resolved


_RDF, _RDFS, _OWL = rdflib.RDF, rdflib.RDFS, rdflib.OWL
# The types that declare a node a class or a property.
_CLASS_AND_PROPERTY_TYPES = frozenset({
    _RDFS.Class, _OWL.Class, _RDFS.Datatype, _OWL.Restriction, _OWL.DeprecatedClass, _RDF.Property,
    _OWL.ObjectProperty, _OWL.DatatypeProperty, _OWL.AnnotationProperty, _OWL.OntologyProperty,
    _OWL.FunctionalProperty, _OWL.InverseFunctionalProperty, _OWL.TransitiveProperty, _OWL.SymmetricProperty,
    _OWL.AsymmetricProperty, _OWL.ReflexiveProperty, _OWL.IrreflexiveProperty, _OWL.DeprecatedProperty})
# Axioms between two classes or two properties (a domain's and a range's object is a class).
_AXIOMS_BETWEEN = (_RDFS.subClassOf, _RDFS.subPropertyOf, _RDFS.domain, _RDFS.range, _OWL.equivalentClass,
                   _OWL.equivalentProperty, _OWL.inverseOf, _OWL.disjointWith, _OWL.propertyDisjointWith,
                   _OWL.complementOf)
# Axioms whose subject is a class or property and whose object a list or a key.
_AXIOMS_ON = (_OWL.unionOf, _OWL.intersectionOf, _OWL.oneOf, _OWL.disjointUnionOf, _OWL.propertyChainAxiom,
              _OWL.hasKey)


def _ontology_axioms(graph: rdflib.Graph) -> rdflib.Graph:
    """The ontology's class and property axioms, which pySHACL mixes into the
    data (its individuals stay out): every triple whose subject is a class or
    property, and those of the blank nodes (restrictions, lists) they reach.
    A class or property is declared by its type (rdfs:Class, owl:Class,
    rdf:Property, owl:ObjectProperty, ...) or named by an axiom
    (rdfs:subClassOf, rdfs:domain, owl:equivalentClass, owl:unionOf, ...)."""
    pending = [node for node, kind in graph.subject_objects(_RDF.type) if kind in _CLASS_AND_PROPERTY_TYPES]
    for predicate in _AXIOMS_BETWEEN:
        for subject, object_ in graph.subject_objects(predicate):
            pending += [subject, object_]
    for predicate in _AXIOMS_ON:
        pending += graph.subjects(predicate)
    axioms = rdflib.Graph()
    seen = set()
    while pending:
        node = pending.pop()
        if node in seen or isinstance(node, rdflib.Literal):
            continue
        seen.add(node)
        for triple in graph.triples((node, None, None)):
            axioms.add(triple)
            if isinstance(triple[2], rdflib.BNode):
                pending.append(triple[2])
    return axioms


def _with_ontology(data: Source, ontology: Source) -> list[ModuleInput]:
    """The data's graphs, each with the ontology's class and property axioms added."""
    # N-Triples documents joined are the union of their graphs: each side is
    # written once, and a triple rdflib cannot write is blamed on its input.
    ontology_parts = ontology.rdflib_parts(split=False)
    extra = b""
    for _, graph in ontology_parts:
        axioms = _ontology_axioms(graph)
        extra += ontology.ntriples(axioms)
        # The rest is left out, but an IRI rdflib cannot write is a bad input all the same.
        ntriples(graph - axioms, ontology.label, ontology.shown)
    out = []
    for name, graph in data.rdflib_parts(split=True):
        content = data.ntriples(graph) + extra
        prefixes = tuple((prefix, str(namespace)) for part in [graph] + [g for _, g in ontology_parts]
                         for prefix, namespace in part.namespaces())
        out.append(ModuleInput(data.label, data.shown, content, module_format="nt", size=len(content),
                               graph_name=data.graph_name(name), prefixes=prefixes))
    return out


def _read_error(error: ValueError, inputs: dict[str, ModuleInput | None]) -> ParseError | None:
    """The ParseError for a module error that says which input it could not read."""
    which = getattr(error, "input", None)
    source = inputs.get(which) if isinstance(which, str) else None
    return module_error(error, source) if source is not None else None


def _use_shapes_error(error: ValueError, given: dict[str, str]) -> ValueError | None:
    unmatched = getattr(error, "unmatched", None)
    if not unmatched:
        return None
    return ValueError("use_shapes names no shape of the shapes graph: " +
                      ", ".join(given.get(name, name) for name in unmatched))


class _Call:
    """One validation: the module called once per graph of the data. Several
    graphs (a dataset's) are validated against shapes compiled once: those
    given, else the union of the data's graphs."""

    def __init__(self, shapes_source: Source | None, shapes: list[ModuleInput] | None, options: dict[str, Any],
                 given_names: dict[str, str]) -> None:
        self.shapes_source = shapes_source
        self.shapes = shapes
        self.options = options
        self.given_names = given_names
        # Module labels that name one node (a shapes graph's) in every graph's report.
        self.shared_labels: frozenset[str] = frozenset()
        self._said: set[str] = set()

    def results(self, parts: list[ModuleInput]) -> list[Any]:
        try:
            return self._results(parts)
        except ParseError as error:
            # A syntax the module only guessed may be a dataset syntax rdflib reads.
            if error.input != "shapes" or self.shapes_source is None:
                raise
            fallback = self.shapes_source.dataset_fallback(split=False)
            if fallback is None:
                raise
            self.shapes = fallback
            return self._results(parts)

    def _results(self, parts: list[ModuleInput]) -> list[Any]:
        if len(parts) == 1:
            return [self._one(parts[0])]
        validator = self._prepared(parts)
        return [self._against(validator, part) for part in parts]

    def _one(self, part: ModuleInput) -> Any:
        arguments = dict(self.options)
        arguments.update(part.arguments("data"))
        if self.shapes is not None:
            arguments.update(self.shapes[0].arguments("shapes"))
        shapes = self.shapes[0] if self.shapes is not None else None
        started = time.perf_counter()
        try:
            result = _vezuzo._validate_w3c(**arguments)
        except ValueError as error:
            mapped = self._mapped(error, {"data": part, "shapes": shapes})
            if mapped is None:
                raise
            raise mapped from error
        return self._said_of(result, part, started)

    def _prepared(self, parts: list[ModuleInput]) -> Any:
        """The shapes compiled once for every graph: a dataset's own shapes are
        those of all its graphs, its nodes named as the data names them."""
        if self.shapes is not None:
            shapes, keep = self.shapes[0], bool(self.options["keep_shapes_labels"])
        else:
            shapes, keep = union_of(parts, "data"), True
        started = time.perf_counter()
        try:
            validator = _vezuzo.PreparedValidator(**shapes.arguments("shapes"), base=self.options["base"],
                                                  keep_shapes_labels=keep)
        except ValueError as error:
            mapped = self._mapped(error, {"shapes": shapes})
            if mapped is None:
                raise
            raise mapped from error
        log.debug("compiled %s in %.3f s", shapes.describe(), time.perf_counter() - started)
        if not keep:
            self.shared_labels = frozenset(validator._shape_blank_labels)
        return validator

    def _against(self, validator: Any, part: ModuleInput) -> Any:
        arguments = {name: value for name, value in self.options.items()
                     if name not in ("base", "keep_shapes_labels")}
        arguments.update(part.arguments("data"))
        started = time.perf_counter()
        try:
            result = validator.validate_w3c(**arguments)
        except ValueError as error:
            mapped = self._mapped(error, {"data": part})
            if mapped is None:
                raise
            raise mapped from error
        return self._said_of(result, part, started)

    def _mapped(self, error: ValueError, inputs: dict[str, ModuleInput | None]) -> ValueError | None:
        return _read_error(error, inputs) or _use_shapes_error(error, self.given_names)

    def _said_of(self, result: Any, part: ModuleInput, started: float) -> Any:
        log.debug("validated %s in %.3f s: conforms=%s", part.describe(), time.perf_counter() - started,
                  result.conforms)
        # What the engine left out (an unsupported construct ignored) is said, not lost: once,
        # though every graph's run says it again.
        fresh = [text for text in result.diagnostics if text not in self._said]
        for text in fresh:
            log.warning("%s", text)
        self._said.update(fresh)
        return result


# The report graph's type follows serialize_report_graph: an rdflib.Graph by
# default, bytes once a format is named.
@overload
def validate(data_graph: GraphSource, shacl_graph: GraphSource | None = None,
             ont_graph: GraphSource | None = None, *, advanced: bool = False, inference: str | None = None,
             inplace: bool = False, abort_on_first: bool = False, allow_infos: bool = False,
             allow_warnings: bool = False, max_validation_depth: int | None = None, sparql_mode: bool = False,
             focus_nodes: Any = None, use_shapes: Any = None, iterate_rules: bool = True, debug: bool = False,
             js: bool = False, meta_shacl: bool = False, do_owl_imports: bool = False,
             check_dash_result: bool = False, check_sht_result: bool = False,
             data_graph_format: str | None = None, shacl_graph_format: str | None = None,
             ont_graph_format: str | None = None, serialize_report_graph: Literal[False] = False,
             graph_mode: str | None = None, on_unsupported: str = "error", base: str | None = None,
             max_inference_passes: int | None = None, max_inferred_triples: int | None = None,
             inference_time_limit: float | None = None,
             ) -> tuple[bool, rdflib.Graph, str]: ...


@overload
def validate(data_graph: GraphSource, shacl_graph: GraphSource | None = None,
             ont_graph: GraphSource | None = None, *, advanced: bool = False, inference: str | None = None,
             inplace: bool = False, abort_on_first: bool = False, allow_infos: bool = False,
             allow_warnings: bool = False, max_validation_depth: int | None = None, sparql_mode: bool = False,
             focus_nodes: Any = None, use_shapes: Any = None, iterate_rules: bool = True, debug: bool = False,
             js: bool = False, meta_shacl: bool = False, do_owl_imports: bool = False,
             check_dash_result: bool = False, check_sht_result: bool = False,
             data_graph_format: str | None = None, shacl_graph_format: str | None = None,
             ont_graph_format: str | None = None, serialize_report_graph: Literal[True] | str,
             graph_mode: str | None = None, on_unsupported: str = "error", base: str | None = None,
             max_inference_passes: int | None = None, max_inferred_triples: int | None = None,
             inference_time_limit: float | None = None,
             ) -> tuple[bool, bytes, str]: ...


@overload
def validate(data_graph: GraphSource, shacl_graph: GraphSource | None = None,
             ont_graph: GraphSource | None = None, *, advanced: bool = False, inference: str | None = None,
             inplace: bool = False, abort_on_first: bool = False, allow_infos: bool = False,
             allow_warnings: bool = False, max_validation_depth: int | None = None, sparql_mode: bool = False,
             focus_nodes: Any = None, use_shapes: Any = None, iterate_rules: bool = True, debug: bool = False,
             js: bool = False, meta_shacl: bool = False, do_owl_imports: bool = False,
             check_dash_result: bool = False, check_sht_result: bool = False,
             data_graph_format: str | None = None, shacl_graph_format: str | None = None,
             ont_graph_format: str | None = None, serialize_report_graph: bool | str = False,
             graph_mode: str | None = None, on_unsupported: str = "error", base: str | None = None,
             max_inference_passes: int | None = None, max_inferred_triples: int | None = None,
             inference_time_limit: float | None = None,
             ) -> tuple[bool, rdflib.Graph | bytes, str]: ...


def validate(data_graph: GraphSource, shacl_graph: GraphSource | None = None,
             ont_graph: GraphSource | None = None, *, advanced: bool = False, inference: str | None = None,
             inplace: bool = False, abort_on_first: bool = False, allow_infos: bool = False,
             allow_warnings: bool = False, max_validation_depth: int | None = None, sparql_mode: bool = False,
             focus_nodes: Any = None, use_shapes: Any = None, iterate_rules: bool = True, debug: bool = False,
             js: bool = False, meta_shacl: bool = False, do_owl_imports: bool = False,
             check_dash_result: bool = False, check_sht_result: bool = False,
             data_graph_format: str | None = None, shacl_graph_format: str | None = None,
             ont_graph_format: str | None = None, serialize_report_graph: bool | str = False,
             graph_mode: str | None = None, on_unsupported: str = "error", base: str | None = None,
             max_inference_passes: int | None = None, max_inferred_triples: int | None = None,
             inference_time_limit: float | None = None,
             ) -> tuple[bool, rdflib.Graph | bytes, str]:
    """Validate a data graph against a SHACL shapes graph, as pySHACL's ``validate`` does.

    Returns ``(conforms, results_graph, results_text)``: whether the data
    conforms, the ``sh:ValidationReport`` as an ``rdflib.Graph`` (bytes in the
    format named by ``serialize_report_graph`` when that is set), and a
    readable summary.

    Each graph may be an ``rdflib.Graph`` (a ``Dataset`` or
    ``ConjunctiveGraph`` is validated graph by graph and the results merged),
    a path (``str`` or ``os.PathLike``), ``bytes``, a binary file object, or
    RDF text (a ``str`` with a line break, or on one line a ``str`` that
    names no existing file, opens with ``@prefix``, ``@base``, ``PREFIX``,
    ``BASE``, ``<``, ``_:``, ``[`` or ``{`` and ends with ``.``, ``}``,
    ``]`` or ``>``). Formats are named by
    ``data_graph_format``/``shacl_graph_format``/``ont_graph_format``
    (turtle/ttl, nt, xml/rdf, trig, nquads/nq, n3, json-ld, any other rdflib
    parser; case-blind), else taken from the file's extension, else guessed.

    Without ``shacl_graph`` the shapes in the data graph are used. Only the
    data graph is validated (``graph_mode="data"``); ``graph_mode="union"``
    also reads the shapes graph's triples as data. SHACL rules run (to a
    fixed point) only with ``advanced=True``; with ``inplace=True`` the
    triples they derive are added to an ``rdflib.Graph`` data graph.
    The class and property axioms of ``ont_graph`` (not its individuals)
    are added to the data graph before validation.
    Shapes features the engine cannot evaluate and that change what is
    checked (a target of an ``sh:SPARQLTargetType``, an unknown rule head or
    node expression) raise ``ValueError`` naming them; with
    ``on_unsupported="ignore"`` they are skipped with a warning on the
    ``davuziri`` logger. ``debug=True`` prints this call's timings (the
    ``davuziri`` logger's debug records of its thread) to standard error;
    other calls, in any thread, and the process's logging set-up are left
    as they were. ``base`` resolves relative IRIs of inputs that are not files.
    Nothing but the inputs named is read: RDF/XML goes through the module's
    guarded reader (no network, no files, no external entities, bounded
    entity expansion) and a JSON-LD document whose ``@context`` is not
    inline (an IRI, an ``@import``) is refused with ``ParseError``.
    ``allow_infos``/``allow_warnings`` let results of those severities
    conform; ``abort_on_first`` keeps only the first result; ``use_shapes``
    limits validation to the named shapes (an IRI or a list of IRIs).
    Rules that never reach a fixed point stop with ``ValueError`` naming the
    first limit met: ``max_inference_passes`` (default 1000),
    ``max_inferred_triples`` (default 10000000) or ``inference_time_limit``
    in seconds (default 3600); None keeps the default.

    pySHACL options this engine cannot honour (``inference`` other than
    None/"none", ``iterate_rules=False`` (rules always run to a fixed
    point), ``max_validation_depth``, ``sparql_mode``, ``focus_nodes``,
    ``js``, ``meta_shacl``, ``do_owl_imports``, ``check_dash_result``,
    ``check_sht_result``) raise ``ValueError`` naming the option.

    Errors: ``FileNotFoundError``, ``IsADirectoryError`` or
    ``PermissionError`` for a bad path; ``TypeError`` naming the argument of
    a wrong type; ``davuziri.ParseError`` (a ``ValueError``) naming the input
    that could not be read, with its path, line and column where known;
    ``ValueError`` for any other bad input or option.
    """
    with _debug_logging(debug):
        return _run(dict(locals())).as_tuple()


def outcome_of(*args: Any, **kwargs: Any) -> Outcome:
    """What `validate` finds, with the report graph built only when asked for."""
    bound = inspect.signature(validate).bind(*args, **kwargs)
    bound.apply_defaults()
    with _debug_logging(bound.arguments["debug"] is True):
        return _run(dict(bound.arguments))


# serialize_report_graph's names (rdflib's) of the formats the module writes itself; its
# Turtle is N3 as well.
_MODULE_FORMATS = {"turtle": "turtle", "ttl": "turtle", "text/turtle": "turtle", "n3": "turtle", "text/n3": "turtle",
                   "nt": "nt", "ntriples": "nt", "nt11": "nt", "application/n-triples": "nt"}


class Outcome:
    """The results of the module's calls, one per graph of the data, as one
    report: its text and documents written by the module, the report graph
    filled only when it is first read."""

    def __init__(self, results: list[Any], options: dict[str, Any],
                 prefixes: Iterable[tuple[str, str]] = (), shared_labels: frozenset[str] = frozenset()) -> None:
        self.options = options
        self.results = results
        # Bound in the report graph: the module's (the documents it read), then those of rdflib graphs.
        self.prefixes = [*results[0]._prefixes, *prefixes] if results else list(prefixes)
        self.conforms = all(bool(r.conforms) for r in results)
        # The calls whose results make the report, by their place among all.
        self._indexes = list(range(len(results)))
        if options["abort_on_first"] and len(results) > 1:
            # The module kept at most one result per graph: the first graph with one stands.
            failing = [i for i, result in enumerate(results) if result._result_count]
            self._indexes = failing[:1] or [0]
        self._shared_labels = sorted(shared_labels)
        self._graph: rdflib.Graph | None = None
        self._text: str | None = None

    def _write(self, fmt: str) -> Any:
        """The report in one of the module's formats: "text", "json", "turtle", "nt", "terms"."""
        prefixes = [(str(prefix), str(namespace)) for prefix, namespace in self.graph.namespaces()] \
            if fmt == "turtle" else None
        return _vezuzo._write_report([self.results[i] for i in self._indexes], fmt, self.conforms,
                                     indexes=self._indexes, shared_labels=self._shared_labels, prefixes=prefixes)

    @property
    def text(self) -> str:
        if self._text is None:
            self._text = str(self._write("text"))
        return self._text

    @property
    def graph(self) -> rdflib.Graph:
        if self._graph is None:
            self._graph = lazy_graph(lambda: _report.report_triples(self._write), self.prefixes)
        return self._graph

    def document(self, fmt: str) -> bytes:
        """The report as "json", "turtle" or "nt", written by the module from its own report."""
        return bytes(self._write(fmt))

    def combined(self) -> tuple[bool, rdflib.Graph, str]:
        return self.conforms, self.graph, self.text

    def as_tuple(self) -> tuple[bool, rdflib.Graph | bytes, str]:
        fmt = self.options["serialize_report_graph"]
        if fmt:
            name = "turtle" if fmt is True else fmt
            if name in _MODULE_FORMATS:
                return self.conforms, self.document(_MODULE_FORMATS[name]), self.text
            check_xml_writable(self.graph, name, "the report")
            return self.conforms, self.graph.serialize(format=name, encoding="utf-8"), self.text
        return self.conforms, self.graph, self.text


def _minimum_severity(options: dict[str, Any]) -> str:
    if options["allow_warnings"]:
        return "violation"
    return "warning" if options["allow_infos"] else "info"


def sources(data_graph: GraphSource, shacl_graph: GraphSource | None, ont_graph: GraphSource | None,
            data_graph_format: str | None, shacl_graph_format: str | None, ont_graph_format: str | None,
            base: str | None) -> tuple[Source, Source | None, Source | None]:
    """The data, shapes and ontology arguments once their kinds are known."""
    data = Source(data_graph, "data", "data_graph", data_graph_format, "data_graph_format", base)
    shapes = None
    if shacl_graph is not None:
        shapes = Source(shacl_graph, "shapes", "shacl_graph", shacl_graph_format, "shacl_graph_format", base)
    ontology = None
    if ont_graph is not None:
        ontology = Source(ont_graph, "ontology", "ont_graph", ont_graph_format, "ont_graph_format", base)
    given = [source for source in (data, shapes, ontology) if source is not None]
    callers = [source for source in given if source.graph is not None]
    if callers and len(callers) < len(given):
        # The names given to the nodes of the inputs read here pass over the
        # ids of the caller's nodes they could meet (in one document, in the report).
        taken = functools.cache(lambda: set().union(*(source.blank_ids() for source in callers)))
        for source in given:
            if source.names is not None:
                source.names.taken_by = taken
    return data, shapes, ontology


def _run(options: dict[str, Any]) -> Outcome:
    """validate's work, from its arguments by name."""
    _refuse_unsupported(options)
    data_graph, shacl_graph, ont_graph = options["data_graph"], options["shacl_graph"], options["ont_graph"]
    advanced, inplace, use_shapes = options["advanced"], options["inplace"], options["use_shapes"]
    graph_mode, base = options["graph_mode"], options["base"]
    on_unsupported, serialize_report_graph = options["on_unsupported"], options["serialize_report_graph"]
    data_graph_format, shacl_graph_format = options["data_graph_format"], options["shacl_graph_format"]
    ont_graph_format = options["ont_graph_format"]
    if graph_mode is None:
        graph_mode = "data"
    if not isinstance(serialize_report_graph, (bool, str)):
        raise TypeError(f"serialize_report_graph must be a bool or a format name, "
                        f"not {type(serialize_report_graph).__name__}")
    if isinstance(serialize_report_graph, str):
        try:
            rdflib.plugin.get(serialize_report_graph, rdflib.serializer.Serializer)
        except rdflib.plugin.PluginException:
            raise ValueError(f"serialize_report_graph: unknown RDF format {serialize_report_graph!r}") from None

    data, shapes_source, ontology = sources(data_graph, shacl_graph, ont_graph, data_graph_format,
                                           shacl_graph_format, ont_graph_format, base)

    write_back = inplace and advanced and isinstance(data_graph, rdflib.Graph)
    # Prefixed shape names resolve with the bindings of the rdflib graph the shapes come in, if they do.
    shapes_graph = shapes_source.graph if shapes_source is not None else data.graph
    shape_names = _resolved_shape_names(_shape_names(use_shapes), shapes_graph)
    module_options = {
        "graph_mode": graph_mode,
        "entry_shape_names": list(shape_names) or None,
        "run_infer": advanced,
        "minimum_severity": _minimum_severity(options),
        "max_results": 1 if options["abort_on_first"] else None,
        "on_unsupported": on_unsupported,
        "base": base,
        "keep_inferred": write_back,
        # The module checks them; None keeps its default.
        **{name: options[name] for name in ("max_inference_passes", "max_inferred_triples", "inference_time_limit")},
        # The shapes' blank nodes are the caller's own when it handed a graph:
        # the report names them (sh:sourceShape), as it names the data's.
        "keep_shapes_labels": isinstance(shacl_graph, rdflib.Graph),
    }
    if isinstance(shacl_graph, rdflib.Graph) and shacl_graph is data_graph and ontology is None:
        # One rdflib graph as both: written once, as a copy of it would be written.
        parts = data.module_inputs(split=True)
        shapes: list[ModuleInput] | None = [union_of(parts, "shapes", parts[0].prefixes)]
    else:
        shapes = shapes_source.module_inputs(split=False) if shapes_source is not None else None
        parts = _with_ontology(data, ontology) if ontology is not None else data.module_inputs(split=True)
    call = _Call(shapes_source, shapes, module_options, shape_names)

    try:
        results = call.results(parts)
    except ParseError as error:
        # A syntax the module only guessed may be a dataset syntax rdflib reads.
        fallback = data.dataset_fallback(split=True) \
            if error.input == "data" and ontology is None and len(parts) == 1 else None
        if fallback is None:
            raise
        try:
            results = call.results(fallback)
        except ParseError as again:
            raise error from again
        parts = fallback

    if write_back:
        assert isinstance(data_graph, rdflib.Graph)
        _write_back(data_graph, parts, results)
    prefixes = [*parts[0].prefixes, *(call.shapes[0].prefixes if call.shapes else ())]
    return Outcome(results, options, prefixes, call.shared_labels)


def _write_back(data_graph: rdflib.Graph, parts: list[ModuleInput], results: list[Any]) -> None:
    """Adds what the rules derived to the caller's graph (each named graph its own).

    The module renames blank nodes, so a derived triple about one of the
    caller's blank nodes cannot be placed; rather than guess, nothing is
    written and ValueError says why. Blank nodes the rules made are new ones."""
    deltas = []
    for part, result in zip(parts, results):
        delta = rdflib.Graph().parse(data=result._inferred_ntriples, format="nt")
        if any(isinstance(term, rdflib.BNode) for triple in delta for term in triple) and \
                any(isinstance(term, rdflib.BNode) for triple in data_graph for term in triple):
            raise ValueError("inplace=True cannot write the derived triples back: they mention blank nodes, "
                             "and the data graph's blank nodes cannot be told apart from new ones; "
                             "validate with inplace=False")
        target = data_graph
        if isinstance(data_graph, rdflib.ConjunctiveGraph):
            # By the graph's own name: a blank node names it as well as an IRI does.
            target = named_graph(data_graph, part.graph_name) if part.graph_name is not None \
                else default_graph(data_graph)
        deltas.append((target, delta))
    for target, delta in deltas:
        target += delta
