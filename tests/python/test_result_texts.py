"""The texts RDF crosses into Python as: N-Triples terms with their escapes,
the text cells made once and shared by concurrent readers."""

import pathlib
import threading

import rdflib

from davuziri import _vezuzo

FIXTURES = pathlib.Path(__file__).parent / "fixtures"
SHAPES = (FIXTURES / "people-shapes.ttl").read_bytes()
DATA = (FIXTURES / "people-data.ttl").read_bytes()


def graph_text(nt):
    # No rules: the graph comes back unchanged, as N-Triples.
    return _vezuzo._infer(data=nt, data_format="nt", shapes=b"").graph_ntriples


def test_literal_escapes():
    cases = [
        ('"a\\tb\\"c\\\\d\\u0001"', '"a\\tb\\"c\\\\d\\u0001"'),
        ('"caf\u00e9"', '"caf\u00e9"'),
        ('"\\uFFFF\\u007F\\b\\f"', '"\\uFFFF\\u007F\\b\\f"'),
        ('"x"^^<http://www.w3.org/2001/XMLSchema#string>', '"x"'),
        ('"5"^^<http://www.w3.org/2001/XMLSchema#integer>', '"5"^^<http://www.w3.org/2001/XMLSchema#integer>'),
        ('"hi"@en', '"hi"@en'),
    ]
    for source, shown in cases:
        line = f"<http://e.org/s> <http://e.org/p> {source} .\n"
        assert graph_text(line.encode()) == f"<http://e.org/s> <http://e.org/p> {shown} .\n", source


def test_texts_read_back_with_rdflib():
    result = _vezuzo._validate_w3c(data=DATA, shapes=SHAPES)
    nt = rdflib.Graph().parse(data=result._report_ntriples, format="nt")
    ttl = rdflib.Graph().parse(data=result.report_turtle, format="turtle")
    assert len(nt) == len(ttl) > 0


def test_concurrent_first_reads_get_one_text():
    big = b"@prefix ex: <http://example.org/> .\n" + b"".join(b"ex:p%d a ex:Person .\n" % i for i in range(3000))
    result = _vezuzo._validate_w3c(data=big, shapes=SHAPES)
    texts, barrier = [], threading.Barrier(8)

    def read():
        barrier.wait()
        texts.append(result.report_turtle)

    threads = [threading.Thread(target=read) for _ in range(8)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert len(texts) == 8 and all(t == texts[0] for t in texts)
    assert texts[0].count("sh:MinCountConstraintComponent") == 3000
    assert result.report_turtle == texts[0]


def test_sparql_detail_block():
    import _vezuzo_probe as probe
    diagnostic = probe.sparql_diagnostic(
        "SELECT ?a ?b\r\nWHERE { }\n", [("this", "<http://e/s>")],
        [[("a", '"1"'), ("b", "<http://e/o>")], []], "OPTIONAL is not lowered")
    assert probe.sparql_block(diagnostic) == (
        "  SPARQL:\n"
        "    Query:\n"
        "      SELECT ?a ?b\n"
        "      WHERE { }\n"
        "    Bound:\n"
        "      $this = <http://e/s>\n"
        "    Results:\n"
        "      [1] ?a = \"1\", ?b = <http://e/o>\n"
        "      [2] (no projected variables)\n"
        "    Did not use the native executor: OPTIONAL is not lowered\n")
    bare = probe.sparql_diagnostic("", [], [], None)
    assert probe.sparql_block(bare) == "  SPARQL:\n    Query:\n"
