"""RDF/XML data is validated as the graph rdflib's parser reads from it,
whatever the layout: a literal's language is its own element's, and relative
references keep the query of the base they are resolved against."""

import pytest
import rdflib
from rdflib.namespace import RDF, SH

import davuziri

EX = rdflib.Namespace("http://e/")


def _document(body, root_attributes=""):
    return (f'<?xml version="1.0"?>\n<rdf:RDF xmlns:rdf="{RDF}" xmlns:ex="{EX}"{root_attributes}>\n'
            f"{body}\n</rdf:RDF>\n").encode()


def _exact_shapes(graph):
    """Shapes that hold only for data with the same values as `graph` for
    each of its IRI subjects and their properties."""
    shapes = rdflib.Graph()
    for subject in {s for s in graph.subjects() if isinstance(s, rdflib.URIRef)}:
        shape = rdflib.BNode()
        shapes.add((shape, RDF.type, SH.NodeShape))
        shapes.add((shape, SH.targetNode, subject))
        for predicate in set(graph.predicates(subject)):
            values = list(graph.objects(subject, predicate))
            prop = rdflib.BNode()
            shapes.add((shape, SH.property, prop))
            shapes.add((prop, SH.path, predicate))
            shapes.add((prop, SH.maxCount, rdflib.Literal(len(values))))
            for value in values:
                shapes.add((prop, SH.hasValue, value))
    return shapes


CASES = [
    pytest.param(_document(f'<rdf:Description rdf:about="{EX.a}" ex:label="Paris"/>'
                           f'<rdf:Description rdf:about="{EX.b}" xml:lang="fr" ex:label="Paris"/>'),
                 None, id="a plain and a French property attribute on one line"),
    pytest.param(_document(f'<rdf:Description rdf:about="{EX.a}"><ex:v>x</ex:v></rdf:Description>'
                           f'<rdf:Description rdf:about="{EX.b}" xml:lang="de" ex:v="x"/>'),
                 None, id="a property element, then a property attribute"),
    pytest.param(_document('<rdf:Description rdf:about="#book"><ex:p rdf:resource=""/></rdf:Description>'
                           '<rdf:Description rdf:ID="ed2" ex:v="1"/>', ' xml:base="http://ex/doc?v=1"'),
                 None, id="xml:base with a query"),
    pytest.param(_document('<rdf:Description rdf:about="#book"><ex:p rdf:resource=""/></rdf:Description>'
                           '<rdf:Description rdf:ID="ed2" ex:v="1"/>'),
                 "http://ex/doc?v=1", id="the caller's base with a query"),
]


@pytest.mark.parametrize("document,base", CASES)
def test_rdfxml_reads_as_rdflib_reads(document, base):
    expected = rdflib.Graph().parse(data=document, format="xml", publicID=base or "http://e/doc")
    shapes = _exact_shapes(expected)
    assert davuziri.validate(expected, shapes)[0]
    conforms, _, text = davuziri.validate(document, shapes, data_graph_format="xml", base=base or "http://e/doc")
    assert conforms, text
