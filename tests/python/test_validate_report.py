"""The report davuziri.validate hands back: the caller's own blank nodes,
the same text and graph for the same input, the graph made from the module's
terms (long terms intact), and the layer's options served by the module."""

import os
import pathlib
import subprocess
import sys

import pytest
import rdflib
from rdflib.compare import isomorphic, to_canonical_graph
from rdflib.namespace import RDF, SH

import davuziri

EX = rdflib.Namespace("http://example.org/")

PEOPLE_SHAPES = """@prefix sh: <http://www.w3.org/ns/shacl#> .
@prefix ex: <http://example.org/> .
ex:PersonShape a sh:NodeShape ; sh:targetClass ex:Person ;
  sh:property [ sh:path ex:name ; sh:minCount 1 ] ;
  sh:property [ sh:path ex:nick ; sh:maxLength 3 ] .
"""


def people(count, named=False):
    """Blank-node people with no name: every one fails minCount."""
    lines = ["@prefix ex: <http://example.org/> ."]
    for i in range(count):
        node = f"_:n{i:02d}"
        lines.append(f"{node} a ex:Person ; ex:nick \"n{i}\" .")
    if named:
        lines.append("ex:alice a ex:Person ; ex:name \"Alice\" .")
    return "\n".join(lines) + "\n"


def test_results_name_the_callers_own_blank_nodes():
    data = rdflib.Graph().parse(data=people(3, named=True), format="turtle")
    conforms, report, _ = davuziri.validate(data, shacl_graph=PEOPLE_SHAPES.encode())
    assert not conforms
    foci = set(report.objects(None, SH.focusNode))
    assert len(foci) == 3
    for focus in foci:
        assert isinstance(focus, rdflib.BNode)
        assert (focus, RDF.type, EX.Person) in data
    # The report's own nodes are not mistaken for the caller's.
    results = set(report.objects(None, SH.result))
    assert not results & set(data.all_nodes())


def test_a_dataset_of_graphs_names_the_callers_nodes_in_every_graph():
    dataset = rdflib.Dataset()
    for name in ("urn:g1", "urn:g2"):
        dataset.graph(rdflib.URIRef(name)).parse(data=people(2), format="turtle")
    conforms, report, text = davuziri.validate(dataset, shacl_graph=PEOPLE_SHAPES.encode())
    assert not conforms
    assert text.startswith("Validation Report\nConforms: False\nResults (4):\n")
    quads_nodes = {s for s, _, _, _ in dataset.quads((None, RDF.type, EX.Person, None))}
    assert set(report.objects(None, SH.focusNode)) == quads_nodes
    assert len(set(report.subjects(RDF.type, SH.ValidationReport))) == 1


def _canonical(graph):
    return sorted(to_canonical_graph(graph).serialize(format="nt").splitlines())


@pytest.mark.parametrize("kind", ["bytes", "path"])
def test_the_same_input_gives_the_same_text_and_report_every_time(tmp_path, kind):
    path = tmp_path / "people.ttl"
    path.write_text(people(12))
    source = path.read_bytes() if kind == "bytes" else str(path)
    first = davuziri.validate(source, shacl_graph=PEOPLE_SHAPES.encode())
    second = davuziri.validate(source, shacl_graph=PEOPLE_SHAPES.encode())
    assert first[2] == second[2]
    assert sorted(first[1]) == sorted(second[1])
    # Results on blank-node foci come in the document's order, n00 to n11,
    # and the graph names them by the document's labels.
    foci = [line.split("Focus Node: ")[1] for line in first[2].splitlines() if "Focus Node: " in line]
    assert len(set(foci)) == 12 and foci == sorted(foci)
    by_result = {next(first[1].objects(r, SH.focusNode)) for r in first[1].objects(None, SH.result)}
    assert by_result == {rdflib.BNode(f"n{i:02d}") for i in range(12)}


