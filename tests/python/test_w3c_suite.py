"""The W3C SHACL suites (core and SPARQL) through _validate_w3c: each report,
read back with rdflib, must be isomorphic to the expected one (result messages
compared only where the expected report has them), and a test that expects a
failure must raise ValueError. Tests named in the C++ suite's known-failures
list may fail; any other failure is a regression."""

import os
import pathlib

import pytest
import rdflib
from rdflib.collection import Collection
from rdflib.compare import isomorphic

from davuziri import _vezuzo

ROOT = pathlib.Path(__file__).resolve().parents[2]
KNOWN_FAILURES = ROOT / "tests" / "cpp" / "engine" / "report" / "w3c_known_failures.txt"

MF = rdflib.Namespace("http://www.w3.org/2001/sw/DataAccess/tests/test-manifest#")
SHT = rdflib.Namespace("http://www.w3.org/ns/shacl-test#")
SH = rdflib.Namespace("http://www.w3.org/ns/shacl#")
STRUCTURAL = {SH.result, SH.resultPath, SH.inversePath, SH.alternativePath, SH.zeroOrMorePath,
              SH.oneOrMorePath, SH.zeroOrOnePath, rdflib.RDF.first, rdflib.RDF.rest}


def suite_root():
    """tests/suites in the checkout unless VEZUZO_TESTSUITES names another copy."""
    env = os.environ.get("VEZUZO_TESTSUITES")
    root = pathlib.Path(env) if env else ROOT / "tests" / "suites"
    return root / "shacl-w3c"


def known_failures():
    names = set()
    for line in KNOWN_FAILURES.read_text().splitlines():
        name = line.split("#")[0].split()
        if name:
            names.add(name[0])
    return names


def manifest_files():
    """The suite's test files: those that list entries (data and shapes files do not)."""
    root = suite_root()
    if not root.is_dir():
        return []
    return sorted(str(p.relative_to(root)) for p in root.rglob("*.ttl")
                  if p.name != "manifest.ttl" and "mf:entries" in p.read_text(errors="replace"))


def expected_report(manifest, report):
    """The report node, its results, their paths' structure, and the
    description of a blank source shape (its triples and those of the blank
    nodes they reach), as the manifest holds them."""
    out, done, stack = rdflib.Graph(), set(), [(report, False)]
    while stack:
        node, whole = stack.pop()
        if node in done:
            continue
        done.add(node)
        for p, o in manifest.predicate_objects(node):
            out.add((node, p, o))
            if isinstance(o, rdflib.BNode) and (whole or p == SH.sourceShape or p in STRUCTURAL):
                stack.append((o, whole or p == SH.sourceShape))
    return out


def take_messages(graph):
    messages = list(graph.objects(None, SH.resultMessage))
    graph.remove((None, SH.resultMessage, None))
    return messages


def run_entry(manifest, entry):
    """Empty when the test passes, else why it failed."""
    action = manifest.value(entry, MF.action)
    shapes, data = manifest.value(action, SHT.shapesGraph), manifest.value(action, SHT.dataGraph)
    path_of = lambda iri: str(iri)[len("file://"):]  # noqa: E731
    expected = manifest.value(entry, MF.result)
    try:
        result = _vezuzo._validate_w3c(data_path=path_of(data), shapes_path=path_of(shapes), graph_mode="data")
    except ValueError as error:
        return "" if expected == SHT.Failure else f"unexpected error: {error}"
    if expected == SHT.Failure:
        return "expected a failure, the run succeeded"
    actual = rdflib.Graph().parse(data=result.report_turtle, format="turtle")
    wanted = expected_report(manifest, expected)
    actual_messages = take_messages(actual)
    for message in take_messages(wanted):
        if message not in actual_messages:
            return f"missing message {message!r}"
    if not isomorphic(actual, wanted):
        return "report differs; got:\n" + result._report_ntriples
    return ""


def test_the_suite_is_present():
    # The repository holds the suite: without it the parametrised tests vanish
    # silently, so its absence is a failure here.
    assert suite_root().is_dir(), f"test suites folder absent: {suite_root()}"
    assert manifest_files()


@pytest.mark.parametrize("name", manifest_files())
def test_w3c_suite_file(name):
    root = suite_root()
    path = root / name
    manifest = rdflib.Graph().parse(path, format="turtle", publicID=path.as_uri())
    entries = [e for lst in manifest.objects(rdflib.URIRef(path.as_uri()), MF.entries)
               for e in Collection(manifest, lst)]
    assert entries
    failures = [why for why in (run_entry(manifest, e) for e in entries) if why]
    if name in known_failures():
        if failures:
            pytest.xfail(failures[0][:200])
        return
    assert not failures, failures[0]
