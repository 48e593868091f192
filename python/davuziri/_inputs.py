"""Turning what a caller hands over (graphs, paths, bytes, files) into what
the module reads: Turtle, N-Triples and RDF/XML always by its own readers
(RDF/XML's is the guarded one: no network, no files, no external entities,
bounded expansion), N3 files by extension, everything else through rdflib as
N-Triples. Nothing beyond the inputs named is read: a JSON-LD context that
is not inline is refused before rdflib sees the document."""

from __future__ import annotations

import json
import os
import pathlib
import re
import stat
import xml.sax
from dataclasses import dataclass
from collections.abc import Iterator
from typing import IO, Any, TypeGuard, Union

import rdflib
from rdflib.plugins.parsers.notation3 import BadSyntax

from davuziri._canonical import BlankNames, canonical_key, canonical_rows
from davuziri._errors import ParseError

GraphSource = Union[rdflib.Graph, str, "os.PathLike[str]", bytes, bytearray, memoryview, IO[bytes]]

# Every accepted format name, lower-cased, to its canonical name.
_FORMAT_NAMES = {
    "auto": None, "": None,
    "turtle": "turtle", "ttl": "turtle", "text/turtle": "turtle", "application/x-turtle": "turtle",
    "nt": "nt", "nt11": "nt", "ntriples": "nt", "n-triples": "nt", "application/n-triples": "nt",
    "xml": "xml", "rdf": "xml", "rdfxml": "xml", "rdf/xml": "xml", "rdf+xml": "xml", "pretty-xml": "xml",
    "application/rdf+xml": "xml",
    "trig": "trig", "application/trig": "trig",
    "nquads": "nquads", "nq": "nquads", "n-quads": "nquads", "application/n-quads": "nquads",
    "n3": "n3", "text/n3": "n3",
    "json-ld": "json-ld", "jsonld": "json-ld", "application/ld+json": "json-ld",
    "trix": "trix", "application/trix": "trix",
}
_EXTENSIONS = {
    "ttl": "turtle", "turtle": "turtle", "nt": "nt", "ntriples": "nt", "rdf": "xml", "xml": "xml",
    "owl": "xml", "rdfxml": "xml", "trig": "trig", "nq": "nquads", "nquads": "nquads", "n3": "n3",
    "jsonld": "json-ld", "json": "json-ld",
}
# What the module decides from a file's extension under "auto"; a path goes
# to the module as is only when this agrees with the wanted format.
_MODULE_EXTENSIONS = {"ttl": "turtle", "nt": "nt", "txt": "nt", "rdf": "xml", "xml": "xml", "nq": "nquads",
                      "trig": "trig", "n3": "n3"}


def canonical_format(name: str | None, option: str) -> str | None:
    """The canonical name of a format given by the caller; None means guess."""
    if name is None:
        return None
    if not isinstance(name, str):
        raise TypeError(f"{option} must be a str or None, not {type(name).__name__}")
    key = name.strip().lower()
    if key in _FORMAT_NAMES:
        return _FORMAT_NAMES[key]
    # Any other rdflib parser (hext, a plugin) is read through rdflib.
    try:
        rdflib.plugin.get(key, rdflib.parser.Parser)
    except rdflib.plugin.PluginException:
        raise ValueError(
            f"unknown RDF format {name!r} for {option}; expected one of turtle, ttl, nt, ntriples, xml, "
            "rdf, rdfxml, trig, nquads, nq, n3, json-ld, or auto") from None
    return key


def _extension(name: str | None) -> str | None:
    if not name:
        return None
    base = os.path.basename(name)
    if "." not in base:
        return None
    return base.rsplit(".", 1)[1].lower()


