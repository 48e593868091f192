"""davuziri.validate reads nothing but the inputs it is given: RDF/XML only
through the module's guarded reader, JSON-LD only with inline contexts, and
every reader's failure a ParseError naming the input."""

import http.server
import json
import os
import pathlib
import subprocess
import sys
import threading
import time
import urllib.request

import pytest
import rdflib
import rdflib.plugins.parsers.rdfxml
import rdflib.plugins.shared.jsonld.context
import rdflib.plugins.shared.jsonld.util

import davuziri

SHAPES = b"""@prefix sh: <http://www.w3.org/ns/shacl#> .
@prefix ex: <http://example.org/> .
ex:S a sh:NodeShape ; sh:targetClass ex:C ; sh:property [ sh:path ex:name ; sh:minCount 1 ] .
"""
OK_DATA = b"<http://example.org/a> <http://example.org/name> \"a\" .\n"
# Data the ontology adds to: a D without a name, checked once the ontology says a D is a C.
OTHER_DATA = b"<http://example.org/b> a <http://example.org/D> .\n"


@pytest.fixture
def no_escape(monkeypatch):
    """Fails the test on any attempt by rdflib to fetch a document or to read
    RDF/XML itself."""
    def refuse(*args, **kwargs):
        pytest.fail(f"an attempt to load something beyond the inputs: {args!r}")

    monkeypatch.setattr(urllib.request, "urlopen", refuse)
    # What rdflib's JSON-LD contexts are loaded by (the document itself is not).
    monkeypatch.setattr(rdflib.plugins.shared.jsonld.context, "source_to_json", refuse)
    monkeypatch.setattr(rdflib.plugins.parsers.rdfxml.RDFXMLParser, "parse", refuse)


def call(which, content, fmt=None, path=None):
    """validate with `content` (bytes, or the file at `path`) as the given input."""
    given = path if path is not None else content
    if which == "data":
        return davuziri.validate(given, SHAPES, data_graph_format=fmt)
    if which == "shapes":
        return davuziri.validate(OK_DATA, given, shacl_graph_format=fmt)
    return davuziri.validate(OTHER_DATA, SHAPES, ont_graph=given, ont_graph_format=fmt)


ROADS = ["data", "shapes", "ontology"]


# -- JSON-LD contexts ---------------------------------------------------------------

def _contexts(local):
    node = {"@id": "http://example.org/a", "http://example.org/name": "a"}
    return {
        "http": {"@context": "http://example.org/context.jsonld", **node},
        "file": {"@context": local.as_uri(), **node},
        "relative": {"@context": "context.jsonld", **node},
        "in a list": {"@context": [{"ex": "http://example.org/"}, "https://example.org/c"], **node},
        "@import": {"@context": {"@version": 1.1, "@import": "https://example.org/c"}, **node},
        "scoped in a term": {"@context": {"p": {"@id": "http://example.org/p",
                                                "@context": "https://example.org/c"}}, **node},
        "on a nested node": {**node, "http://example.org/q": {"@context": "https://example.org/c",
                                                               "@id": "http://example.org/b"}},
        "in a top-level array": [node, {"@context": "https://example.org/c", "@id": "http://example.org/b"}],
    }


@pytest.mark.parametrize("case", ["http", "file", "relative", "in a list", "@import", "scoped in a term",
                                  "on a nested node", "in a top-level array"])
@pytest.mark.parametrize("which", ROADS)
def test_json_ld_contexts_that_are_not_inline_are_refused_unread(tmp_path, no_escape, case, which):
    local = tmp_path / "context.jsonld"
    local.write_text(json.dumps({"@context": {"name": "http://example.org/name"}}))
    content = json.dumps(_contexts(local)[case]).encode()
    path = tmp_path / "doc.jsonld"
    path.write_bytes(content)
    for given in ({"content": content, "fmt": "json-ld"}, {"content": content},
                  {"content": None, "path": path}):
        with pytest.raises(davuziri.ParseError, match="not inline") as caught:
            call(which, **given)
        assert caught.value.input == which
        assert caught.value.path == (str(path) if "path" in given else None)


