"""What the report says and how it is written: result paths as SPARQL writes
them (the text, the default messages and -f json alike), blank source shapes
described, the documents the module writes (JSON, Turtle, N-Triples) holding
what results_graph holds, and one run's outputs naming blank nodes alike."""

import json
import re

import pytest
import rdflib
from rdflib.collection import Collection
from rdflib.compare import isomorphic
from rdflib.namespace import RDF, SH

import davuziri
from davuziri import __main__ as cli
from davuziri._api import outcome_of

EX = rdflib.Namespace("http://ex/")
PREFIXES = "@prefix sh: <http://www.w3.org/ns/shacl#> .\n@prefix ex: <http://ex/> .\n"


def run_cli(tmp_path, *args):
    """The command line in this process: its exit status and what it wrote to -o."""
    out = tmp_path / "out"
    if out.exists():
        out.unlink()
    status = cli.main([*map(str, args), "-o", str(out)])
    return status, out.read_bytes() if out.exists() else b""


# A path of each kind that is no plain predicate, with its SPARQL text: the
# operators nested as the grammar needs them parenthesised.
PATHS = [
    ("ex:p", "<http://ex/p>"),
    ("( ex:customer ex:email )", "<http://ex/customer>/<http://ex/email>"),
    ("[ sh:inversePath ex:item ]", "^<http://ex/item>"),
    ("( ex:author [ sh:inversePath ex:wrote ] )", "<http://ex/author>/^<http://ex/wrote>"),
    ("[ sh:alternativePath ( ex:x [ sh:oneOrMorePath ex:y ] ) ]", "(<http://ex/x>|<http://ex/y>+)"),
    ("[ sh:zeroOrOnePath [ sh:zeroOrOnePath ex:p ] ]", "(<http://ex/p>?)?"),
    ("[ sh:oneOrMorePath [ sh:zeroOrMorePath ex:p ] ]", "(<http://ex/p>*)+"),
    ("[ sh:inversePath [ sh:inversePath ex:p ] ]", "^(^<http://ex/p>)"),
    ("[ sh:zeroOrMorePath [ sh:inversePath ex:p ] ]", "(^<http://ex/p>)*"),
]


@pytest.mark.parametrize("path,sparql", PATHS, ids=[sparql for _, sparql in PATHS])
def test_result_paths_are_written_as_sparql_in_the_text_the_message_and_json(tmp_path, path, sparql):
    # sh:hasValue fails on every path, and its default message names the path.
    (tmp_path / "shapes.ttl").write_text(
        PREFIXES + f"ex:S sh:targetNode ex:a ; sh:property [ sh:path {path} ; sh:hasValue ex:nothing ] .\n")
    (tmp_path / "data.ttl").write_text(PREFIXES + "ex:a ex:p ex:b .\n")
    conforms, graph, text = davuziri.validate(str(tmp_path / "data.ttl"), str(tmp_path / "shapes.ttl"))
    assert not conforms
    message = f"Missing required value <http://ex/nothing> on path {sparql}"
    assert f"  Result Path: {sparql}\n  Message: {message}\n" in text
    assert list(graph.objects(None, SH.resultMessage)) == [rdflib.Literal(message)]
    status, written = run_cli(tmp_path, tmp_path / "data.ttl", "-s", tmp_path / "shapes.ttl", "-f", "json")
    assert status == 1
    [result] = json.loads(written)["results"]
    # A plain predicate bare, as before.
    assert result["path"] == ("http://ex/p" if path == "ex:p" else sparql)
    assert result["message"] == message


SHAPE_DATA = PREFIXES + "ex:o1 a ex:Order .\n_:o2 a ex:Order ; ex:customer ex:c .\n"
ORDER_SHAPES = PREFIXES + """ex:OrderShape a sh:NodeShape ; sh:targetClass ex:Order ;
  sh:property [ sh:path ( ex:customer ex:email ) ; sh:minCount 1 ] ;
  sh:property [ sh:path [ sh:inversePath ex:item ] ; sh:minCount 1 ; sh:name "listed" ] .
ex:NamedShape a sh:NodeShape ; sh:targetClass ex:Order ; sh:property ex:Total .
ex:Total sh:path ex:total ; sh:minCount 1 .
"""


