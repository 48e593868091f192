"""Datasets (TriG, N-Quads, rdflib Dataset): their shapes are those of all
their graphs, each graph is validated as data against them, whatever object
the caller handed over; the merged report names one shape by one node; the
rules keep a blank node the document shares between graphs as one node, and
write what they derive into the graph it was derived for."""

import json
import pathlib
import re
import subprocess
import sys

import pytest
import rdflib
from rdflib.namespace import RDF, SH

import davuziri
from test_cli import environment

EX = rdflib.Namespace("http://example.org/")
PREFIXES = "@prefix sh: <http://www.w3.org/ns/shacl#> .\n@prefix ex: <http://example.org/> .\n"
SHAPES = """ex:PersonShape a sh:NodeShape ; sh:targetClass ex:Person ;
  sh:property [ sh:path ex:name ; sh:minCount 1 ] .
"""
# The shapes in the default graph, the data in named graphs: three people
# without a name, one of them (a blank node) in two graphs.
BOTH = PREFIXES + SHAPES + """ex:g1 { ex:alice a ex:Person . ex:bob a ex:Person ; ex:name "Bob" . }
ex:g2 { ex:carol a ex:Person . _:dan a ex:Person . }
ex:g3 { _:dan ex:nick "d" . }
"""


def cli(*args):
    return subprocess.run([sys.executable, "-m", "davuziri", *map(str, args)], capture_output=True,
                          env=environment(), timeout=120)


def dataset(text=BOTH):
    return rdflib.Dataset().parse(data=text, format="trig")


def foci(report):
    return sorted(report.value(result, SH.focusNode).n3() if isinstance(report.value(result, SH.focusNode),
                                                                      rdflib.URIRef) else "_:"
                  for result in report.objects(None, SH.result))


def _copy(ds):
    copy = rdflib.Dataset()
    for quad in ds.quads((None, None, None, None)):
        copy.add(quad)
    return copy


def _roads(tmp_path):
    path = tmp_path / "both.trig"
    path.write_text(BOTH)
    path = str(path)
    ds = dataset()
    nquads = ds.serialize(format="nquads", encoding="utf-8")
    return {
        "TriG bytes": lambda: davuziri.validate(BOTH.encode()),
        "TriG file": lambda: davuziri.validate(path),
        "TriG file as both": lambda: davuziri.validate(path, shacl_graph=path),
        "N-Quads": lambda: davuziri.validate(nquads, data_graph_format="nquads"),
        "Dataset": lambda: davuziri.validate(ds),
        "Dataset as both": lambda: davuziri.validate(ds, shacl_graph=ds),
        "Dataset and an equal copy": lambda: davuziri.validate(ds, shacl_graph=_copy(ds)),
    }


def test_every_graph_is_validated_against_the_shapes_of_all_graphs(tmp_path):
    outcomes = {name: road() for name, road in _roads(tmp_path).items()}
    for name, (conforms, report, text) in outcomes.items():
        assert not conforms, name
        assert foci(report) == ["<http://example.org/alice>", "<http://example.org/carol>", "_:"], name
        assert text.startswith("Validation Report\nConforms: False\nResults (3):\n"), name
    # The same dataset, whichever object stands for the shapes: the same text, and the same report.
    same = [outcomes[name] for name in ("Dataset", "Dataset as both", "Dataset and an equal copy")]
    assert len({text for _, _, text in same}) == 1
    assert len({frozenset(report) for _, report, _ in same}) == 1

    with_shapes, alone = cli(tmp_path / "both.trig", "-s", tmp_path / "both.trig"), cli(tmp_path / "both.trig")
    assert with_shapes.returncode == alone.returncode == 1, alone.stderr
    assert with_shapes.stdout == alone.stdout
    assert alone.stdout.decode().startswith("Validation Report\nConforms: False\nResults (3):\n")


@pytest.mark.parametrize("kind", ["rdflib graph", "path"])
def test_one_graph_handed_as_both_is_validated_as_its_copy_is(tmp_path, kind):
    text = PREFIXES + SHAPES + """
        ex:alice a ex:Person . [] a ex:Person ; ex:nick "x" .
        ex:PersonShape sh:property [ sh:path ex:nick ; sh:maxLength 0 ] ."""
    if kind == "rdflib graph":
        graph = rdflib.Graph().parse(data=text, format="turtle")
        copy = rdflib.Graph()
        for triple in graph:
            copy.add(triple)
    else:
        (tmp_path / "g.ttl").write_text(text)
        graph = str(tmp_path / "g.ttl")
        copy = str(pathlib.Path(graph))  # equal, another object
    same, copied = davuziri.validate(graph, shacl_graph=graph), davuziri.validate(graph, shacl_graph=copy)
    assert same[0] is copied[0] is False
    assert same[2] == copied[2] and same[2].startswith("Validation Report\nConforms: False\nResults (3):\n")
    assert set(same[1]) == set(copied[1])


