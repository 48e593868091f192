"""Blank nodes of the caller's rdflib graphs: the same text (but for the ids
the text names the caller's nodes by) and result order whatever the hash
seed and whatever ids rdflib gave the nodes, the report
naming the caller's own shape nodes, and the report's own nodes kept apart
from every node of every graph of a dataset. Blank nodes of files rdflib
reads: named the same in every run."""

import json
import os
import re
import subprocess
import sys

import pytest
import rdflib
from rdflib.namespace import RDF, SH

import davuziri

SHAPES = """@prefix sh: <http://www.w3.org/ns/shacl#> .
@prefix ex: <http://example.org/> .
@prefix xsd: <http://www.w3.org/2001/XMLSchema#> .
ex:PersonShape a sh:NodeShape ; sh:targetClass ex:Person ;
  sh:property [ sh:path ex:name ; sh:minCount 1 ] ;
  sh:property [ sh:path ex:name ; sh:datatype xsd:string ] ;
  sh:property [ sh:path ex:name ; sh:maxCount 1 ] ;
  sh:property [ sh:path ex:age ; sh:in ( 1 2 3 ) ] ;
  sh:property [ sh:path ( ex:knows ex:name ) ; sh:minCount 1 ] ;
  sh:property [ sh:path ex:nick ; sh:or ( [ sh:datatype xsd:string ] [ sh:datatype xsd:integer ] ) ] .
"""

DATA = """@prefix ex: <http://example.org/> .
ex:alice a ex:Person ; ex:age 7 ; ex:nick 1.5 .
[] a ex:Person ; ex:name 3, 4 ; ex:knows [ ex:name "x" ] .
[] a ex:Person ; ex:age 9 ; ex:knows [ ex:age 1 ] .
[] a ex:Person ; ex:nick 2.5 .
[ ex:nick "a" ] a ex:Person ; ex:age 8 .
"""

# Read by rdflib in each process: its blank nodes get fresh random ids, and
# its stores iterate in an order that follows the hash seed.
CHILD = """
import sys
import rdflib
import davuziri
data = rdflib.Graph().parse(data=sys.argv[1], format="turtle")
shapes = rdflib.Graph().parse(data=sys.argv[2], format="turtle")
# Ids drawn before reading change every id that follows.
for _ in range(int(sys.argv[3])):
    rdflib.BNode()
dataset = rdflib.Dataset()
for name in ("urn:g1", "urn:g2"):
    dataset.graph(rdflib.URIRef(name)).parse(data=sys.argv[1], format="turtle")
for graph in (data, dataset):
    conforms, report, text = davuziri.validate(graph, shacl_graph=shapes)
    sys.stdout.write(text + "\\n----\\n")
"""


def test_text_and_result_order_do_not_follow_the_hash_seed_or_rdflib_ids():
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    outputs = set()
    for seed, drawn in (("1", "0"), ("2", "5"), ("3", "17"), ("3", "0")):
        done = subprocess.run([sys.executable, "-c", CHILD, DATA, SHAPES, drawn], capture_output=True, text=True,
                              check=True, env={**env, "PYTHONHASHSEED": seed})
        # The text names the caller's nodes by rdflib's ids, as the report graph does.
        outputs.add(re.sub(r"_:\w+", "_:", done.stdout))
    assert len(outputs) == 1, "\n====\n".join(sorted(outputs))
    [text] = outputs
    assert text.count("Focus Node: ") > 20


def _shape_cases():
    shapes = rdflib.Graph().parse(data=SHAPES, format="turtle")
    data = rdflib.Graph().parse(data=DATA, format="turtle")
    dataset = rdflib.Dataset()
    dataset.graph(rdflib.URIRef("urn:g1")).parse(data=DATA, format="turtle")
    dataset.graph(rdflib.URIRef("urn:g2")).parse(data=DATA, format="turtle")
    merged = rdflib.Dataset()
    merged.graph(rdflib.URIRef("urn:shapes")).parse(data=SHAPES, format="turtle")
    return [(data, shapes, shapes), (dataset, shapes, shapes), (DATA.encode(), shapes, shapes),
            # A dataset of shapes is read as one graph: the nodes are the caller's all the same.
            (data, merged, merged)]