def test_json_ld_with_inline_contexts_is_read(no_escape):
    document = {"@context": {"ex": "http://example.org/", "name": "ex:name"},
                "@graph": [{"@id": "ex:a", "@type": "ex:C"}, {"@id": "ex:b", "@type": "ex:C", "name": "b"}]}
    conforms, graph, _ = davuziri.validate(json.dumps(document).encode(), SHAPES, data_graph_format="json-ld")
    assert not conforms
    foci = set(graph.objects(None, rdflib.URIRef("http://www.w3.org/ns/shacl#focusNode")))
    assert foci == {rdflib.URIRef("http://example.org/a")}


# Contexts at any depth: each shape of document holds a context loaded from
# elsewhere ({url}) where rdflib's reader would load it.
NODE = {"@id": "http://example.org/a", "http://example.org/name": "a"}
HIDDEN_CONTEXTS = {
    "a list in a list": {"@context": [["{url}"]], **NODE},
    "deeper, after an inline one": {"@context": [{"ex": "http://example.org/"}, [[["{url}"]]]], **NODE},
    "@import in a list in a list": {"@context": [[{"@version": 1.1, "@import": "{url}"}]], **NODE},
    "a context holding a context": {"@context": [{"@context": [["{url}"]]}], **NODE},
    "scoped by a term": {"@context": {"p": {"@id": "http://example.org/p", "@context": [["{url}"]]}},
                         **NODE, "p": {"@id": "http://example.org/b"}},
    "scoped by a type": {"@context": {"T": {"@id": "http://example.org/T", "@context": [[{"@import": "{url}"}]]}},
                         **NODE, "@type": "T"},
    "a @graph member": {"@graph": [[NODE], {"@context": [["{url}"]], **NODE}]},
    "a nested node after a null context": {
        "@context": {"v": {"@id": "http://example.org/v", "@type": "@json"}}, **NODE,
        "http://example.org/q": {"@context": [None, {"@vocab": "http://example.org/"}], "@id": "http://example.org/b",
                                 "v": {"@context": [["{url}"]]}}},
    "a nested node whose @json term does not propagate": {
        "@context": {"@vocab": "http://example.org/"}, **NODE,
        "q": {"@context": {"@propagate": False, "w": {"@id": "http://example.org/w", "@type": "@json"}},
              "@id": "http://example.org/b", "w": {"@context": [["{url}"]], "@id": "http://example.org/c"}}},
}


class _Listener:
    """An HTTP server on 127.0.0.1 that serves a context to anyone who asks,
    and records every request."""

    def __init__(self):
        requests = self.requests = []

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                requests.append(self.path)
                body = json.dumps({"@context": {"name": "http://example.org/name"}}).encode()
                self.send_response(200)
                self.send_header("Content-Type", "application/ld+json")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.url = f"http://127.0.0.1:{self.server.server_address[1]}/c.jsonld"
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()


@pytest.fixture
def listener():
    serving = _Listener()
    yield serving
    serving.close()


def _with_url(document, url):
    return json.loads(json.dumps(document).replace("{url}", url))


@pytest.mark.parametrize("case", list(HIDDEN_CONTEXTS))
@pytest.mark.parametrize("where", ["http", "file"])
def test_contexts_nested_at_any_depth_are_refused_unread(tmp_path, listener, case, where):
    local = tmp_path / "context.jsonld"
    local.write_text(json.dumps({"@context": {"name": "http://example.org/name"}}))
    content = json.dumps(_with_url(HIDDEN_CONTEXTS[case], listener.url if where == "http" else local.as_uri()))
    path = tmp_path / "doc.jsonld"
    path.write_text(content)
    for which in ROADS:
        for given in ({"content": content.encode(), "fmt": "json-ld"}, {"content": None, "path": path}):
            with pytest.raises(davuziri.ParseError, match="not inline") as caught:
                call(which, **given)
            assert caught.value.input == which
    ran = subprocess.run([sys.executable, "-m", "davuziri", str(path), "-s", "-"], input=SHAPES,
                         capture_output=True, env=_environment(), timeout=120)
    assert ran.returncode == 2 and b"not inline" in ran.stderr, ran.stderr
    assert listener.requests == []