@dataclass
class ModuleInput:
    """One graph as the module reads it: bytes or a path, and a module format."""

    label: str
    shown: str | None
    content: bytes | None = None
    path: str | None = None
    module_format: str = "auto"
    size: int = 0
    # The dataset's name for the graph (an IRI or a blank node); None for the default graph.
    graph_name: rdflib.term.Node | None = None
    # The namespaces bound in the rdflib graph it was written from (N-Triples carries none).
    prefixes: tuple[tuple[str, str], ...] = ()

    def arguments(self, prefix: str) -> dict[str, Any]:
        if self.path is not None:
            return {f"{prefix}_path": self.path, f"{prefix}_format": self.module_format}
        return {prefix: self.content, f"{prefix}_format": self.module_format}

    def describe(self) -> str:
        where = f" {self.shown}" if self.shown else ""
        named = f" (named graph {self.graph_name.n3()})" if self.graph_name is not None else ""
        return f"{self.label} graph{where}{named}"


def _check_path(path: str, label: str) -> int:
    """The file's size; the errors Python users expect for a bad path."""
    try:
        info = os.stat(path)
    except FileNotFoundError:
        raise FileNotFoundError(2, f"{label} graph file not found", path) from None
    except PermissionError:
        raise PermissionError(13, f"{label} graph file not readable", path) from None
    if stat.S_ISDIR(info.st_mode):
        raise IsADirectoryError(21, f"{label} graph path is a directory", path)
    if not stat.S_ISREG(info.st_mode):
        raise ValueError(f"{label} graph {path!r} is not a regular file (FIFOs, devices and sockets are refused)")
    if not os.access(path, os.R_OK):
        raise PermissionError(13, f"{label} graph file not readable", path)
    return info.st_size


def _read_file(path: str, label: str) -> bytes:
    _check_path(path, label)
    with open(path, "rb") as handle:
        return handle.read()


def rdflib_error(error: BaseException, label: str, shown: str | None, fmt: str) -> ParseError:
    """A ParseError for a failure of rdflib's readers, with the position where it gives one."""
    line: int | None = None
    column: int | None = None
    reason = str(error)
    if isinstance(error, BadSyntax):
        line = error.lines + 1
        text = error._str.decode("utf-8", "replace")
        column = error._i - text.rfind("\n", 0, error._i)
        reason = f"{error._why}"
    elif isinstance(error, xml.sax.SAXParseException):
        # SAX counts columns from 0.
        line, column = error.getLineNumber(), error.getColumnNumber()
        column = None if column is None else column + 1
        reason = error.getMessage()
    elif isinstance(error, json.JSONDecodeError):
        line, column, reason = error.lineno, error.colno, error.msg
    where = f" {shown}" if shown else ""
    at = f", line {line}, column {column}" if line is not None else ""
    return ParseError(f"cannot read {label} graph{where} as {fmt}{at}: {reason}",
                      input=label, path=shown, line=line, column=column)


def module_error(error: ValueError, source: ModuleInput) -> ParseError:
    """A ParseError for a failure of the module's readers, placed by the
    position the module gives with it."""
    text = str(error)
    if text.startswith("parse error: "):
        text = text[len("parse error: "):]
    return ParseError(f"cannot read {source.describe()}: {text}", input=source.label, path=source.shown,
                      line=getattr(error, "line", None), column=getattr(error, "column", None))


def is_read_error(error: ValueError) -> bool:
    """Whether the module could not read one of its inputs (it says which)."""
    return getattr(error, "input", None) is not None


def ntriples(graph: rdflib.Graph, label: str, shown: str | None, names: BlankNames | None = None) -> bytes:
    """The graph as N-Triples, its lines in an order that neither the hash
    seed nor rdflib's blank-node ids decide (the module's labels, texts and
    result order follow the order it reads); its blank nodes under `names`
    when given (an input the caller never saw as rdflib terms)."""
    try:
        return "".join(canonical_rows(graph, names)).encode("utf-8")
    except MemoryError:
        raise
    except Exception as error:  # rdflib raises a bare Exception for an IRI it cannot write
        where = f" {shown}" if shown else ""
        raise ParseError(f"cannot read {label} graph{where}: {error}", input=label, path=shown) from error