@pytest.mark.parametrize("data,shapes,holder", _shape_cases())
def test_source_shapes_are_the_callers_own_nodes(data, shapes, holder):
    conforms, report, _ = davuziri.validate(data, shacl_graph=shapes)
    assert not conforms
    sources = set(report.objects(None, SH.sourceShape))
    assert any(isinstance(shape, rdflib.BNode) for shape in sources)
    for shape in sources:
        assert any(holder.quads((shape, None, None, None))) if isinstance(holder, rdflib.Dataset) \
            else (shape, None, None) in holder, shape


def test_shapes_as_text_keep_the_modules_nodes():
    # Labels written in a shapes document are the document's own: they could
    # meet the data's, so the report keeps the module's nodes for them.
    shapes = """@prefix sh: <http://www.w3.org/ns/shacl#> .
    @prefix ex: <http://example.org/> .
    ex:S a sh:NodeShape ; sh:targetClass ex:Person ; sh:property _:b0 .
    _:b0 sh:path ex:age ; sh:in ( 1 2 3 ) .
    """
    data = "@prefix ex: <http://example.org/> .\n_:b0 a ex:Person ; ex:age 5 .\n"
    conforms, report, _ = davuziri.validate(data.encode(), shacl_graph=shapes.encode())
    assert not conforms
    [result] = report.objects(None, SH.result)
    focus, shape = report.value(result, SH.focusNode), report.value(result, SH.sourceShape)
    assert focus == rdflib.BNode("b0") and isinstance(shape, rdflib.BNode) and shape != focus


def _lookalike_dataset(labels_by_graph):
    """A dataset whose graphs hold blank nodes with the labels given, each a
    person failing the shape once. (rdflib's readers give every blank node a
    fresh id: only a caller's own graphs hold such labels.)"""
    dataset = rdflib.Dataset()
    for name, labels in labels_by_graph.items():
        graph = dataset.graph(rdflib.URIRef(name))
        for label in labels:
            graph.add((rdflib.BNode(label), RDF.type, rdflib.URIRef("http://example.org/Person")))
    return dataset


SIMPLE_SHAPES = """@prefix sh: <http://www.w3.org/ns/shacl#> .
@prefix ex: <http://example.org/> .
ex:PersonShape a sh:NodeShape ; sh:targetClass ex:Person ;
  sh:property [ sh:path ex:name ; sh:minCount 1 ] .
"""


# A part's own labels are drawn after its graph's and the shapes' nodes: a
# small graph's report nodes take labels a larger graph beside it may hold.
_LOOKALIKES = [f"{{}}vzb{i:08d}{{}}" for i in range(1, 41)]


@pytest.mark.parametrize("labels_by_graph", [
    # The second graph holds labels like the first part's own, ...
    {"urn:g1": ["a", "b"], "urn:g2": [label.format("", "") for label in _LOOKALIKES]},
    # ... the first graph like the second part's own ...
    {"urn:g1": [label.format("p1", "") for label in _LOOKALIKES], "urn:g2": ["a", "b"]},
    # ... and the labels a part's own label moves to when its graph holds it.
    {"urn:g1": ["a", "b"], "urn:g2": [label.format("", suffix) for label in _LOOKALIKES for suffix in ("", "_")]},
])
def test_a_datasets_report_nodes_are_none_of_its_graphs_nodes(labels_by_graph):
    dataset = _lookalike_dataset(labels_by_graph)
    # The shapes' property shape is written like a report node too.
    shapes = rdflib.Graph().parse(data=SIMPLE_SHAPES, format="turtle")
    [prop] = shapes.objects(None, SH.property)
    for s, p, o in list(shapes):
        if prop in (s, o):
            shapes.remove((s, p, o))
            shapes.add((rdflib.BNode("vzb00000002") if s == prop else s, p,
                        rdflib.BNode("vzb00000002") if o == prop else o))
    nodes = {s for s, _, _, _ in dataset.quads((None, RDF.type, None, None))}
    conforms, report, text = davuziri.validate(dataset, shacl_graph=shapes)
    assert not conforms
    results = set(report.objects(None, SH.result))
    assert len(results) == len(nodes) == sum(len(labels) for labels in labels_by_graph.values())
    assert set(report.objects(None, SH.focusNode)) == nodes
    # The report's own nodes (the report, its results) are none of the caller's;
    # the shape is the caller's, described.
    own = set(report.subjects()) - set(report.objects(None, SH.sourceShape))
    assert len(own) == len(results) + 1
    assert not own & (nodes | set(shapes.all_nodes()))
    assert set(report.objects(None, SH.sourceShape)) == {rdflib.BNode("vzb00000002")}


