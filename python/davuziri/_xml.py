"""Graphs written as XML (RDF/XML, TriX) by rdflib: refused, naming the value,
when a term holds a character XML 1.0 cannot carry. rdflib would write it as
it is, and no XML parser reads the document."""

from __future__ import annotations

import re
from typing import cast

import rdflib
from rdflib.serializer import Serializer

# The C0 controls but tab, line feed and carriage return; lone surrogates;
# U+FFFE and U+FFFF.
_NOT_IN_XML = re.compile("[\x00-\x08\x0b\x0c\x0e-\x1f\ud800-\udfff\ufffe\uffff]")
_XML_WRITERS = ("rdflib.plugins.serializers.rdfxml", "rdflib.plugins.serializers.trix")
# Written as \uXXXX in a message: what XML cannot carry, and line breaks and tabs.
_ESCAPED = re.compile("[\x00-\x1f\ud800-\udfff\ufffe\uffff]")
# A value longer than this is shown cut, around the character.
_SHOWN = 60


def writes_xml(fmt: str) -> bool:
    """Whether rdflib's serializer of that name writes XML."""
    return any(plugin.module_path in _XML_WRITERS for plugin in rdflib.plugin.plugins(fmt, Serializer))


def _shown(text: str, at: int) -> str:
    """The text around `at`, on one line, what XML cannot carry written as \\uXXXX."""
    start = max(0, at - _SHOWN // 2)
    cut = text[start:start + _SHOWN]
    cut = _ESCAPED.sub(lambda found: f"\\u{ord(found.group()):04X}", cut)
    return ("..." if start else "") + cut + ("..." if start + _SHOWN < len(text) else "")


def check_xml_writable(graph: rdflib.Graph, fmt: str, what: str) -> None:
    """Raises ValueError naming the first term of `graph` that holds a
    character XML 1.0 cannot carry, when `fmt` names an XML format; `what`
    is the graph as the message calls it ("the report")."""
    if not writes_xml(fmt):
        return
    search = _NOT_IN_XML.search
    for triple in graph:
        for term in triple:
            # Every term is a str: an IRI's, a literal's lexical form, a blank node's id.
            found = search(cast(str, term))
            if found is not None:
                text = _shown(cast(str, term), found.start())
                kind = f'the literal "{text}"' if isinstance(term, rdflib.Literal) else \
                    f"the blank node _:{text}" if isinstance(term, rdflib.BNode) else f"the IRI <{text}>"
            elif isinstance(term, rdflib.Literal) and term.datatype is not None:
                found = search(term.datatype)
                if found is not None:
                    kind = f"the datatype IRI <{_shown(term.datatype, found.start())}>"
            if found is not None:
                raise ValueError(f"cannot write {what} as {fmt}: {kind} holds U+{ord(found.group()):04X}, "
                                 "which XML 1.0 cannot carry; choose another format (turtle, nt, json-ld)")