def _context_sources(value: Any) -> Iterator[Any]:
    """The parts of a context value in the order rdflib's reader applies
    them: lists flattened at any depth, a dict holding "@context" replaced
    by what it holds."""
    pending = [value]
    while pending:
        item = pending.pop()
        if isinstance(item, list):
            pending.extend(reversed(item))
        elif isinstance(item, dict) and "@context" in item:
            pending.append(item["@context"])
        else:
            yield item


def _remote_context(value: Any) -> str | None:
    """What in a context value rdflib would load from elsewhere (an IRI or an
    @import, in it or in a context a term definition scopes), if anything."""
    pending = [value]
    while pending:
        for source in _context_sources(pending.pop()):
            if isinstance(source, str):
                return f"@context {source!r}"
            if isinstance(source, dict):
                if "@import" in source:
                    return f"@import {source['@import']!r}"
                pending.extend(term["@context"] for term in source.values()
                               if isinstance(term, dict) and "@context" in term)
    return None


def _is_json_term(definition: Any) -> bool:
    # A term that is a keyword's alias (an @nest) is processed as that keyword, whatever its type.
    return isinstance(definition, dict) and definition.get("@type") == "@json" and \
        not str(definition.get("@id", "")).startswith("@")


def _term_kinds(document: Any) -> tuple[set[str], set[str]]:
    """Over every context of the document: the terms whose every definition
    says @json, and the terms some definition gives a container (their
    values may be maps, whose keys are no terms). No term counts as @json
    when a scoped context clears the contexts around it, which is not followed."""
    json_terms: set[str] = set()
    other_terms: set[str] = set()
    containers: set[str] = set()
    cleared = False
    pending = [document]
    while pending:
        value = pending.pop()
        if isinstance(value, list):
            pending.extend(value)
            continue
        if not isinstance(value, dict):
            continue
        pending.extend(value.values())
        if "@context" not in value:
            continue
        for source in _context_sources(value["@context"]):
            if not isinstance(source, dict):
                continue
            for name, definition in source.items():
                (json_terms if _is_json_term(definition) else other_terms).add(name)
                if isinstance(definition, dict):
                    if "@container" in definition:
                        containers.add(name)
                    if "@context" in definition and any(part is None for part in
                                                        _context_sources(definition["@context"])):
                        cleared = True
    return (set() if cleared else json_terms - other_terms), containers


def _json_terms_in_effect(context: Any, around: frozenset[str], json_terms: set[str]) -> frozenset[str]:
    """The @json terms in effect in a node whose own context is `context`,
    those of the enclosing node being `around`; never one that rdflib
    would not take as @json there."""
    if not context:
        return frozenset()  # rdflib starts afresh
    names = set(around)
    for source in _context_sources(context):
        if source is None:
            names.clear()
        elif isinstance(source, dict):
            if "@propagate" in source:
                # Which context rdflib falls back to is not followed here.
                return frozenset()
            names.update(name for name in source if name in json_terms)
    return frozenset(names)


def _context_refusal(document: Any) -> str | None:
    """What in a JSON-LD document rdflib's reader would load from elsewhere
    (a context given by IRI, at any depth, or an @import), if anything. The
    value of a JSON literal is data, as rdflib reads it: what a value object's
    "@value" holds, and the value of a term typed @json where that term is
    surely in effect; everything else is looked through."""
    json_terms, containers = _term_kinds(document)
    # (value, the @json terms in effect, whether the value's keys are terms)
    pending: list[tuple[Any, frozenset[str], bool]] = [(document, frozenset(), True)]
    while pending:
        value, in_effect, terms = pending.pop()
        if isinstance(value, list):
            pending.extend((item, in_effect, terms) for item in value)
            continue
        if not isinstance(value, dict):
            continue
        if "@context" in value:
            found = _remote_context(value["@context"])
            if found is not None:
                return found
            in_effect = _json_terms_in_effect(value["@context"], in_effect, json_terms)
        for key, item in value.items():
            if key == "@context" or (terms and (key == "@value" or key in in_effect)):
                continue
            pending.append((item, in_effect, key not in containers))
    return None