def test_blank_source_shapes_are_described_in_the_graph_and_the_text():
    conforms, graph, text = davuziri.validate(SHAPE_DATA.encode(), ORDER_SHAPES.encode())
    assert not conforms
    paths = {}
    for result in graph.objects(None, SH.result):
        shape = graph.value(result, SH.sourceShape)
        path = graph.value(shape, SH.path)
        if isinstance(shape, rdflib.URIRef):
            # A shape named by an IRI stays its IRI, with no triples of its own in the report.
            assert shape == EX.Total and path is None
            continue
        assert graph.value(shape, SH.minCount) == rdflib.Literal(1)
        if graph.value(path, RDF.first) is not None:
            paths[shape] = list(Collection(graph, path))
        else:
            paths[shape] = graph.value(path, SH.inversePath)
    assert sorted(map(str, paths.values())) == [str([EX.customer, EX.email]), str(EX.item)]
    # One description for the results on the same shape.
    assert len(list(graph.triples((None, SH.minCount, None)))) == 2
    shown = re.findall(r"Source Shape: (.*)\n", text)
    assert sorted(set(shown)) == [
        "<http://ex/Total>",
        '[ sh:path ( <http://ex/customer> <http://ex/email> ) ; sh:minCount 1 ]',
        '[ sh:path [ sh:inversePath <http://ex/item> ] ; sh:minCount 1 ; sh:name "listed" ]',
    ]


def test_a_shape_in_a_cycle_of_blank_nodes_is_described_once_and_shown_bounded():
    shapes = PREFIXES + """ex:S sh:targetNode ex:a ; sh:property _:p .
_:p sh:path ex:q ; sh:minCount 1 ; sh:in ( 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25
  26 27 28 29 30 31 32 33 34 35 36 37 38 39 40 41 42 43 44 45 46 47 48 49 50 ) ; ex:seeAlso _:x .
_:x ex:back _:p .
"""
    conforms, graph, text = davuziri.validate((PREFIXES + "ex:a ex:r 1 .").encode(), shapes.encode())
    assert not conforms
    shape = graph.value(next(graph.objects(None, SH.result)), SH.sourceShape)
    back = graph.value(graph.value(shape, EX.seeAlso), EX.back)
    assert back == shape
    assert len(list(Collection(graph, graph.value(shape, SH["in"])))) == 50
    [line] = re.findall(r"Source Shape: (.*)\n", text)
    assert line.startswith("[ sh:path <http://ex/q> ; <http://ex/seeAlso> [ <http://ex/back> _:")
    assert " ; sh:in ( 1 2 3 " in line
    assert line.endswith(" \u2026 ) ]") and len(line) < 400


def test_a_dataset_names_a_blank_shape_by_one_node_with_its_triples_once():
    trig = PREFIXES + """ex:g1 { ex:o1 a ex:Order . }
ex:g2 { ex:o2 a ex:Order . _:o3 a ex:Order . }
"""
    conforms, graph, text = davuziri.validate(trig.encode(), ORDER_SHAPES.encode(), data_graph_format="trig")
    assert not conforms and text.startswith("Validation Report\nConforms: False\nResults (9):\n")
    shapes = {graph.value(r, SH.sourceShape) for r in graph.objects(None, SH.result)}
    assert len(shapes) == 3
    assert len(list(graph.triples((None, SH.minCount, None)))) == 2
    assert len(set(graph)) == len(graph) == len(list(graph))


def _blank_labels_named(graph):
    """The labels the report graph gives the focus nodes, values and source shapes it names."""
    out = []
    for result in graph.objects(None, SH.result):
        for predicate in (SH.focusNode, SH.value, SH.sourceShape):
            node = graph.value(result, predicate)
            if isinstance(node, rdflib.BNode):
                out.append((predicate.fragment, str(node)))
    return sorted(out)