def test_the_text_does_not_depend_on_the_hash_seed(tmp_path):
    path = tmp_path / "people.ttl"
    path.write_text(people(12))
    shapes = tmp_path / "shapes.ttl"
    shapes.write_text(PEOPLE_SHAPES)
    script = ("import sys, davuziri\n"
              "c, g, t = davuziri.validate(sys.argv[1], shacl_graph=sys.argv[2], serialize_report_graph='nt')\n"
              "sys.stdout.write(t + '\\n----\\n' + ''.join(sorted(g.decode().splitlines(True))))\n")
    outputs = set()
    for seed in ("1", "2", "3"):
        env = dict(os.environ, PYTHONHASHSEED=seed, PYTHONPATH=os.pathsep.join(sys.path))
        done = subprocess.run([sys.executable, "-c", script, str(path), str(shapes)], env=env,
                              capture_output=True, text=True, check=True)
        outputs.add(done.stdout)
    assert len(outputs) == 1


def test_long_terms_come_back_whole():
    value = "x" * (1 << 20)
    iri = "http://example.org/" + "i" * (1 << 20)
    data = (f'@prefix ex: <http://example.org/> .\n<{iri}> a ex:Person ; ex:name "A" ; '
            f'ex:nick "{value}"@en .\n').encode()
    conforms, report, text = davuziri.validate(data, shacl_graph=PEOPLE_SHAPES.encode())
    assert not conforms
    assert list(report.objects(None, SH.value)) == [rdflib.Literal(value, lang="en")]
    assert list(report.objects(None, SH.focusNode)) == [rdflib.URIRef(iri)]


def test_the_report_graph_reads_like_any_rdflib_graph():
    examples = pathlib.Path(__file__).resolve().parents[2] / "examples"
    conforms, report, _ = davuziri.validate(str(examples / "data.ttl"), shacl_graph=str(examples / "shapes.ttl"))
    expected = rdflib.Graph().parse(
        data=davuziri._vezuzo._validate_w3c(data_path=str(examples / "data.ttl"),
                                            shapes_path=str(examples / "shapes.ttl"), graph_mode="data",
                                            run_infer=False).report_turtle, format="turtle")
    assert isomorphic(report, expected)
    assert len(list(report.query("SELECT ?r WHERE { ?r a <http://www.w3.org/ns/shacl#ValidationResult> }"))) == 4
    # Read whole, then asked by pattern, then written to: one graph throughout.
    conforms, report, _ = davuziri.validate(str(examples / "data.ttl"), shacl_graph=str(examples / "shapes.ttl"))
    everything = set(report)
    assert len(everything) == len(report) == len(expected)
    report.add((EX.note, EX.says, rdflib.Literal("mine")))
    assert set(report) == everything | {(EX.note, EX.says, rdflib.Literal("mine"))}
    assert len(list(report.objects(None, SH.result))) == 4
    # Written to before it is read: the module's triples are still there.
    conforms, report, _ = davuziri.validate(str(examples / "data.ttl"), shacl_graph=str(examples / "shapes.ttl"))
    report.add((EX.note, EX.says, rdflib.Literal("mine")))
    assert len(report) == len(expected) + 1


def test_abort_on_first_over_a_dataset_keeps_one_result():
    dataset = rdflib.Dataset()
    dataset.graph(rdflib.URIRef("urn:ok")).parse(data="@prefix ex: <http://example.org/> . ex:a a ex:Person ; ex:name 'A' .", format="turtle")
    dataset.graph(rdflib.URIRef("urn:bad")).parse(data=people(3), format="turtle")
    conforms, report, text = davuziri.validate(dataset, shacl_graph=PEOPLE_SHAPES.encode(), abort_on_first=True)
    assert not conforms
    assert len(list(report.objects(None, SH.result))) == 1
    assert text.count("Focus Node: ") == 1 and "Results (1):" in text
    assert list(report.objects(None, SH.conforms)) == [rdflib.Literal(False)]