def _check_json_ld(content: bytes, label: str, shown: str | None) -> None:
    """Refuses a JSON-LD document whose contexts are not all inline: rdflib
    would fetch them (http:, https:, file:), and only the inputs named are read."""
    try:
        document = json.loads(content)
    except RecursionError as error:
        raise rdflib_error(ValueError("the document nests too deeply"), label, shown, "json-ld") from error
    except ValueError as error:  # JSONDecodeError and UnicodeDecodeError
        raise rdflib_error(error, label, shown, "json-ld") from error
    found = _context_refusal(document)
    if found is not None:
        where = f" {shown}" if shown else ""
        raise ParseError(f"cannot read {label} graph{where} as json-ld: its {found} is not inline; contexts are "
                         "never loaded from the network or from files, so put the context in the document",
                         input=label, path=shown)


_XML_DECLARATION = b'<?xml version="1.0"?>'
# Byte-order marks, and "<?" in either byte order.
_UTF16_OPENINGS = (b"\xff\xfe", b"\xfe\xff", b"<\x00?\x00", b"\x00<\x00?")


def _sniffs_as_xml(head: bytes) -> bool:
    """Whether the module's reader, guessing, takes these bytes for RDF/XML:
    UTF-16 text (only XML is written in it), or a first line that is neither
    blank nor a comment and opens as RDF/XML does."""
    if head.startswith(_UTF16_OPENINGS):
        return True
    for line in head.split(b"\n"):
        line = line.lstrip(b" \t\r")
        if line and not line.startswith(b"#"):
            return line.startswith(b"<?xml") or line.startswith(b"<rdf:RDF")
    return False


def default_graph(dataset: rdflib.ConjunctiveGraph) -> rdflib.Graph:
    """The dataset's default graph, by the name rdflib has for it on each class."""
    graph = dataset.default_graph if isinstance(dataset, rdflib.Dataset) else dataset.default_context
    assert isinstance(graph, rdflib.Graph)
    return graph


def named_graph(dataset: rdflib.ConjunctiveGraph, name: rdflib.term.Node) -> rdflib.Graph:
    """The graph the dataset names so, by its own name (an IRI or a blank node)."""
    if isinstance(dataset, rdflib.Dataset):
        return dataset.graph(name)
    return dataset.get_context(name)


def _graph_order(pair: tuple[rdflib.term.Node | None, rdflib.Graph]) -> tuple[bool, bool, str]:
    """The default graph, then graphs named by IRIs in their order, then
    those named by blank nodes in the order of their content (their ids are
    rdflib's, new in every run)."""
    name, graph = pair
    if isinstance(name, rdflib.BNode):
        return True, True, canonical_key(graph)
    return name is not None, False, str(name or "")


def _dataset_graphs(dataset: rdflib.ConjunctiveGraph) -> list[tuple[rdflib.term.Node | None, rdflib.Graph]]:
    """The graphs of a dataset with content, the default graph first (named None)."""
    default_ids = {rdflib.graph.DATASET_DEFAULT_GRAPH_ID, default_graph(dataset).identifier}
    contexts = dataset.graphs() if isinstance(dataset, rdflib.Dataset) else dataset.contexts()
    found: list[tuple[rdflib.term.Node | None, rdflib.Graph]] = []
    for context in contexts:
        if len(context) == 0:
            continue
        name = None if context.identifier in default_ids else context.identifier
        found.append((name, context))
    found.sort(key=_graph_order)
    return found


def union_of(parts: list[ModuleInput], label: str, prefixes: tuple[tuple[str, str], ...] = ()) -> ModuleInput:
    """One document of the graphs of a dataset (N-Triples each): the union of
    their triples, written graph after graph as the split parts are, so the
    same dataset reads the same whether split or not."""
    shown = parts[0].shown if parts else None
    content = b"".join(part.content or b"" for part in parts)
    return ModuleInput(label, shown, content, module_format="nt", size=len(content), prefixes=prefixes)