def _blank_labels_written(document):
    """The same, read from a Turtle or N-Triples text (rdflib's readers draw labels of their own)."""
    text = document.decode() if isinstance(document, bytes) else document
    return sorted(re.findall(r"(?:sh:|<http://www\.w3\.org/ns/shacl#)(focusNode|value|sourceShape)>? _:(\S+?)[ ,;\]\n]",
                             text))


LABEL_SHAPES = PREFIXES + """ex:S a sh:NodeShape ; sh:targetClass ex:Person ;
  sh:property [ sh:path ex:knows ; sh:class ex:Person ] ;
  sh:property [ sh:path ex:name ; sh:minCount 1 ] .
"""
LABEL_DATA = {
    "turtle": ("turtle", PREFIXES + "_:ann a ex:Person ; ex:knows _:stranger .\n_:bob a ex:Person ; ex:name 'Bob' .\n"),
    "trig": ("trig", PREFIXES + "ex:g1 { _:ann a ex:Person ; ex:knows _:stranger . }\n"
                                "ex:g2 { _:bob a ex:Person ; ex:knows _:ann . _:ann ex:name 'Ann' . }\n"),
}


@pytest.mark.parametrize("kind", sorted(LABEL_DATA))
def test_one_runs_text_json_turtle_and_graph_name_blank_nodes_alike(kind):
    fmt, data = LABEL_DATA[kind]
    outcome = outcome_of(data.encode(), LABEL_SHAPES.encode(), data_graph_format=fmt)
    assert not outcome.conforms
    named = _blank_labels_named(outcome.graph)
    assert {p for p, _ in named} == {"focusNode", "value", "sourceShape"}
    report = json.loads(outcome.document("json"))
    in_json = sorted((key, node[2:]) for r in report["results"]
                     for key, field in (("focusNode", "focus_node"), ("value", "value"), ("sourceShape", "source_shape"))
                     if (node := r[field]) is not None and node.startswith("_:"))
    assert in_json == named
    in_text = sorted([("focusNode", label) for label in re.findall(r"Focus Node: _:(\S+)", outcome.text)] +
                     [("value", label) for label in re.findall(r"Value: _:(\S+)", outcome.text)])
    assert in_text == [entry for entry in named if entry[0] != "sourceShape"]
    for written in ("turtle", "nt"):
        assert _blank_labels_written(outcome.document(written)) == named, written


def _inputs(road):
    """Data and shapes whose report holds blank foci, values, shape descriptions and path copies."""
    if road == "one graph":
        return SHAPE_DATA.encode(), ORDER_SHAPES.encode()
    dataset = rdflib.Dataset()
    dataset.graph(EX.g1).parse(data=LABEL_DATA["turtle"][1], format="turtle")
    dataset.graph(EX.g2).parse(data=SHAPE_DATA, format="turtle")
    return dataset, (ORDER_SHAPES + LABEL_SHAPES).encode()


@pytest.mark.parametrize("road", ["one graph", "dataset"])
@pytest.mark.parametrize("fmt", ["turtle", "nt", "n3"])
def test_the_module_written_documents_hold_the_triples_of_results_graph(road, fmt):
    data, shapes = _inputs(road)
    graph = davuziri.validate(data, shapes)[1]
    conforms, written, _ = davuziri.validate(data, shapes, serialize_report_graph=fmt)
    assert isinstance(written, bytes)
    parsed = rdflib.Graph().parse(data=written, format="nt" if fmt == "nt" else "turtle")
    assert isomorphic(parsed, graph)
    if fmt == "nt":
        # Every blank node under the label results_graph gives it.
        assert set(written.decode().splitlines()) == set(graph.serialize(format="nt").splitlines()) - {""}
    assert _blank_labels_written(written) == _blank_labels_named(graph)


def test_turtle_declares_the_documents_prefixes_it_uses_and_no_others():
    data = "@prefix d: <http://data.example/> .\n@prefix unused: <http://unused.example/> .\nd:ann a <http://ex/Person> .\n"
    turtle = davuziri.validate(data.encode(), LABEL_SHAPES.encode(), serialize_report_graph=True)[1].decode()
    declared = re.findall(r"@prefix (\w*):", turtle)
    assert sorted(declared) == ["d", "ex", "sh"]
    assert "sh:focusNode d:ann" in turtle


