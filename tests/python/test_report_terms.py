"""The W3C report as terms (W3cResult._report_terms) and the blank-node labels
behind it: data nodes named as the caller wrote them, and labels, texts and
result order that do not depend on what the process did before."""

import json
import os
import pathlib
import subprocess
import sys
import textwrap
import threading

import rdflib
import rdflib.compare

from davuziri import _vezuzo

EX = "http://example.org/"
SH = "http://www.w3.org/ns/shacl#"
RDF_TYPE = "http://www.w3.org/1999/02/22-rdf-syntax-ns#type"
XSD = "http://www.w3.org/2001/XMLSchema#"
PREFIXES = "@prefix sh: <http://www.w3.org/ns/shacl#> . @prefix ex: <http://example.org/> .\n" \
           "@prefix xsd: <http://www.w3.org/2001/XMLSchema#> .\n"


def results(report_terms):
    """Each result node's triples as {predicate IRI: [object term, ...]}, in result order."""
    report, triples = report_terms
    order = [o for s, p, o in triples if s == report and p == (0, SH + "result")]
    by_node = {node: {} for node in order}
    for s, p, o in triples:
        if s in by_node:
            by_node[s].setdefault(p[1], []).append(o)
    return [by_node[node] for node in order]


def as_rdflib(term):
    kind = term[0]
    if kind == 0:
        return rdflib.URIRef(term[1])
    if kind == 1:
        return rdflib.BNode(term[1])
    lexical, datatype, lang = term[1:]
    return rdflib.Literal(lexical, lang=lang, datatype=rdflib.URIRef(datatype) if datatype else None)


def test_report_terms_name_the_callers_blank_nodes_and_cover_the_report():
    data = rdflib.Graph()
    alice, bob, carol = rdflib.BNode(), rdflib.BNode(), rdflib.BNode()
    person, name = rdflib.URIRef(EX + "Person"), rdflib.URIRef(EX + "name")
    for node in (alice, bob, carol):
        data.add((node, rdflib.RDF.type, person))
    data.add((alice, name, rdflib.Literal("Alice")))
    data.add((carol, name, rdflib.Literal("Carol", lang="en")))
    data.add((carol, rdflib.URIRef(EX + "age"), rdflib.Literal(7)))
    shapes = PREFIXES + """
        ex:PersonShape a sh:NodeShape ; sh:targetClass ex:Person ;
          sh:property [ sh:path ex:name ; sh:minCount 1 ; sh:datatype xsd:string ] ;
          sh:property [ sh:path ( ex:age ) ; sh:maxCount 0 ] .
    """
    result = _vezuzo._validate_w3c(data=data.serialize(format="nt").encode(), data_format="nt",
                                   shapes=shapes.encode())
    terms = result._report_terms
    assert terms is result._report_terms  # made once
    report, triples = terms
    assert report[0] == 1 and report[2] is None
    # The report node's triples come first, then each result's.
    firsts = [t for t in triples if t[0] == report]
    assert triples[:len(firsts)] == firsts
    assert (report, (0, RDF_TYPE), (0, SH + "ValidationReport")) in firsts
    assert (report, (0, SH + "conforms"), (2, "false", XSD + "boolean", None)) in firsts

    found = {}
    for r in results(terms):
        [focus] = r[SH + "focusNode"]
        [component] = r[SH + "sourceConstraintComponent"]
        found[(focus[2], component[1].split("#")[1])] = r
        assert focus[0] == 1 and focus[1].startswith("vzb")
        [shape] = r[SH + "sourceShape"]
        assert shape[0] == 1 and shape[2] is None  # a shapes-graph node
    assert set(found) == {(str(bob), "MinCountConstraintComponent"), (str(carol), "DatatypeConstraintComponent"),
                          (str(carol), "MaxCountConstraintComponent")}
    assert found[(str(carol), "DatatypeConstraintComponent")][SH + "value"] == [(2, "Carol", None, "en")]
    [path] = found[(str(carol), "MaxCountConstraintComponent")][SH + "resultPath"]
    assert path[0] == 1 and path[2] is None  # a list copied into the report
    # Every result's triples follow its sh:result link, path list and the
    # blank source shape's description (the shape, its ( ex:age ) list) included.
    result_nodes = [o for s, p, o in firsts if p == (0, SH + "result")]
    subjects = [s for s, _, _ in triples[len(firsts):]]
    shapes_named = {shape for r in found.values() for shape in r[SH + "sourceShape"]}
    described = set(subjects) - set(result_nodes) - {path}
    assert subjects[0] == result_nodes[0] and shapes_named <= described and len(described - shapes_named) == 1

    # The same graph as the N-Triples text, under the module's labels.
    built = rdflib.Graph()
    for s, p, o in triples:
        built.add((as_rdflib(s), as_rdflib(p), as_rdflib(o)))
    assert len(built) == len(triples)
    assert rdflib.compare.isomorphic(built, rdflib.Graph().parse(data=result._report_ntriples, format="nt"))
    # The caller's nodes are found in the caller's graph.
    for focus_label, _ in found:
        assert (rdflib.BNode(focus_label), None, None) in data