def _environment():
    return dict(os.environ, PYTHONPATH=str(pathlib.Path(davuziri.__file__).resolve().parents[1]))


# JSON literals whose value holds "@context": data, as rdflib reads it.
JSON_LITERALS = {
    "a value object": {**NODE, "http://example.org/v": {"@type": "@json",
                                                        "@value": {"@context": "{url}", "k": [["{url}"]]}}},
    "a term typed @json": {"@context": {"v": {"@id": "http://example.org/v", "@type": "@json"}}, **NODE,
                           "v": {"@context": "{url}", "k": {"@context": {"@import": "{url}"}}}},
    "an array under a term typed @json": {
        "@context": [[{"v": {"@id": "http://example.org/v", "@type": "@json"}}]], **NODE,
        "v": [{"@context": "{url}"}, [{"@context": {"@import": "{url}"}}]]},
    "a nested node keeping the term": {"@context": {"v": {"@id": "http://example.org/v", "@type": "@json"}},
                                       **NODE, "http://example.org/q": {"@id": "http://example.org/a",
                                                                        "v": {"@context": "{url}"}}},
}
JSON_SHAPES = SHAPES + b"""ex:J a sh:NodeShape ; sh:targetNode ex:a ;
  sh:property [ sh:path ex:v ; sh:minCount 1 ; sh:datatype <http://www.w3.org/1999/02/22-rdf-syntax-ns#JSON> ] .
"""


@pytest.mark.parametrize("case", list(JSON_LITERALS))
def test_a_json_literal_holding_a_context_is_data(listener, case):
    content = json.dumps(_with_url(JSON_LITERALS[case], listener.url)).encode()
    # rdflib reads the same literal: a JSON literal is never a context to load.
    expected = set(rdflib.Graph().parse(data=content, format="json-ld").objects(
        None, rdflib.URIRef("http://example.org/v")))
    assert expected and all(json.loads(value).__class__ in (dict, list) for value in expected)
    assert listener.requests == []
    conforms, graph, text = davuziri.validate(content, JSON_SHAPES, data_graph_format="json-ld")
    assert conforms, text
    for which in ("ontology",):
        assert call(which, content, "json-ld")[0]
    assert listener.requests == []


@pytest.mark.parametrize("content,line", [(b'{\n "@id": "urn:a",\n "urn:p": [1,\n}', 4), (b"[" * 100000, None)])
def test_json_ld_that_is_not_json_is_a_parse_error(content, line):
    with pytest.raises(davuziri.ParseError) as caught:
        davuziri.validate(content, SHAPES, data_graph_format="json-ld")
    assert caught.value.input == "data" and caught.value.line == line


# -- RDF/XML ---------------------------------------------------------------------------

RDF = 'xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#" xmlns:ex="http://example.org/"'
ENTITIES = '<!ENTITY e0 "lol">' + "".join(f'<!ENTITY e{i} "{f"&e{i - 1};" * 10}">' for i in range(1, 10))
BOMB_BODY = (f'<!DOCTYPE rdf:RDF [{ENTITIES}]>\n<rdf:RDF {RDF}><rdf:Description rdf:about="http://example.org/a">'
             '<ex:name>&e9;</ex:name></rdf:Description></rdf:RDF>\n')
# The bomb and the line its expansion is refused on: a declaration put in
# front of a doctype by the layer leaves the lines as they were.
BOMBS = {"with a declaration": (('<?xml version="1.0"?>\n' + BOMB_BODY).encode(), 3),
         "opening with its doctype": (BOMB_BODY.encode(), 2)}