def test_a_path_nested_deeply_is_written_in_every_format(tmp_path):
    path = "ex:end"
    for i in reversed(range(150)):
        path = f"[ sh:alternativePath ( ex:p{i} {path} ) ]"
    (tmp_path / "shapes.ttl").write_text(PREFIXES + f"ex:S sh:targetNode ex:a ; sh:property [ sh:path {path} ; "
                                                    "sh:minCount 1 ] .\n")
    (tmp_path / "data.ttl").write_text(PREFIXES + "ex:a ex:q 1 .\n")
    graph = davuziri.validate(str(tmp_path / "data.ttl"), str(tmp_path / "shapes.ttl"))[1]
    for fmt, reader in [("turtle", "turtle"), ("nt", "nt"), ("n3", "turtle"), ("xml", "xml")]:
        status, written = run_cli(tmp_path, tmp_path / "data.ttl", "-s", tmp_path / "shapes.ttl", "-f", fmt)
        assert status == 1, fmt
        assert len(rdflib.Graph().parse(data=written, format=reader)) == len(graph), fmt
    status, written = run_cli(tmp_path, tmp_path / "data.ttl", "-s", tmp_path / "shapes.ttl", "-f", "json")
    assert status == 1
    assert json.loads(written)["results"][0]["path"].count("|") == 150


def test_a_report_rdflib_fails_to_write_exits_2_with_one_line(tmp_path, monkeypatch, capsys):
    def fail(*args, **kwargs):
        raise RecursionError("maximum recursion depth exceeded")

    monkeypatch.setattr(rdflib.Graph, "serialize", fail)
    (tmp_path / "data.ttl").write_text(SHAPE_DATA)
    (tmp_path / "shapes.ttl").write_text(ORDER_SHAPES)
    status = cli.main([str(tmp_path / "data.ttl"), "-s", str(tmp_path / "shapes.ttl"), "-f", "xml"])
    err = capsys.readouterr().err
    assert status == 2
    assert err == "davuziri: error: cannot write the report as xml: it is nested too deeply\n"


def test_json_is_laid_out_as_json_dumps_lays_it_out(tmp_path):
    shapes = PREFIXES + """@prefix xsd: <http://www.w3.org/2001/XMLSchema#> .
ex:S sh:targetNode ex:a ;
  sh:property [ sh:path ex:p ; sh:datatype xsd:integer ; sh:severity ex:Critical ;
                sh:message "b\\tsecond", "a \\"quoted\\" \\\\ caf\\u00e9 \\u0001" ] ;
  sh:sparql [ sh:select "SELECT $this WHERE { $this <http://ex/p> ?v }" ] .
"""
    (tmp_path / "shapes.ttl").write_text(shapes)
    (tmp_path / "data.ttl").write_text(PREFIXES + 'ex:a ex:p "x\\ny\\u0002" .\n')
    (tmp_path / "none.ttl").write_text(PREFIXES + "ex:b ex:p 1 .\n")
    status, written = run_cli(tmp_path, tmp_path / "data.ttl", "-s", tmp_path / "shapes.ttl", "-f", "json")
    assert status == 1
    document = written.decode()
    report = json.loads(document)
    assert document == json.dumps(report, indent=2, ensure_ascii=False) + "\n"
    by_component = {r["constraint_component"].rsplit("#")[1]: r for r in report["results"]}
    datatype = by_component["DatatypeConstraintComponent"]
    assert datatype["severity"] == "http://ex/Critical"
    assert datatype["value"] == '"x\\ny\\u0002"'
    assert datatype["messages"] == ['a "quoted" \\ caf\u00e9 \u0001', "b\tsecond"]
    assert datatype["message"] == datatype["messages"][0] and "source_constraint" not in datatype
    sparql = by_component["SPARQLConstraintComponent"]
    assert sparql["source_constraint"].startswith("_:") and sparql["path"] is None
    status, written = run_cli(tmp_path, tmp_path / "none.ttl", "-s", tmp_path / "shapes.ttl", "-f", "json")
    assert status == 0 and written == b'{\n  "conforms": true,\n  "results": []\n}\n'