def test_use_shapes_takes_prefixed_names_and_its_errors_name_it():
    data = people(2).encode()
    conforms, _, _ = davuziri.validate(data, shacl_graph=PEOPLE_SHAPES.encode(), use_shapes=["ex:PersonShape"])
    assert not conforms
    with pytest.raises(ValueError, match=r"use_shapes.*ex:Nobody"):
        davuziri.validate(data, shacl_graph=PEOPLE_SHAPES.encode(), use_shapes=["ex:Nobody"])


# -- the report graph: read from several threads, after a failed read, pickled, updated, with prefixes --------

def _report(count=400):
    return davuziri.validate(people(count).encode(), shacl_graph=PEOPLE_SHAPES.encode())[1]


@pytest.fixture
def eager_switching():
    """Threads switch as often as the interpreter lets them, so a fill is
    always met part-way by the other readers."""
    interval = sys.getswitchinterval()
    sys.setswitchinterval(1e-6)
    yield
    sys.setswitchinterval(interval)


_READS = {
    "len": lambda graph, whole: len(graph) == len(whole),
    "iteration": lambda graph, whole: set(graph) == whole,
    "pattern": lambda graph, whole: set(graph.triples((None, SH.focusNode, None))) ==
    {t for t in whole if t[1] == SH.focusNode},
    "in": lambda graph, whole: all(t in graph for t in whole),
    "serialize": lambda graph, whole: _lines(graph) == _lines(_graph_of(whole)),
}


def _lines(graph):
    return sorted(graph.serialize(format="nt").splitlines())


def _graph_of(triples):
    graph = rdflib.Graph()
    for triple in triples:
        graph.add(triple)
    return graph


@pytest.mark.parametrize("kinds", [[kind] * 6 for kind in _READS] + [list(_READS) * 2],
                         ids=[*_READS, "mixed"])