# ex:a is a C without a name; as an ontology, it says that a D is a C.
GOOD_XML = (f'<rdf:RDF {RDF} xmlns:rdfs="http://www.w3.org/2000/01/rdf-schema#">\n'
            '<rdf:Description rdf:about="http://example.org/a">\n'
            '<rdf:type rdf:resource="http://example.org/C"/></rdf:Description>\n'
            '<rdf:Description rdf:about="http://example.org/D">'
            '<rdfs:subClassOf rdf:resource="http://example.org/C"/></rdf:Description>\n</rdf:RDF>\n').encode()


@pytest.mark.parametrize("bomb", list(BOMBS))
@pytest.mark.parametrize("which", ROADS)
def test_an_rdf_xml_entity_bomb_is_refused_by_the_modules_reader(tmp_path, no_escape, bomb, which):
    content, line = BOMBS[bomb]
    given = [{"fmt": fmt} for fmt in ("xml", "pretty-xml", "application/rdf+xml", "rdf")]
    for name in ("onto.owl", "data.xml", "data.rdf", "data.graph"):
        (tmp_path / name).write_bytes(content)
        given.append({"path": tmp_path / name, "fmt": None if name != "data.graph" else "xml"})
    if bomb == "with a declaration":
        given.append({"fmt": None})  # guessed from the bytes
    for case in given:
        started = time.perf_counter()
        with pytest.raises(davuziri.ParseError, match="entities expand") as caught:
            call(which, content, **case)
        assert time.perf_counter() - started < 5, case
        assert caught.value.input == which, case
        assert caught.value.line == line, case


def test_trix_with_a_doctype_is_refused_before_rdflibs_unbounded_expansion():
    trix = (f'<?xml version="1.0"?>\n<!DOCTYPE TriX [{ENTITIES}]>\n'
            '<TriX xmlns="http://www.w3.org/2004/03/trix/trix-1/"><graph><triple><uri>http://example.org/a</uri>'
            '<uri>http://example.org/name</uri><plainLiteral>&e9;</plainLiteral></triple></graph></TriX>').encode()
    for fmt in ("trix", "application/trix"):
        with pytest.raises(davuziri.ParseError, match="document type declaration") as caught:
            davuziri.validate(trix, SHAPES, data_graph_format=fmt)
        assert caught.value.input == "data"


@pytest.mark.parametrize("name,fmt", [("data.owl", None), ("data.graph", "xml"), ("data.ttl", "xml"), (None, "xml"),
                                      (None, "application/rdf+xml"), (None, None)])
@pytest.mark.parametrize("which", ROADS)
def test_rdf_xml_is_read_by_the_module_on_every_road(tmp_path, no_escape, name, fmt, which):
    content = GOOD_XML if name is not None or fmt is not None else b'<?xml version="1.0"?>\n' + GOOD_XML
    path = None
    if name is not None:
        path = tmp_path / name
        path.write_bytes(content)
    if which == "shapes":
        # RDF/XML shapes: the data's ex:a is a C without a name.
        shapes = rdflib.Graph().parse(data=SHAPES, format="turtle").serialize(format="xml", encoding="utf-8")
        given = path if path is not None else shapes
        if path is not None:
            path.write_bytes(shapes)
        data = GOOD_XML.replace(b"<rdf:RDF", b'<?xml version="1.0"?><rdf:RDF', 1)
        conforms = davuziri.validate(data, given, shacl_graph_format=fmt)[0]
    else:
        conforms = call(which, content, fmt, path)[0]
    assert conforms is False


# XML the RDF/XML reader drops as not RDF (no namespace on its elements) used
# to read as an empty graph, so any shapes conformed.
NOT_RDF = {
    "html page": (b"<!DOCTYPE html>\n<html>\n<body><p>x</p></body>\n</html>\n", 2),
    "plain xml": (b'<?xml version="1.0"?>\n<catalog>\n<book>x</book>\n</catalog>\n', 2),
}