def test_literals_come_back_whole_and_typed():
    big = "x" * (2 * 1024 * 1024) + "\u00e9\"\n\\"
    escaped = big.replace("\\", "\\\\").replace('"', '\\"').replace("\n", "\\n")
    data = f'<{EX}a> <{EX}text> "{escaped}" .\n<{EX}a> <{EX}n> "5"^^<{XSD}integer> .\n'
    shapes = PREFIXES + """
        ex:S a sh:NodeShape ; sh:targetNode ex:a ;
          sh:property [ sh:path ex:text ; sh:maxLength 10 ] ;
          sh:property [ sh:path ex:n ; sh:datatype xsd:string ] .
    """
    result = _vezuzo._validate_w3c(data=data.encode(), data_format="nt", shapes=shapes.encode())
    values = {r[SH + "sourceConstraintComponent"][0][1].split("#")[1]: r[SH + "value"] for r in
              results(result._report_terms)}
    assert values["MaxLengthConstraintComponent"] == [(2, big, None, None)]
    assert values["DatatypeConstraintComponent"] == [(2, "5", XSD + "integer", None)]


def test_data_labels_from_each_reader_and_the_prepared_validator(tmp_path):
    shapes = PREFIXES + "ex:S a sh:NodeShape ; sh:targetClass ex:T ; sh:property [ sh:path ex:name ; sh:minCount 1 ] ."
    cases = [
        ("nt", f"_:alice <{RDF_TYPE}> <{EX}T> .\n_:b1 <{RDF_TYPE}> <{EX}T> .\n", {"alice", "b1"}),
        # Turtle: "[]" has no written label.
        ("turtle", f"_:alice a <{EX}T> . [] a <{EX}T> .", {"alice", None}),
        # Read as N-Triples first (its first line could be), then as Turtle.
        ("auto", f"_:alice <{RDF_TYPE}> <{EX}T> .\n_:bob a <{EX}T> .\n", {"alice", "bob"}),
        # RDF/XML: raptor's made-up labels look like written ones; none are kept.
        ("auto", f'<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">'
                f'<rdf:Description rdf:nodeID="alice"><rdf:type rdf:resource="{EX}T"/></rdf:Description>'
                f'</rdf:RDF>', {None}),
    ]
    prepared = _vezuzo.PreparedValidator(shapes=shapes.encode())
    for fmt, data, expected in cases:
        for result in (_vezuzo._validate_w3c(data=data.encode(), data_format=fmt, shapes=shapes.encode()),
                       prepared.validate_w3c(data=data.encode(), data_format=fmt)):
            foci = {r[SH + "focusNode"][0][2] for r in results(result._report_terms)}
            assert foci == expected, fmt
    # A file is read through the same reader.
    path = tmp_path / "data.nt"
    path.write_bytes(cases[0][1].encode())
    result = _vezuzo._validate_w3c(data_path=str(path), shapes=shapes.encode())
    assert {r[SH + "focusNode"][0][2] for r in results(result._report_terms)} == cases[0][2]


def test_data_and_shapes_labels_never_meet():
    # Both documents write _:s and _:p; the data nodes stay the data's.
    shapes = PREFIXES + """
        _:s a sh:NodeShape ; sh:targetClass ex:T ; sh:property _:p .
        _:p sh:path ex:name ; sh:minCount 1 .
    """
    data = f"_:s <{RDF_TYPE}> <{EX}T> .\n_:p <{RDF_TYPE}> <{EX}T> .\n"
    for result in (_vezuzo._validate_w3c(data=data.encode(), data_format="nt", shapes=shapes.encode()),
                   _vezuzo.PreparedValidator(shapes=shapes.encode()).validate_w3c(data=data.encode(),
                                                                                 data_format="nt")):
        found = results(result._report_terms)
        assert sorted(r[SH + "focusNode"][0][2] for r in found) == ["p", "s"]
        [shape] = {r[SH + "sourceShape"][0] for r in found}
        assert shape[2] is None
        assert shape not in {r[SH + "focusNode"][0] for r in found}


TWELVE_SHAPES = (PREFIXES + "ex:S a sh:NodeShape ; sh:targetClass ex:T ; "
                 "sh:property [ sh:path ex:name ; sh:minCount 1 ] .").encode()
