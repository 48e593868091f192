"""pySHACL's habits with inputs: RDF text handed over as a str, shape names
prefixed as the shapes graph binds them, and the ontology's class and
property axioms (not its individuals) mixed into the data."""

import pytest
import rdflib
from rdflib.namespace import SH

import davuziri

EX = rdflib.Namespace("http://example.org/")
SHAPES = """@prefix sh: <http://www.w3.org/ns/shacl#> .
@prefix ex: <http://example.org/> .
ex:S1 a sh:NodeShape ; sh:targetClass ex:C ; sh:property [ sh:path ex:name ; sh:minCount 1 ] .
ex:S2 a sh:NodeShape ; sh:targetClass ex:C ; sh:property [ sh:path ex:age ; sh:minCount 1 ] .
"""
SHAPES_ON_ONE_LINE = ("@prefix sh: <http://www.w3.org/ns/shacl#> . @prefix ex: <http://example.org/> . "
                      "ex:S1 a sh:NodeShape ; sh:targetClass ex:C ; sh:property [ sh:path ex:name ; sh:minCount 1 ] .")
RDF_XML = ('<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#"><rdf:Description '
           'rdf:about="http://example.org/a"><rdf:type rdf:resource="http://example.org/C"/></rdf:Description>'
           '</rdf:RDF>')


def foci(graph, component=None):
    return {focus for result in graph.subjects(SH.resultSeverity, None)
            for focus in graph.objects(result, SH.focusNode)
            if component is None or (result, SH.sourceConstraintComponent, component) in graph}


# -- RDF text in a str -------------------------------------------------------------------

@pytest.mark.parametrize("text", [
    "@prefix ex: <http://example.org/> . ex:a a ex:C .",
    "  PREFIX ex: <http://example.org/> ex:a a ex:C .",
    "@base <http://example.org/> . <a> a <C> .",
    "BASE <http://example.org/> <a> a <C> .",
    "<http://example.org/a> <http://www.w3.org/1999/02/22-rdf-syntax-ns#type> <http://example.org/C> .",
    '{"@id": "http://example.org/a", "@type": "http://example.org/C"}',
    '[{"@id": "http://example.org/a", "@type": "http://example.org/C"}]',
    RDF_XML,
    "<http://example.org/g> { <http://example.org/a> a <http://example.org/C> . }",
])
def test_rdf_text_on_one_line_is_read_as_the_document(text):
    for data, shapes in ((text, SHAPES), (text.encode(), SHAPES_ON_ONE_LINE)):
        conforms, graph, _ = davuziri.validate(data, shacl_graph=shapes)
        assert not conforms
        assert foci(graph) == {EX.a}


# Guessed, a document opening with '[' is JSON-LD: Turtle's '[' is named.
@pytest.mark.parametrize("text,fmt", [("_:x a <http://example.org/C> .", None),
                                      ("[] a <http://example.org/C> .", "turtle")])
def test_rdf_text_opening_with_a_blank_node_is_the_document(text, fmt):
    conforms, graph, _ = davuziri.validate(text, shacl_graph=SHAPES, data_graph_format=fmt)
    assert not conforms
    assert all(isinstance(focus, rdflib.BNode) for focus in foci(graph)) and foci(graph)


@pytest.mark.parametrize("name", ["data.ttl", "/no/such/file.ttl", "dir/x.nt", "[draft] data.ttl", "{notes}.ttl",
                                  "<a>.ttl", "#1.ttl", "@prefix.ttl", "_:x.nt"])
def test_a_missing_file_is_still_a_missing_file(tmp_path, monkeypatch, name):
    monkeypatch.chdir(tmp_path)
    with pytest.raises(FileNotFoundError, match="data graph file not found"):
        davuziri.validate(name, shacl_graph=SHAPES)
    with pytest.raises(FileNotFoundError, match="shapes graph file not found"):
        davuziri.validate(SHAPES, shacl_graph=name)


