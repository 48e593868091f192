"""What the report says and how it is written: result paths as SPARQL writes
them (the text and the default messages alike)."""

import pytest
import rdflib
from rdflib.namespace import SH

import davuziri

PREFIXES = "@prefix sh: <http://www.w3.org/ns/shacl#> .\n@prefix ex: <http://ex/> .\n"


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
def test_result_paths_are_written_as_sparql_in_the_text_and_the_message(tmp_path, path, sparql):
    # sh:hasValue fails on every path, and its default message names the path.
    (tmp_path / "shapes.ttl").write_text(
        PREFIXES + f"ex:S sh:targetNode ex:a ; sh:property [ sh:path {path} ; sh:hasValue ex:nothing ] .\n")
    (tmp_path / "data.ttl").write_text(PREFIXES + "ex:a ex:p ex:b .\n")
    conforms, graph, text = davuziri.validate(str(tmp_path / "data.ttl"), str(tmp_path / "shapes.ttl"))
    assert not conforms
    message = f"Missing required value <http://ex/nothing> on path {sparql}"
    assert f"  Result Path: {sparql}\n  Message: {message}\n" in text
    assert list(graph.objects(None, SH.resultMessage)) == [rdflib.Literal(message)]