TWELVE_DATA = "".join(f"_:n{i:02d} <{RDF_TYPE}> <{EX}T> .\n" for i in range(12)).encode()


def twelve_foci():
    result = _vezuzo._validate_w3c(data=TWELVE_DATA, data_format="nt", shapes=TWELVE_SHAPES)
    order = [r[SH + "focusNode"][0][2] for r in results(result._report_terms)]
    return result.results_text, result.report_turtle, order


def test_the_same_input_gives_the_same_report_in_every_call_and_process():
    first = twelve_foci()
    assert first[2] == [f"n{i:02d}" for i in range(12)]
    # Labels drawn in between by other calls change nothing.
    _vezuzo._validate_w3c(data=TWELVE_DATA, data_format="nt", shapes=TWELVE_SHAPES)
    _vezuzo._validate_algebra(data=TWELVE_DATA, data_format="nt", shapes=TWELVE_SHAPES)
    assert twelve_foci() == first
    child = textwrap.dedent("""
        import json, sys
        sys.path[:0] = sys.argv[1:]
        import test_report_terms as t
        t._vezuzo._validate_w3c(data=b"[] a <http://example.org/T> .", shapes=t.TWELVE_SHAPES)
        print(json.dumps(t.twelve_foci()))
    """)
    # The staged package (this checkout's sources beside the built module) and the tests.
    staged = str(pathlib.Path(sys.modules["davuziri"].__file__).parent.parent)
    tests_dir = str(pathlib.Path(__file__).resolve().parent)
    for seed in ("1", "2"):
        done = subprocess.run([sys.executable, "-c", child, staged, tests_dir], capture_output=True, text=True,
                              check=True, env={**os.environ, "PYTHONHASHSEED": seed}, cwd=tests_dir)
        assert tuple(json.loads(done.stdout)) == first


def test_prepared_validator_calls_from_threads_agree():
    shapes = TWELVE_SHAPES
    prepared = _vezuzo.PreparedValidator(shapes=shapes)
    serial = prepared.validate_w3c(data=TWELVE_DATA, data_format="nt")
    expected = (serial.results_text, serial.report_turtle, serial._report_terms)
    got = []

    def run():
        for _ in range(5):
            r = prepared.validate_w3c(data=TWELVE_DATA, data_format="nt")
            got.append((r.results_text, r.report_turtle, r._report_terms))

    threads = [threading.Thread(target=run) for _ in range(6)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert len(got) == 30 and all(g == expected for g in got)


def test_the_report_graph_keeps_each_literal_as_written():
    # rdflib rewrites a literal it can read ("01" to "1") and turns one it
    # cannot (" true ") into another value ("false"): the report keeps the
    # value the data holds, as the module's own documents write it.
    import davuziri

    forms = [f'" true "^^<{XSD}boolean>', f'" 5 "^^<{XSD}integer>', f'"01"^^<{XSD}integer>',
             f'"1.50"^^<{XSD}decimal>', f'"1E0"^^<{XSD}double>', f'"0001-01-01T00:00:00.0Z"^^<{XSD}dateTime>']
    data = "".join(f"<{EX}a> <{EX}v> {form} .\n" for form in forms)
    shapes = PREFIXES + "ex:S a sh:NodeShape ; sh:targetNode ex:a ; sh:property [ sh:path ex:v ; sh:datatype xsd:string ] ."
    written = {line.split("> ", 2)[2].rsplit(" .", 1)[0] for line in data.splitlines()}
    for graph_input in (data.encode(), _caller_graph(forms)):
        _, report, _ = davuziri.validate(graph_input, shacl_graph=shapes.encode(), data_graph_format="nt")
        values = {value.n3() for value in report.objects(None, rdflib.URIRef(SH + "value"))}
        assert values == written
        nt = davuziri.validate(graph_input, shacl_graph=shapes.encode(), data_graph_format="nt",
                               serialize_report_graph="nt")[1].decode()
        assert {line.split(f"<{SH}value> ")[1].rsplit(" .", 1)[0] for line in nt.splitlines()
                if f"<{SH}value>" in line} == written


def _caller_graph(forms):
    """An rdflib graph holding the literals as written (rdflib's reader would rewrite them)."""
    graph = rdflib.Graph()
    for form in forms:
        lexical, datatype = form[1:].split('"^^<')
        graph.add((rdflib.URIRef(EX + "a"), rdflib.URIRef(EX + "v"),
                   rdflib.Literal(lexical, datatype=rdflib.URIRef(datatype[:-1]), normalize=False)))
    return graph