def _merged(dataset: rdflib.ConjunctiveGraph) -> rdflib.Graph:
    graph = rdflib.Graph()
    for s, p, o, *_ in dataset.quads((None, None, None, None)):
        graph.add((s, p, o))
    return graph


def _is_dataset(graph: rdflib.Graph) -> TypeGuard[rdflib.ConjunctiveGraph]:
    # rdflib's Dataset is a ConjunctiveGraph.
    return isinstance(graph, rdflib.ConjunctiveGraph)


# How RDF text on one line opens and ends (Turtle, TriG, N-Triples, N-Quads,
# RDF/XML, JSON-LD); a file name seldom does both.
_RDF_TEXT = re.compile(r"\s*(?:(?:@prefix|@base|prefix|base)\s|<|_:|\[|\{).*[.}\]>]\s*", re.IGNORECASE | re.DOTALL)


def _reads_as_rdf_text(value: str) -> bool:
    """Whether a str on one line is RDF text rather than a file name: it
    opens as an RDF document does (@prefix, @base, PREFIX, BASE, <, _:, [ or
    {) and ends with '.', '}', ']' or '>'."""
    return _RDF_TEXT.fullmatch(value) is not None


# The labels of the blank nodes of an input read through rdflib start so, by
# its role: the data's and the ontology's meet in one document.
_NAME_PREFIXES = {"data": "b", "shapes": "s", "ontology": "o"}