@pytest.mark.parametrize("document", list(NOT_RDF))
@pytest.mark.parametrize("name,fmt", [(None, "xml"), (None, None), ("data.rdf", None), ("page.html", "xml")])
@pytest.mark.parametrize("which", ROADS)
def test_xml_that_is_not_rdf_is_a_parse_error_naming_the_input(tmp_path, no_escape, document, name, fmt, which):
    content, line = NOT_RDF[document]
    path = None
    if name is not None:
        path = tmp_path / name
        path.write_bytes(content)
    elif fmt is None and not content.startswith(b"<?xml"):
        pytest.skip("bytes that do not open as XML are not guessed to be RDF/XML")
    with pytest.raises(davuziri.ParseError, match="without a namespace is forbidden") as caught:
        call(which, content, fmt, path)
    assert (caught.value.input, caught.value.line) == (which, line)
    assert caught.value.path == (str(path) if path is not None else None)


NAMED = "Caf\u00e9 \u20ac"
LENGTH_SHAPES = b"""@prefix sh: <http://www.w3.org/ns/shacl#> .
@prefix ex: <http://example.org/> .
ex:S a sh:NodeShape ; sh:targetClass ex:C ; sh:property [ sh:path ex:name ; sh:maxLength 1 ] .
"""


def _encoded_xml(encoding):
    """A node of class C named NAMED in German as written in Austria, in `encoding`."""
    declared = "" if encoding == "utf-16" else f' encoding="{encoding}"'
    text = (f'<?xml version="1.0"{declared}?>\n<rdf:RDF {RDF}>\n<rdf:Description rdf:about="http://example.org/a">\n'
            f'<rdf:type rdf:resource="http://example.org/C"/><ex:name xml:lang="de-AT">{NAMED}</ex:name>'
            '</rdf:Description>\n</rdf:RDF>\n')
    return text.encode(encoding)


@pytest.mark.parametrize("encoding", ["windows-1252", "ISO-8859-15", "utf-16", "UTF-16BE"])
@pytest.mark.parametrize("given", ["file", "bytes as xml", "bytes"])
def test_rdf_xml_in_an_encoding_xml_names_is_read_with_its_language_tags_as_written(tmp_path, no_escape,
                                                                                        encoding, given):
    content = _encoded_xml(encoding)
    data = content
    if given == "file":
        data = tmp_path / "data.rdf"
        data.write_bytes(content)
    fmt = "xml" if given == "bytes as xml" else None
    conforms, graph, _ = davuziri.validate(data, LENGTH_SHAPES, data_graph_format=fmt)
    assert conforms is False
    [value] = graph.objects(None, rdflib.URIRef("http://www.w3.org/ns/shacl#value"))
    assert (str(value), value.language) == (NAMED, "de-AT")


def test_rdf_xml_in_an_encoding_not_read_is_a_parse_error():
    content = _encoded_xml("windows-1252").replace(b"windows-1252", b"Shift_JIS")
    with pytest.raises(davuziri.ParseError, match='unsupported document encoding "Shift_JIS"') as caught:
        davuziri.validate(content, SHAPES, data_graph_format="xml")
    assert caught.value.input == "data" and caught.value.line == 1


@pytest.mark.parametrize("which", ROADS)
def test_an_iri_with_a_space_is_a_parse_error_naming_the_input(no_escape, which):
    xml = (f'<rdf:RDF {RDF}><rdf:Description rdf:about="http://example.org/a b">'
           '<ex:name>a</ex:name></rdf:Description></rdf:RDF>').encode()
    with pytest.raises(davuziri.ParseError, match="U\\+0020") as caught:
        call(which, xml, "xml")
    assert caught.value.input == which
    # rdflib reads this JSON-LD but cannot write the IRI back out.
    jsonld = b'{"@id": "http://example.org/a", "http://example.org/p q": "x"}'
    with pytest.raises(davuziri.ParseError, match="p q") as caught:
        call(which, jsonld, "json-ld")
    assert caught.value.input == which


def test_an_rdflib_graph_with_an_iri_it_cannot_write_is_a_parse_error():
    graph = rdflib.Graph()
    graph.add((rdflib.URIRef("http://example.org/a b"), rdflib.RDF.type, rdflib.URIRef("http://example.org/C")))
    with pytest.raises(davuziri.ParseError, match="a b") as caught:
        davuziri.validate(graph, SHAPES)
    assert caught.value.input == "data"