def test_an_existing_file_named_like_rdf_text_is_read_as_the_file(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    name = "[] a <urn:x:C> ."
    (tmp_path / name).write_text("@prefix ex: <http://example.org/> .\nex:a a ex:C .\n")
    assert foci(davuziri.validate(name, shacl_graph=SHAPES)[1]) == {EX.a}


# -- use_shapes with the graph's prefixes ----------------------------------------------

def _shapes_graph(how):
    if how == "parsed":
        return rdflib.Graph().parse(data=SHAPES, format="turtle")
    graph = rdflib.Graph(bind_namespaces="none")
    for triple in rdflib.Graph().parse(data=SHAPES, format="turtle"):
        graph.add(triple)
    graph.bind("shp", EX)
    return graph


@pytest.mark.parametrize("how,prefix", [("parsed", "ex"), ("bound by hand", "shp")])
def test_use_shapes_resolves_prefixed_names_with_the_graphs_bindings(how, prefix):
    data = "@prefix ex: <http://example.org/> .\nex:a a ex:C .\n"
    shapes = _shapes_graph(how)
    # Shapes in the data graph: its own bindings.
    both = rdflib.Graph().parse(data=SHAPES + "ex:a a ex:C .\n", format="turtle")
    for name in (f"{prefix}:S2", f"  {prefix}:S2 "):
        for graph in (davuziri.validate(data, shapes, use_shapes=name)[1],
                      davuziri.validate(data, shapes, use_shapes=[name])[1],
                      davuziri.validate(both, use_shapes=[name.replace(prefix, "ex")])[1]):
            # S2 alone: a's missing age, not its missing name.
            paths = set(graph.objects(None, SH.resultPath))
            assert foci(graph) == {EX.a} and paths == {EX.age}


@pytest.mark.parametrize("name", ["nope:S2", "ex:S9", "ex:"])
def test_use_shapes_naming_no_shape_of_an_rdflib_graph_is_refused(name):
    shapes = rdflib.Graph().parse(data=SHAPES, format="turtle")
    with pytest.raises(ValueError, match=f"use_shapes names no shape of the shapes graph: {name}$"):
        davuziri.validate("<http://example.org/a> a <http://example.org/C> .", shapes, use_shapes=[name])


# -- the ontology: class and property axioms only ------------------------------------------

ONTOLOGY = """@prefix ex: <http://example.org/> .
@prefix owl: <http://www.w3.org/2002/07/owl#> .
@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .
<http://example.org/onto> a owl:Ontology .
ex:C a owl:Class .
ex:D rdfs:subClassOf ex:C .
ex:E a owl:Class ; owl:unionOf ( ex:C ex:D ) ;
  rdfs:subClassOf [ a owl:Restriction ; owl:onProperty ex:name ; owl:minCardinality 1 ] .
ex:name a owl:DatatypeProperty ; rdfs:domain ex:C .
ex:d a ex:C ; ex:knows [ a ex:C ] .
ex:e a ex:D .
"""
AXIOM_SHAPES = SHAPES + """@prefix owl: <http://www.w3.org/2002/07/owl#> .
@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .
ex:Axioms a sh:NodeShape ; sh:targetSubjectsOf owl:onProperty, rdf:first ;
  sh:property [ sh:path ex:nothing ; sh:minCount 1 ] .
"""


@pytest.mark.parametrize("given", ["text", "graph"])
def test_only_the_ontologys_class_and_property_axioms_are_mixed_in(given):
    ontology = ONTOLOGY if given == "text" else rdflib.Graph().parse(data=ONTOLOGY, format="turtle")
    data = "@prefix ex: <http://example.org/> .\nex:x a ex:D .\n"
    conforms, graph, _ = davuziri.validate(data, AXIOM_SHAPES, ontology, use_shapes=["http://example.org/S1"])
    # ex:x is a C by the ontology's subclass axiom; its individuals are not validated.
    assert foci(graph) == {EX.x}
    # The blank-node structures an axiom reaches come with it: the
    # restriction and the two cells of the union's list.
    axioms = foci(davuziri.validate(data, AXIOM_SHAPES, ontology,
                                    use_shapes=["http://example.org/Axioms"])[1])
    assert len(axioms) == 3 and all(isinstance(node, rdflib.BNode) for node in axioms)