class Source:
    """One argument of a call (data, shapes or ontology) once its kind is known."""

    def __init__(self, value: Any, label: str, option: str, fmt: str | None, format_option: str,
                 base: str | None) -> None:
        self.label = label
        self.option = option
        self.base = base
        self.format = canonical_format(fmt, format_option)
        self.graph: rdflib.Graph | None = None
        # The names of the blank nodes of an input read through rdflib; a
        # caller's graph keeps its own nodes.
        self.names: BlankNames | None = None
        self.path: str | None = None
        self.content: bytes | None = None
        self.shown: str | None = None
        if isinstance(value, rdflib.Graph):
            self.graph = value
        elif isinstance(value, (bytes, bytearray, memoryview)):
            self.content = bytes(value)
        elif isinstance(value, str):
            if "\n" in value or "\r" in value or (_reads_as_rdf_text(value) and not os.path.lexists(value)):
                # RDF text rather than a file name, as pySHACL takes it.
                self.content = value.encode("utf-8")
            elif re.match(r"[A-Za-z][A-Za-z0-9+.-]*://", value):
                if not value.startswith("file://"):
                    raise ValueError(f"{option}: cannot read {value!r}; graphs are read from local files, "
                                     "bytes or rdflib graphs, never over the network")
                from urllib.parse import unquote, urlparse
                self.path = unquote(urlparse(value).path)
            else:
                self.path = value
        elif isinstance(value, os.PathLike):
            path = os.fspath(value)
            self.path = path if isinstance(path, str) else os.fsdecode(path)
        elif hasattr(value, "read"):
            data = value.read()
            if isinstance(data, str):
                data = data.encode("utf-8")
            if not isinstance(data, (bytes, bytearray)):
                raise TypeError(f"{option}: the file object's read() returned {type(data).__name__}, not bytes")
            self.content = bytes(data)
            name = getattr(value, "name", None)
            self.shown = name if isinstance(name, str) else None
        else:
            raise TypeError(f"{option} must be an rdflib Graph, a path (str or os.PathLike), bytes or a binary "
                            f"file object, not {type(value).__name__}")
        if self.path is not None:
            self.shown = self.path
            self.size = _check_path(self.path, label)
        else:
            self.size = len(self.content) if self.content is not None else 0
        if self.format is None and self.graph is None:
            self.format = _EXTENSIONS.get(_extension(self.shown) or "")
        if self.graph is None:
            self.names = BlankNames(_NAME_PREFIXES.get(label, "b"))

    def blank_ids(self) -> set[str]:
        """The ids of the blank nodes of the caller's graph (none for another input)."""
        if self.graph is None:
            return set()
        rows = self.graph.quads((None, None, None, None)) if _is_dataset(self.graph) else iter(self.graph)
        return {str(term) for row in rows for term in row if isinstance(term, rdflib.BNode)}

    def ntriples(self, graph: rdflib.Graph) -> bytes:
        """A graph of this input as the module reads it (see `ntriples`)."""
        return ntriples(graph, self.label, self.shown, self.names)

    def graph_name(self, name: rdflib.term.Node | None) -> rdflib.term.Node | None:
        """The name of one of this input's graphs, a blank node under this input's names."""
        if self.names is not None and isinstance(name, rdflib.BNode):
            return rdflib.BNode(self.names.label(str(name)))
        return name

    # -- reading through rdflib -------------------------------------------------

    def _bytes(self) -> bytes:
        if self.content is None:
            assert self.path is not None
            self.content = _read_file(self.path, self.label)
        return self.content

    def _rdflib_dataset(self, fmt: str) -> rdflib.Dataset:
        if fmt == "xml":
            return self._module_dataset(self._module_xml())
        if fmt == "json-ld":
            _check_json_ld(self._bytes(), self.label, self.shown)
        if fmt == "trix" and b"<!DOCTYPE" in self._bytes():
            # rdflib's XML reader expands entities without a bound (minutes of CPU for a page of text).
            where = f" {self.shown}" if self.shown else ""
            raise ParseError(f"cannot read {self.label} graph{where} as trix: a document type declaration is "
                             "refused (its entities would be expanded without a bound)", input=self.label,
                             path=self.shown)
        dataset = rdflib.Dataset()
        public_id = self.base
        if public_id is None and self.path is not None:
            public_id = pathlib.Path(os.path.abspath(self.path)).as_uri()
        try:
            dataset.parse(data=self._bytes(), format=fmt, publicID=public_id)
        except MemoryError:
            raise
        except Exception as error:  # rdflib's readers raise many kinds, none of them ours
            raise rdflib_error(error, self.label, self.shown, fmt) from error
        return dataset

    def rdflib_parts(self, split: bool) -> list[tuple[rdflib.term.Node | None, rdflib.Graph]]:
        """The input as rdflib graphs: its graphs (named None for the default
        graph) when `split`, else one graph."""
        graph = self.graph
        if graph is None:
            fmt = self.format
            if fmt is None:
                head = self._head()
                fmt = "json-ld" if head[:1] in (b"{", b"[") else "xml" if head.startswith(_UTF16_OPENINGS) or \
                    head.startswith(b"<?xml") or head.startswith(b"<rdf:") else "trig"
            try:
                if fmt in ("turtle", "nt"):
                    graph = self._module_dataset(self.module_inputs(split=False)[0])
                else:
                    graph = self._rdflib_dataset(fmt)
            except ParseError:
                if self.format is not None or fmt != "trig":
                    raise
                graph = self._rdflib_dataset("nquads")
        if not _is_dataset(graph):
            return [(None, graph)]
        if split:
            return _dataset_graphs(graph) or [(None, rdflib.Graph())]
        return [(None, _merged(graph))]

    def _module_xml(self) -> ModuleInput:
        """RDF/XML as the module's guarded reader takes it: under "auto", which
        picks RDF/XML by a .rdf/.xml extension or by the document's opening; a
        document that opens otherwise (a doctype, a comment) gets the XML
        declaration in front, on its first line so positions stay true."""
        head = self._head()
        if self.path is not None:
            # An extension the module knows decides alone; another leaves it to the opening.
            by_extension = _MODULE_EXTENSIONS.get(_extension(self.path) or "")
            if by_extension == "xml" or (by_extension is None and _sniffs_as_xml(head)):
                return ModuleInput(self.label, self.shown, path=self.path, size=self.size)
        content = self._bytes()
        if not _sniffs_as_xml(head):
            content = _XML_DECLARATION + content.removeprefix(b"\xef\xbb\xbf")
        return ModuleInput(self.label, self.shown, content, size=len(content))

    def _module_dataset(self, source: ModuleInput) -> rdflib.Dataset:
        """An input the module reads (RDF/XML, Turtle, N-Triples) as rdflib
        triples, for the roads that need them (an ontology merged into the
        data): read by its own reader, errors and positions included."""
        from davuziri import _vezuzo

        try:
            result = _vezuzo._infer(**source.arguments("data"), shapes=b"<urn:x> <urn:x> <urn:x> .",
                                    shapes_format="nt", base=self.base)
        except ValueError as error:
            if not is_read_error(error):
                raise
            raise module_error(error, source) from error
        dataset = rdflib.Dataset()
        try:
            dataset.parse(data=result.graph_ntriples, format="nt")
        except MemoryError:
            raise
        except Exception as error:  # a term the module reads and rdflib does not
            raise rdflib_error(error, self.label, self.shown, "rdflib triples") from error
        return dataset

    def _from_graph(self, graph: rdflib.Graph, split: bool) -> list[ModuleInput]:
        prefixes = tuple((prefix, str(namespace)) for prefix, namespace in graph.namespaces())
        if _is_dataset(graph):
            parts = [ModuleInput(self.label, self.shown, content, module_format="nt", size=len(content),
                                 graph_name=self.graph_name(name), prefixes=prefixes)
                     for name, part in _dataset_graphs(graph) for content in [self.ntriples(part)]]
            if split:
                return parts or [ModuleInput(self.label, self.shown, b"", module_format="nt", prefixes=prefixes)]
            return [union_of(parts, self.label, prefixes)]
        content = self.ntriples(graph)
        return [ModuleInput(self.label, self.shown, content, module_format="nt", size=len(content),
                            prefixes=prefixes)]

    # -- what the module gets ---------------------------------------------------

    def module_inputs(self, split: bool) -> list[ModuleInput]:
        """The input as the module reads it; a dataset is split into its graphs
        when `split` (the data graph), else merged into one."""
        if self.graph is not None:
            return self._from_graph(self.graph, split)
        fmt = self.format
        if fmt == "xml":
            return [self._module_xml()]
        if fmt in ("turtle", "nt", "n3") and self.path is not None:
            if _MODULE_EXTENSIONS.get(_extension(self.path) or "") == fmt:
                # The module decides by extension and resolves against the file's IRI.
                return [ModuleInput(self.label, self.shown, path=self.path, size=self.size)]
            if fmt in ("turtle", "nt"):
                return [ModuleInput(self.label, self.shown, path=self.path, module_format=fmt, size=self.size)]
        if fmt in ("turtle", "nt") and self.content is not None:
            return [ModuleInput(self.label, self.shown, self.content, module_format=fmt, size=self.size)]
        if fmt is not None:
            return self._from_graph(self._rdflib_dataset(fmt), split)
        # Nothing names the syntax: JSON-LD by its first character, else the
        # module guesses (and rdflib tries the dataset syntaxes it refuses).
        head = self._head()
        if head[:1] in (b"{", b"["):
            return self._from_graph(self._rdflib_dataset("json-ld"), split)
        if self.path is not None:
            return [ModuleInput(self.label, self.shown, path=self.path, size=self.size)]
        return [ModuleInput(self.label, self.shown, self._bytes(), size=self.size)]

    def dataset_fallback(self, split: bool) -> list[ModuleInput] | None:
        """For a guessed syntax the module refused: the input read as TriG or
        N-Quads by rdflib, or None when neither reads it."""
        if self.format is not None or self.graph is not None:
            return None
        for fmt in ("trig", "nquads"):
            try:
                dataset = self._rdflib_dataset(fmt)
            except ParseError:
                continue
            return self._from_graph(dataset, split)
        return None

    def _head(self) -> bytes:
        if self.content is not None:
            return self.content[:64].lstrip(b"\xef\xbb\xbf \t\r\n")
        assert self.path is not None
        with open(self.path, "rb") as handle:
            return handle.read(64).lstrip(b"\xef\xbb\xbf \t\r\n")