def test_threads_reading_a_fresh_report_at_once_each_see_all_of_it(eager_switching, kinds):
    import threading

    whole = set(_report())
    assert (None, RDF.type, SH.ValidationReport) in _graph_of(whole) and len(whole) > 2000
    for _ in range(3):
        graph = _report()
        barrier = threading.Barrier(len(kinds))
        seen: list[object] = [None] * len(kinds)

        def read(i, kind):
            barrier.wait()
            try:
                seen[i] = _READS[kind](graph, whole)
            except Exception as error:  # noqa: BLE001 (shown in the assertion)
                seen[i] = error

        threads = [threading.Thread(target=read, args=(i, kind)) for i, kind in enumerate(kinds)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        assert seen == [True] * len(kinds), list(zip(kinds, seen))


class _Stop(Exception):
    """A term rdflib refuses, as any error of the fill."""


@pytest.mark.parametrize("error", [KeyboardInterrupt, MemoryError, _Stop])
@pytest.mark.parametrize("where", ["terms", "indexes"])
@pytest.mark.parametrize("road", ["one graph", "dataset"])
def test_a_read_that_raised_leaves_the_next_read_the_whole_report(monkeypatch, error, where, road):
    from rdflib.plugins.stores.memory import Memory

    from davuziri import _report

    data = people(20).encode()
    if road == "dataset":
        data = rdflib.Dataset()
        for name in ("urn:g1", "urn:g2"):
            data.graph(rdflib.URIRef(name)).parse(data=people(10), format="turtle")

    def validate():
        return davuziri.validate(data, shacl_graph=PEOPLE_SHAPES.encode())[1]

    whole = set(validate())
    graph = validate()
    raised = []
    if where == "terms":
        made = _report.rdflib_triples

        def triples(raw):
            for i, triple in enumerate(made(raw)):
                if i == 7 and not raised:
                    raised.append(error)
                    raise error()
                yield triple

        monkeypatch.setattr(_report, "rdflib_triples", triples)
        first = lambda: len(graph)  # noqa: E731
    else:
        added, calls = Memory.add, []

        def add(self, *args, **kwargs):
            calls.append(args)
            if len(calls) == 8:
                raised.append(error)
                raise error()
            added(self, *args, **kwargs)

        monkeypatch.setattr(Memory, "add", add)
        first = lambda: set(graph.objects(None, SH.conforms))  # noqa: E731
    with pytest.raises(error):
        first()
    assert raised
    assert len(graph) == len(whole)
    assert set(graph) == whole
    assert set(graph.objects(None, SH.conforms)) == {rdflib.Literal(False)}
    assert len(set(graph.subjects(RDF.type, SH.ValidationReport))) == 1
    assert set(graph) == whole


@pytest.mark.parametrize("before", ["unread", "iterated", "counted", "pattern", "written"])
def test_the_report_graph_pickles_read_or_not(before):
    import pickle

    from rdflib.plugins.stores.memory import Memory

    whole = set(_report(20))
    graph = _report(20)
    if before == "iterated":
        list(graph)
    elif before == "counted":
        len(graph)
    elif before == "pattern":
        set(graph.objects(None, SH.conforms))
    elif before == "written":
        graph.add((EX.note, EX.says, rdflib.Literal("mine")))
        whole.add((EX.note, EX.says, rdflib.Literal("mine")))
    copy = pickle.loads(pickle.dumps(graph))
    assert set(copy) == whole
    assert len(copy) == len(whole)
    assert set(copy.subjects(SH.focusNode, None)) == {s for s, p, _ in whole if p == SH.focusNode}
    assert dict(copy.namespaces()) == dict(graph.namespaces())
    assert type(copy) is rdflib.Graph and type(copy.store) is Memory
    # The original still reads and changes as before.
    assert set(graph) == whole
    graph.remove((None, SH.focusNode, None))
    assert len(graph) == len(whole) - sum(1 for t in whole if t[1] == SH.focusNode)


_UPDATES = [
    "PREFIX sh: <http://www.w3.org/ns/shacl#> DELETE WHERE { ?r sh:focusNode ?f }",
    "DELETE WHERE { ?s ?p ?o }",
    "PREFIX sh: <http://www.w3.org/ns/shacl#> DELETE { ?r ?p ?o } WHERE { ?r a sh:ValidationResult ; ?p ?o }",
    "PREFIX sh: <http://www.w3.org/ns/shacl#> PREFIX ex: <http://example.org/> "
    "INSERT { ?r ex:seen true } WHERE { ?r a sh:ValidationResult }",
    "PREFIX sh: <http://www.w3.org/ns/shacl#> DELETE { ?r sh:resultSeverity ?s } "
    "INSERT { ?r sh:resultSeverity sh:Warning } WHERE { ?r sh:resultSeverity ?s }",
    "PREFIX sh: <http://www.w3.org/ns/shacl#> INSERT { ?f sh:focusNode ?r } WHERE { ?r sh:focusNode ?f }",
    "PREFIX ex: <http://example.org/> INSERT DATA { ex:a ex:b ex:c } ; DELETE DATA { ex:a ex:b ex:c }",
    "PREFIX ex: <http://example.org/> INSERT DATA { ex:a ex:b ex:c, ex:d }",
    "PREFIX sh: <http://www.w3.org/ns/shacl#> DELETE { ?r sh:focusNode ?f } WHERE { ?r sh:focusNode ?f "
    "FILTER NOT EXISTS { ?r sh:resultPath ?p } }",
    "CLEAR DEFAULT",
    "CLEAR ALL",
    "DROP ALL",
    "PREFIX ex: <http://example.org/> INSERT DATA { GRAPH ex:g { ex:a ex:b ex:c } }",
    "PREFIX ex: <http://example.org/> WITH ex:g DELETE { ?s ?p ?o } WHERE { ?s ?p ?o }",
]


@pytest.mark.parametrize("update", _UPDATES)
@pytest.mark.parametrize("read_first", [False, True])
def test_sparql_updates_act_on_the_report_as_on_a_plain_graph(update, read_first):
    plain = _graph_of(_report(20))
    graph = _report(20)
    if read_first:
        len(graph)
    try:
        plain.update(update)
    except Exception as error:  # noqa: BLE001 (the report must raise the same)
        with pytest.raises(type(error)):
            graph.update(update)
        return
    graph.update(update)
    assert len(graph) == len(plain)
    assert set(graph) == set(plain)


PREFIXED_SHAPES = """@prefix sh: <http://www.w3.org/ns/shacl#> .
@prefix ex: <http://example.org/> .
@prefix sx: <http://shapes.example/> .
sx:PersonShape a sh:NodeShape ; sh:targetClass ex:Person ; sh:property sx:NameShape .
sx:NameShape sh:path ex:name ; sh:minCount 1 .
"""
PREFIXED_DATA = """@prefix ex: <http://example.org/> .
@prefix d: <http://data.example/> .
d:ann a ex:Person .
d:bob a ex:Person ; ex:name "Bob" .
"""


@pytest.mark.parametrize("kind", ["paths", "bytes", "rdflib graphs", "data holds the shapes", "json-ld data"])
def test_the_report_graph_binds_the_prefixes_of_data_and_shapes(tmp_path, kind):
    (tmp_path / "data.ttl").write_text(PREFIXED_DATA)
    (tmp_path / "shapes.ttl").write_text(PREFIXED_SHAPES)
    if kind == "paths":
        report = davuziri.validate(str(tmp_path / "data.ttl"), shacl_graph=str(tmp_path / "shapes.ttl"))[1]
    elif kind == "bytes":
        report = davuziri.validate(PREFIXED_DATA.encode(), shacl_graph=PREFIXED_SHAPES.encode())[1]
    elif kind == "rdflib graphs":
        data = rdflib.Graph().parse(data=PREFIXED_DATA, format="turtle")
        shapes = rdflib.Graph().parse(data=PREFIXED_SHAPES, format="turtle")
        report = davuziri.validate(data, shacl_graph=shapes)[1]
    elif kind == "data holds the shapes":
        both = PREFIXED_SHAPES + PREFIXED_DATA.replace("@prefix ex: <http://example.org/> .\n", "")
        report = davuziri.validate(both.encode())[1]
    else:
        document = ('{"@context": {"d": "http://data.example/", "ex": "http://example.org/"}, "@graph": ['
                    '{"@id": "d:ann", "@type": "ex:Person"}, {"@id": "d:bob", "@type": "ex:Person", '
                    '"ex:name": "Bob"}]}')
        report = davuziri.validate(document.encode(), shacl_graph=PREFIXED_SHAPES.encode(),
                                   data_graph_format="json-ld")[1]
    bound = dict(report.namespaces())
    assert bound["d"] == rdflib.URIRef("http://data.example/")
    assert bound["sx"] == rdflib.URIRef("http://shapes.example/")
    assert bound["sh"] == rdflib.URIRef(str(SH))
    turtle = report.serialize(format="turtle")
    assert "sh:focusNode d:ann" in turtle and "sh:sourceShape sx:NameShape" in turtle
    assert "<http://data.example/ann>" not in turtle and "<http://shapes.example/NameShape>" not in turtle
    assert set(report.objects(None, SH.focusNode)) == {rdflib.URIRef("http://data.example/ann")}
    assert type(report) is rdflib.Graph


def test_the_command_line_writes_turtle_with_the_documents_prefixes(tmp_path):
    (tmp_path / "data.ttl").write_text(PREFIXED_DATA)
    (tmp_path / "shapes.ttl").write_text(PREFIXED_SHAPES)
    done = subprocess.run([sys.executable, "-m", "davuziri", str(tmp_path / "data.ttl"), "-s",
                           str(tmp_path / "shapes.ttl"), "-f", "turtle"],
                          env=dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path)), capture_output=True, text=True)
    assert done.returncode == 1, done.stderr
    assert "@prefix d: <http://data.example/> ." in done.stdout
    assert "sh:focusNode d:ann" in done.stdout
    assert "<http://data.example/ann>" not in done.stdout