# Read by rdflib (TriG, N-Quads, JSON-LD; any data beside an ontology), the
# blank nodes of a file get new random ids in every run: the report names
# them by labels of their own, the same in every run.
LABELLED_TRIG = """@prefix ex: <http://example.org/> .
ex:alice a ex:Person ; ex:age 7 ; ex:knows [ ex:age 1 ] .
[] a ex:Person ; ex:name 3, 4 ; ex:nick 1.5 .
_:shared a ex:Person ; ex:age 9 .
ex:g1 { _:shared ex:nick 2.5 . [ ex:nick "a" ] a ex:Person ; ex:age 8 . }
_:g2 { [] a ex:Person ; ex:knows [ ex:name "x" ] . }
"""

# Each output of the command line, for each input, written by one process.
CLI_CHILD = """
import pathlib, sys
from davuziri.__main__ import main
folder = pathlib.Path(sys.argv[1])
cases = {
    "trig": ["data.trig"], "nquads": ["data.nq"], "json-ld": ["data.jsonld"],
    "ontology": ["data.ttl", "-e", "ontology.ttl"],
}
for case, data in cases.items():
    for fmt in ("json", "nt", "turtle"):
        main([str(folder / data[0]), *[str(folder / a) if a.endswith(".ttl") else a for a in data[1:]],
              "-s", str(folder / "shapes.ttl"), "-f", fmt, "-o", str(folder / f"{case}.{fmt}.out")])
    main([str(folder / data[0]), "-s", str(folder / "rules.ttl"), "--rules", "-f", "nt",
          "-o", str(folder / f"{case}.rules.out")])
"""

# Every person gets a card, a blank node a function makes.
RULES = """@prefix sh: <http://www.w3.org/ns/shacl#> .
@prefix ex: <http://example.org/> .
ex:newCard a sh:SPARQLFunction ; sh:parameter [ sh:path ex:owner ; sh:order 0 ] ;
  sh:select "SELECT ?result WHERE { BIND(BNODE() AS ?result) }" .
ex:Carded a sh:NodeShape ; sh:targetClass ex:Person ;
  sh:rule [ a sh:TripleRule ; sh:subject sh:this ; sh:predicate ex:card ; sh:object [ ex:newCard ( sh:this ) ] ] .
"""


def test_blank_nodes_of_inputs_read_through_rdflib_are_named_the_same_in_every_run(tmp_path):
    dataset = rdflib.Dataset().parse(data=LABELLED_TRIG, format="trig")
    files = {"data.trig": LABELLED_TRIG, "data.nq": dataset.serialize(format="nquads"),
             "data.jsonld": dataset.serialize(format="json-ld"), "shapes.ttl": SHAPES, "rules.ttl": RULES,
             "data.ttl": DATA, "ontology.ttl": "@prefix ex: <http://example.org/> .\n"
                                               "@prefix owl: <http://www.w3.org/2002/07/owl#> .\n"
                                               "ex:Person a owl:Class ; owl:equivalentClass [ a owl:Class ] .\n"}
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    outputs = []
    for seed in ("1", "2"):
        folder = tmp_path / seed
        folder.mkdir()
        for name, text in files.items():
            (folder / name).write_text(text)
        subprocess.run([sys.executable, "-c", CLI_CHILD, str(folder)], check=True, env={**env, "PYTHONHASHSEED": seed})
        # rdflib writes N-Triples in the order of its store.
        outputs.append({path.name: sorted(path.read_text().splitlines()) if path.name.endswith((".nt.out", ".rules.out"))
                        else path.read_text() for path in folder.glob("*.out")})
    first, second = outputs
    assert len(first) == 16
    for name in sorted(first):
        assert first[name] == second[name], name
    # The JSON names the nodes as the report graph does.
    for case in ("trig", "nquads", "json-ld", "ontology"):
        focus = {result["focus_node"] for result in json.loads(first[f"{case}.json.out"])["results"]}
        blank = {node for node in focus if node.startswith("_:")}
        assert len(blank) >= 4, (case, focus)
        assert blank <= {term for line in first[f"{case}.nt.out"] for term in line.split() if term.startswith("_:")}