SHAPES_WITH_LIST = SHAPES + "ex:PersonShape sh:property [ sh:path ( ex:knows ex:name ) ; sh:minCount 1 ] .\n"


def _people(graphs):
    """Every graph holds one person with no name and no one known."""
    return "".join(f"ex:g{i} {{ ex:p{i} a ex:Person . }}\n" for i in range(graphs))


@pytest.mark.parametrize("shapes", ["in the default graph", "Turtle", "a file", "an rdflib graph"])
def test_one_shape_is_one_node_across_the_graphs(tmp_path, shapes):
    graphs = 5
    trig = tmp_path / "data.trig"
    shapes_file = tmp_path / "shapes.ttl"
    shapes_file.write_text(PREFIXES + SHAPES_WITH_LIST)
    given = {"in the default graph": None, "Turtle": (PREFIXES + SHAPES_WITH_LIST).encode(),
             "a file": str(shapes_file),
             "an rdflib graph": rdflib.Graph().parse(data=PREFIXES + SHAPES_WITH_LIST, format="turtle")}[shapes]
    trig.write_text(PREFIXES + (SHAPES_WITH_LIST if given is None else "") + _people(graphs))

    conforms, report, text = davuziri.validate(str(trig), shacl_graph=given)
    assert not conforms
    results = set(report.objects(None, SH.result))
    assert len(results) == 2 * graphs
    by_path = {}
    for result in results:
        by_path.setdefault(report.value(result, SH.resultPath), set()).add(report.value(result, SH.sourceShape))
    # Two property shapes, each one blank node however many graphs failed it.
    assert len(by_path) == graphs + 1  # ex:name, and a copy of the list path per result
    shape_nodes = set().union(*by_path.values())
    assert len(shape_nodes) == 2 and all(isinstance(node, rdflib.BNode) for node in shape_nodes)
    # The report's own nodes are apart from the shapes' and from each other.
    assert not shape_nodes & (results | set(report.subjects(RDF.type, SH.ValidationReport)))
    assert len(set(re.findall(r"Source Shape: (.*)\n", text))) == 2

    arguments = [trig] if given is None else [trig, "-s", shapes_file]
    printed = cli(*arguments, "-f", "json")
    assert printed.returncode == 1, printed.stderr
    listed = json.loads(printed.stdout)["results"]
    assert len(listed) == 2 * graphs and len({r["source_shape"] for r in listed}) == 2


RULES = PREFIXES + """ex:SeenShape a sh:NodeShape ; sh:targetClass ex:Person ;
  sh:rule [ a sh:TripleRule ; sh:subject sh:this ; sh:predicate ex:seen ; sh:object true ] .
"""


@pytest.mark.parametrize("rules", ["apart", "in the default graph"])
def test_rules_keep_a_blank_node_shared_by_graphs_as_one_node(tmp_path, rules):
    data = """ex:g1 { _:b a ex:Person . }
    ex:g2 { _:b ex:name "B" . ex:c a ex:Person . }
    """
    trig, rules_file = tmp_path / "g.trig", tmp_path / "r.ttl"
    rules_file.write_text(RULES)
    trig.write_text(PREFIXES + data if rules == "apart" else RULES + data)
    ran = cli(trig, *(["-s", rules_file] if rules == "apart" else []), "--rules", "-f", "nt")
    assert ran.returncode == 0, ran.stderr
    graph = rdflib.Graph().parse(data=ran.stdout, format="nt")
    [node] = {s for s in graph.subjects(RDF.type, EX.Person) if isinstance(s, rdflib.BNode)}
    assert set(graph.predicate_objects(node)) == {(RDF.type, EX.Person), (EX.name, rdflib.Literal("B")),
                                                  (EX.seen, rdflib.Literal(True))}
    assert (EX.c, EX.seen, rdflib.Literal(True)) in graph


@pytest.mark.parametrize("name", [rdflib.BNode("held"), EX.held, None], ids=["blank node", "IRI", "default graph"])
def test_derived_triples_go_into_the_graph_they_were_derived_for(name):
    ds = rdflib.Dataset()
    held = ds.graph(name) if name is not None else ds.default_graph
    held.add((EX.alice, RDF.type, EX.Person))
    ds.graph(EX.other).add((EX.bob, EX.knows, EX.alice))
    graphs = {graph.identifier for graph in ds.graphs()}

    conforms, _, _ = davuziri.validate(ds, shacl_graph=RULES.encode(), advanced=True, inplace=True)
    assert conforms
    assert {graph.identifier for graph in ds.graphs()} == graphs
    derived = rdflib.Literal(True)
    assert [g for _, _, _, g in ds.quads((EX.alice, EX.seen, derived, None))] == [held.identifier]
    assert set(ds.quads((None, EX.seen, None, None))) == {(EX.alice, EX.seen, derived, held.identifier)}