NODE_KIND = PREFIXES + "ex:S sh:targetNode ex:a ; sh:property [ sh:path ex:v ; sh:nodeKind sh:IRI ] .\n"
SPARQL_MESSAGE = PREFIXES + """ex:S sh:targetClass ex:T ; sh:sparql [ sh:message "{{$this}} points at {{?{0}}}" ;
  sh:select "SELECT $this ?{0} WHERE {{ $this <http://ex/v> ?{0} . }}" ] .
"""
# A message that names blank nodes, with {focus} and {value} where it names
# the result's focus node and value: each output must name them there as it
# does in its focus node and value.
MENTIONS = {
    "default message": (PREFIXES + "ex:a ex:v _:x . _:x ex:w 1 .\n", NODE_KIND, {},
                        "Value {value} does not have node kind <http://www.w3.org/ns/shacl#IRI>"),
    "filled template": (PREFIXES + "_:f a ex:T ; ex:v _:x .\n",
                        PREFIXES + "ex:S sh:targetClass ex:T ; sh:property [ sh:path ex:v ; sh:equals ex:w ; "
                                   "sh:message \"{$this} has {$value}\" ] .\n", {}, "{focus} has {value}"),
    "sparql binding": (PREFIXES + "_:f a ex:T ; ex:v _:x .\n", SPARQL_MESSAGE.format("value"), {},
                       "{focus} points at {value}"),
    # A node the report holds nowhere else: the caller's label all the same.
    "sparql other binding": (PREFIXES + "_:f a ex:T ; ex:v _:x .\n", SPARQL_MESSAGE.format("other"), {},
                             "{focus} points at _:x"),
    "dataset": (PREFIXES + "ex:g1 { ex:a ex:v ex:ok . } ex:g2 { ex:a ex:v _:x . _:y ex:v _:x . }\n",
                NODE_KIND, {"data_graph_format": "trig"},
                "Value {value} does not have node kind <http://www.w3.org/ns/shacl#IRI>"),
}
SHACL = "http://www.w3.org/ns/shacl#"


def _named_in_document(document):
    """(focus node, value, message) of the one result of a Turtle or N-Triples report, as written."""
    text = document.decode()

    def field(name, pattern):
        return re.findall(rf"(?:sh:|<{re.escape(SHACL)})" + name + rf">? ({pattern})[ ,;\]\n]", text)

    [focus], [value], [message] = field("focusNode", r"\S+?"), field("value", r"\S+?"), \
        field("resultMessage", r'"(?:[^"\\]|\\.)*"')
    return focus, value, message[1:-1]


def _named_in_graph(graph):
    [result] = graph.objects(None, SH.result)
    named = [graph.value(result, p) for p in (SH.focusNode, SH.value, SH.resultMessage)]
    return *(f"_:{node}" if isinstance(node, rdflib.BNode) else node.n3() for node in named[:2]), str(named[2])


@pytest.mark.parametrize("case", sorted(MENTIONS))
def test_a_message_names_blank_nodes_as_the_rest_of_its_output_does(case):
    data, shapes, options, template = MENTIONS[case]
    outcome = outcome_of(data, shapes.encode(), **options)
    text = re.search(r"Focus Node: (.*)\n(?:.*\n)*?  Value: (.*)\n  Message: (.*)\n", outcome.text).groups()
    [result] = json.loads(outcome.document("json"))["results"]
    in_json = result["focus_node"], result["value"], result["message"]
    for output, (focus, value, message) in [("text", text), ("json", in_json), ("graph", _named_in_graph(outcome.graph)),
                                            ("turtle", _named_in_document(outcome.document("turtle"))),
                                            ("nt", _named_in_document(outcome.document("nt")))]:
        assert value.startswith("_:"), output
        assert message == template.format(focus=focus, value=value), output
