"""davuziri.validate: every kind of input and format, pySHACL's defaults and
options, and the errors a Python user expects."""

import io
import os
import pathlib
import re

import pytest
import rdflib
from rdflib.compare import isomorphic
from rdflib.namespace import SH

import davuziri
from davuziri import _vezuzo

ROOT = pathlib.Path(__file__).resolve().parents[2]
DATA = ROOT / "examples" / "data.ttl"
SHAPES = ROOT / "examples" / "shapes.ttl"
RULES = ROOT / "examples" / "rules.ttl"
EX = rdflib.Namespace("http://example.org/library#")

PREFIXES = """@prefix sh: <http://www.w3.org/ns/shacl#> .
@prefix xsd: <http://www.w3.org/2001/XMLSchema#> .
@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .
@prefix ex: <http://example.org/library#> .
"""


def reference():
    """The module's own report for the examples, with the layer's defaults."""
    result = _vezuzo._validate_w3c(data_path=str(DATA), shapes_path=str(SHAPES), graph_mode="data",
                                   run_infer=False)
    return result, rdflib.Graph().parse(data=result.report_turtle, format="turtle")


def blocks(text):
    """A summary's header and its result blocks, blank-node labels (which
    count up across calls) blotted out."""
    text = re.sub(r"_:\w+", "_:b", text)
    head, _, body = text.partition("\n\n") if "Results (" not in text else text.partition("):\n")
    return head, sorted(b for b in re.split(r"(?:\A|\n\n)Constraint Violation in ", body.rstrip("\n")) if b)


def same_text(a, b):
    """Summaries are equal but for blank-node labels and, since the order
    follows those labels, the order of the results."""
    return blocks(a) == blocks(b)


def results_of(graph):
    return sorted((str(graph.value(r, SH.focusNode)), str(graph.value(r, SH.sourceConstraintComponent)))
                  for r in graph.objects(None, SH.result))


# -- inputs of every kind -------------------------------------------------------

def _graph(path):
    return rdflib.Graph().parse(path, format="turtle")


def _dataset(path):
    dataset = rdflib.Dataset()
    dataset.parse(path, format="turtle")
    return dataset


INPUT_KINDS = {
    "str path": lambda p: str(p),
    "pathlib.Path": lambda p: p,
    "bytes": lambda p: p.read_bytes(),
    "bytearray": lambda p: bytearray(p.read_bytes()),
    "BytesIO": lambda p: io.BytesIO(p.read_bytes()),
    "rdflib Graph": _graph,
    "rdflib Dataset": _dataset,
    "rdflib ConjunctiveGraph": lambda p: rdflib.ConjunctiveGraph().parse(p, format="turtle"),
    "RDF text": lambda p: p.read_text(),
}


@pytest.mark.parametrize("kind", INPUT_KINDS)
def test_each_kind_of_input_gives_the_modules_report(kind):
    expected, expected_graph = reference()
    make = INPUT_KINDS[kind]
    conforms, graph, text = davuziri.validate(make(DATA), shacl_graph=make(SHAPES))
    assert conforms is False
    assert isinstance(graph, rdflib.Graph)
    assert isomorphic(graph, expected_graph)
    assert same_text(text, expected.results_text)


def test_an_open_binary_file_is_read_and_its_name_gives_the_format(tmp_path):
    copy = tmp_path / "data.nt"
    copy.write_bytes(_graph(DATA).serialize(format="nt", encoding="utf-8"))
    with open(copy, "rb") as data, open(SHAPES, "rb") as shapes:
        conforms, graph, _ = davuziri.validate(data, shapes)
    assert not conforms
    assert isomorphic(graph, reference()[1])


def test_positional_order_and_result_shape_follow_pyshacl():
    result = davuziri.validate(str(DATA), str(SHAPES))
    assert isinstance(result, tuple) and len(result) == 3
    conforms, graph, text = result
    assert (conforms, type(text)) == (False, str)
    assert (None, SH.conforms, rdflib.Literal(False)) in graph


# -- formats by name and by extension -------------------------------------------

SERIALISED = {"turtle": "ttl", "nt": "nt", "xml": "rdf", "trig": "trig", "nquads": "nq", "n3": "n3",
              "json-ld": "jsonld"}
# Names callers use for each format, in any case.
FORMAT_NAMES = [("turtle", "TURTLE"), ("turtle", "ttl"), ("nt", "ntriples"), ("nt", "NT"), ("xml", "xml"),
                ("xml", "RDF"), ("xml", "rdfxml"), ("xml", "application/rdf+xml"), ("trig", "TriG"),
                ("nquads", "nquads"), ("nquads", "nq"), ("n3", "n3"), ("json-ld", "json-ld"),
                ("json-ld", "JSON-LD"), ("json-ld", "jsonld")]


def _serialised(fmt):
    if fmt in ("trig", "nquads"):
        return _dataset(DATA).serialize(format=fmt, encoding="utf-8")
    return _graph(DATA).serialize(format=fmt, encoding="utf-8")


@pytest.mark.parametrize("fmt,name", FORMAT_NAMES)
def test_formats_by_name_from_bytes_and_from_files_of_any_extension(tmp_path, fmt, name):
    expected = reference()[1]
    content = _serialised(fmt)
    odd = tmp_path / "data.graph"
    odd.write_bytes(content)
    for data in (content, odd, str(odd)):
        conforms, graph, _ = davuziri.validate(data, SHAPES, data_graph_format=name)
        assert not conforms
        assert isomorphic(graph, expected), (name, type(data))


@pytest.mark.parametrize("fmt", SERIALISED)
def test_formats_by_extension_and_by_guessing_bytes(tmp_path, fmt):
    expected = reference()[1]
    content = _serialised(fmt)
    named = tmp_path / f"data.{SERIALISED[fmt].upper() if fmt == 'nt' else SERIALISED[fmt]}"
    named.write_bytes(content)
    for data in (named, content):
        conforms, graph, _ = davuziri.validate(data, SHAPES)
        assert not conforms
        assert isomorphic(graph, expected), (fmt, type(data))


@pytest.mark.parametrize("fmt", SERIALISED)
def test_the_shapes_graph_in_every_format(tmp_path, fmt):
    shapes = _dataset(SHAPES) if fmt in ("trig", "nquads") else _graph(SHAPES)
    content = shapes.serialize(format=fmt, encoding="utf-8")
    path = tmp_path / f"shapes.{SERIALISED[fmt]}"
    path.write_bytes(content)
    for given in (path, content):
        conforms, graph, _ = davuziri.validate(DATA, given)
        assert results_of(graph) == results_of(reference()[1]), (fmt, type(given))


def test_an_unknown_format_name_is_refused_naming_the_option():
    with pytest.raises(ValueError, match="shacl_graph_format"):
        davuziri.validate(DATA, SHAPES, shacl_graph_format="yaml")
    with pytest.raises(TypeError, match="data_graph_format"):
        davuziri.validate(DATA, SHAPES, data_graph_format=3)
    with pytest.raises(ValueError, match="serialize_report_graph"):
        davuziri.validate(DATA, SHAPES, serialize_report_graph="yaml")


# -- pySHACL's defaults -----------------------------------------------------------

SHAPES_WITH_FACTS_AND_A_RULE = PREFIXES + """
ex:unknown a ex:Person .
ex:BookShape a sh:NodeShape ;
  sh:targetClass ex:Book ;
  sh:property [ sh:path ex:title ; sh:minCount 1 ] ;
  sh:property [ sh:path ex:author ; sh:class ex:Person ] ;
  sh:rule [ a sh:TripleRule ; sh:subject sh:this ; sh:predicate ex:title ; sh:object "Untitled" ] .
"""


def test_defaults_validate_only_the_data_graph_and_run_no_rules():
    data = DATA.read_bytes()
    shapes = SHAPES_WITH_FACTS_AND_A_RULE.encode()
    conforms, graph, _ = davuziri.validate(data, shapes)
    assert not conforms
    assert results_of(graph) == [
        (str(EX.notes), str(SH.ClassConstraintComponent)),
        (str(EX.notes), str(SH.MinCountConstraintComponent)),
    ]
    # Rules only when asked; the shapes graph's facts only in union mode.
    conforms, graph, _ = davuziri.validate(data, shapes, advanced=True)
    assert results_of(graph) == [(str(EX.notes), str(SH.ClassConstraintComponent))]
    conforms, graph, _ = davuziri.validate(data, shapes, advanced=True, graph_mode="union")
    assert conforms and results_of(graph) == []


def test_without_a_shapes_graph_the_data_holds_its_shapes():
    both = DATA.read_bytes() + b"\n" + SHAPES.read_bytes()
    conforms, graph, _ = davuziri.validate(both)
    assert results_of(graph) == results_of(reference()[1])
    same = _graph(DATA) + _graph(SHAPES)
    assert results_of(davuziri.validate(same, same)[1]) == results_of(reference()[1])


def test_rules_file_of_the_examples_derives_authors_only_when_asked():
    assert davuziri.validate(DATA, RULES)[0] is True
    conforms, graph, text = davuziri.validate(DATA, RULES, advanced=True)
    assert not conforms
    assert results_of(graph) == [(str(EX.unknown), str(SH.ClassConstraintComponent))]
    assert "An author must be a person" in text


def test_inplace_with_rules_writes_derived_triples_into_the_callers_graph():
    data = _graph(DATA)
    before = len(data)
    davuziri.validate(data, RULES, advanced=True)
    assert len(data) == before
    davuziri.validate(data, RULES, advanced=True, inplace=True)
    assert (EX.herbert, rdflib.RDF.type, EX.Author) in data
    assert (EX.unknown, rdflib.RDF.type, EX.Author) in data
    assert len(data) == before + 2


def test_inplace_refuses_to_guess_which_blank_node_a_derived_triple_is_about():
    data = rdflib.Graph().parse(data=PREFIXES + "[] a ex:Book ; ex:author [ a ex:Person ] .", format="turtle")
    before = set(data)
    with pytest.raises(ValueError, match="inplace"):
        davuziri.validate(data, RULES, advanced=True, inplace=True)
    assert set(data) == before
    # Blank nodes elsewhere do not stop derived triples about IRIs.
    data = _graph(DATA)
    data.add((rdflib.BNode(), EX.note, rdflib.Literal("loose")))
    davuziri.validate(data, RULES, advanced=True, inplace=True)
    assert (EX.unknown, rdflib.RDF.type, EX.Author) in data


# -- pySHACL's options ------------------------------------------------------------

SEVERITIES = PREFIXES + """
ex:S a sh:NodeShape ; sh:targetNode ex:a ;
  sh:property [ sh:path ex:p ; sh:minCount 1 ; sh:severity sh:{severity} ] .
"""


@pytest.mark.parametrize("severity,options,conforms", [
    ("Info", {}, False),
    ("Info", {"allow_infos": True}, True),
    ("Info", {"allow_warnings": True}, True),
    ("Warning", {"allow_infos": True}, False),
    ("Warning", {"allow_warnings": True}, True),
    ("Violation", {"allow_warnings": True, "allow_infos": True}, False),
])
def test_allow_infos_and_warnings_decide_conformance_and_keep_the_results(severity, options, conforms):
    data = PREFIXES.encode() + b"ex:a ex:q 1 ."
    result, graph, text = davuziri.validate(data, SEVERITIES.replace("{severity}", severity).encode(), **options)
    assert result is conforms
    assert (None, SH.conforms, rdflib.Literal(conforms)) in graph
    assert len(list(graph.objects(None, SH.result))) == 1
    assert text.startswith(f"Validation Report\nConforms: {conforms}\nResults (1):\n")


def test_abort_on_first_keeps_the_first_result_in_graph_and_text_alike():
    full_text = davuziri.validate(DATA, SHAPES)[2]
    conforms, graph, text = davuziri.validate(DATA, SHAPES, abort_on_first=True)
    assert not conforms
    assert text.startswith("Validation Report\nConforms: False\nResults (1):\n")
    first = full_text.split("Results (4):\n")[1].split("\n\n")[0]
    assert blocks(text)[1] == [re.sub(r"_:\w+", "_:b", first)[len("Constraint Violation in "):]]
    # The graph keeps the very result the text shows, blank-node labels included.
    (result,) = graph.objects(None, SH.result)
    fields = dict(line[2:].split(": ", 1) for line in text.split("\n") if line.startswith("  "))
    assert graph.value(result, SH.focusNode).n3() == fields["Focus Node"]
    shape = graph.value(result, SH.sourceShape)
    assert fields["Source Shape"].startswith(f"[ sh:path {graph.value(shape, SH.path).n3()} ; ")
    assert graph.value(result, SH.resultPath).n3() == fields["Result Path"]
    report = graph.value(None, SH.result, result)
    assert set(graph.subjects()) == {report, result, shape}


def test_use_shapes_limits_validation_to_the_named_shapes():
    shapes = SHAPES.read_bytes() + (PREFIXES + "ex:PersonShape a sh:NodeShape ; sh:targetClass ex:Person ;"
                                    " sh:property [ sh:path ex:name ; sh:minCount 1 ] .").encode()
    everything = results_of(davuziri.validate(DATA, shapes)[1])
    assert (str(EX.herbert), str(SH.MinCountConstraintComponent)) in everything
    for use in (str(EX.PersonShape), [EX.PersonShape]):
        assert results_of(davuziri.validate(DATA, shapes, use_shapes=use)[1]) == [
            (str(EX.herbert), str(SH.MinCountConstraintComponent))]


def test_ont_graph_adds_its_class_and_property_axioms_to_the_data():
    # An individual of the ontology stays out, as pySHACL leaves it out.
    individual = (PREFIXES + "ex:unknown a ex:Person .").encode()
    _, graph, _ = davuziri.validate(DATA, SHAPES, individual, ont_graph_format="turtle")
    assert (str(EX.notes), str(SH.ClassConstraintComponent)) in results_of(graph)
    assert results_of(graph) == results_of(davuziri.validate(DATA, SHAPES)[1])
    # A class axiom comes in: every person is a book, and a book is checked.
    axiom = (PREFIXES + "ex:Person <http://www.w3.org/2000/01/rdf-schema#subClassOf> ex:Book .").encode()
    _, graph, _ = davuziri.validate(DATA, SHAPES, axiom, ont_graph_format="turtle")
    assert str(EX.herbert) in {focus for focus, _ in results_of(graph)}


@pytest.mark.parametrize("fmt,reader", [(True, "turtle"), ("turtle", "turtle"), ("xml", "xml"),
                                        ("json-ld", "json-ld"), ("nt", "nt")])
def test_serialize_report_graph_returns_the_report_as_bytes(fmt, reader):
    conforms, report, _ = davuziri.validate(DATA, SHAPES, serialize_report_graph=fmt)
    assert isinstance(report, bytes)
    assert isomorphic(rdflib.Graph().parse(data=report, format=reader), reference()[1])


# Values XML 1.0 cannot carry (a C0 control, U+FFFE, U+FFFF), in a literal or
# an IRI, that the report repeats.
UNWRITABLE_IN_XML = [
    ('ex:a ex:code "x\\u0001y" .', 'the literal "x\\u0001y" holds U+0001'),
    ('ex:a ex:code "tab\\tand\\u000Bvt" .', 'the literal "tab\\u0009and\\u000Bvt" holds U+000B'),
    ('ex:a ex:code "\\u001F" .', 'the literal "\\u001F" holds U+001F'),
    ('ex:a ex:code "end\\uFFFE" .', 'the literal "end\\uFFFE" holds U+FFFE'),
    ("ex:a ex:code <http://example.org/\\uFFFF> .", "the IRI <http://example.org/\\uFFFF> holds U+FFFF"),
]
SHORT_CODES = (PREFIXES + "ex:CodeShape a sh:NodeShape ; sh:targetSubjectsOf ex:code ; "
               "sh:property [ sh:path ex:code ; sh:maxLength 0 ] .\n").encode()


@pytest.mark.parametrize("fmt", ["xml", "pretty-xml", "application/rdf+xml", "trix"])
@pytest.mark.parametrize("triple,named", UNWRITABLE_IN_XML)
def test_a_report_xml_cannot_carry_is_refused_naming_the_value(fmt, triple, named):
    data = (PREFIXES + triple + "\n").encode()
    with pytest.raises(ValueError) as raised:
        davuziri.validate(data, SHORT_CODES, serialize_report_graph=fmt)
    assert str(raised.value).startswith(f"cannot write the report as {fmt}: {named}, which XML 1.0 cannot carry")
    # Formats that escape it write it.
    report = davuziri.validate(data, SHORT_CODES, serialize_report_graph="nt")[1]
    assert isomorphic(rdflib.Graph().parse(data=report, format="nt"), davuziri.validate(data, SHORT_CODES)[1])


@pytest.mark.parametrize("option,value", [
    ("inference", "rdfs"), ("inference", "owlrl"), ("inference", "both"), ("max_validation_depth", 15),
    ("sparql_mode", True), ("focus_nodes", [EX.notes]), ("js", True), ("meta_shacl", True),
    ("do_owl_imports", True), ("check_dash_result", True), ("check_sht_result", True),
])
def test_options_this_engine_cannot_honour_are_refused_by_name(option, value):
    with pytest.raises(ValueError, match=option):
        davuziri.validate(DATA, SHAPES, **{option: value})


@pytest.mark.parametrize("options", [
    {"inference": None}, {"inference": "none"}, {"inference": "None"}, {"max_validation_depth": None},
    {"focus_nodes": []}, {"iterate_rules": True, "advanced": True}, {"debug": True}, {"inplace": True},
])
def test_options_at_their_off_value_are_accepted(options):
    assert davuziri.validate(DATA, SHAPES, **options)[0] is False


UNSUPPORTED = PREFIXES + "ex:S a sh:NodeShape ; sh:targetNode ex:a ; sh:rule [ a sh:JSRule ] ."
# A target the engine cannot evaluate: validating without it would check nothing.
SPARQL_TARGET_TYPE = PREFIXES + """
ex:PersonTarget a sh:SPARQLTargetType ; sh:select "SELECT ?this WHERE { ?this a ex:Person }" .
ex:S a sh:NodeShape ; sh:target [ a ex:PersonTarget ] ; sh:property [ sh:path ex:name ; sh:minCount 1 ] .
"""


@pytest.mark.parametrize("shapes,options,feature", [
    (UNSUPPORTED, {"advanced": True}, "sh:rule"),
    (SPARQL_TARGET_TYPE, {}, "sh:SPARQLTargetType"),
])
def test_shapes_features_the_engine_skips_are_refused_unless_ignored(caplog, shapes, options, feature):
    data = PREFIXES.encode() + b"ex:a a ex:Person ."
    with pytest.raises(ValueError, match=f"unsupported shapes features: .*{feature}"):
        davuziri.validate(data, shapes.encode(), **options)
    with caplog.at_level("WARNING", logger="davuziri"):
        assert davuziri.validate(data, shapes.encode(), on_unsupported="ignore", **options)[0] is True
    assert any("unsupported" in record.getMessage() and feature in record.getMessage()
               for record in caplog.records)


def test_a_sparql_target_type_is_named_with_its_type_when_refused(caplog):
    shapes = PREFIXES + """
ex:ByName a sh:SPARQLTargetType ;
  sh:parameter [ sh:path ex:name ] ;
  sh:select "SELECT ?this WHERE { ?this ex:name $name }" .
ex:S a sh:NodeShape ; sh:target [ a ex:ByName ; ex:name "a" ] ; sh:property [ sh:path ex:p ; sh:minCount 1 ] .
"""
    data = PREFIXES.encode() + b'ex:a ex:name "a" .'
    with pytest.raises(ValueError) as caught:
        davuziri.validate(data, shacl_graph=shapes.encode())
    assert "sh:SPARQLTargetType" in str(caught.value)
    assert "<http://example.org/library#ByName>" in str(caught.value)
    with caplog.at_level("WARNING", logger="davuziri"):
        conforms, _, _ = davuziri.validate(data, shacl_graph=shapes.encode(), on_unsupported="ignore")
    assert conforms is True
    assert any("sh:SPARQLTargetType" in r.getMessage() and "library#ByName" in r.getMessage()
               for r in caplog.records if r.name == "davuziri")


@pytest.mark.parametrize("options,needle", [
    ({"iterate_rules": False}, "iterate_rules=False"),
    ({"iterate_rules": False, "advanced": True}, "iterate_rules=False"),
    ({"on_unsupported": "warn"}, "on_unsupported='warn'"),
])
def test_options_that_would_be_ignored_are_refused_by_name(options, needle):
    with pytest.raises(ValueError) as caught:
        davuziri.validate(DATA, SHAPES, **options)
    assert needle in str(caught.value)


def test_debug_logs_for_the_call_only_and_leaves_the_root_logger_alone(capsys):
    import logging

    root, ours = logging.getLogger(), logging.getLogger("davuziri")
    before = (list(root.handlers), root.level, list(ours.handlers), ours.level, ours.propagate)
    assert davuziri.validate(DATA, SHAPES, debug=True)[0] is False
    assert "validated data graph" in capsys.readouterr().err
    assert (list(root.handlers), root.level, list(ours.handlers), ours.level, ours.propagate) == before
    davuziri.validate(DATA, SHAPES)
    assert capsys.readouterr().err == ""


def test_debug_calls_overlapping_in_threads_print_their_own_records_and_leave_logging_as_it_was(
        tmp_path, monkeypatch, capsys):
    """Four calls, debug on and off in turn, enter and leave in the same order
    (A in, B in, A out, B out), all inside at once; each warns."""
    import logging
    import threading

    from davuziri import _api

    ours, root = logging.getLogger("davuziri"), logging.getLogger()
    heard = []

    class Application(logging.Handler):
        def emit(self, record):
            heard.append(record)

    def state():
        return ours.level, ours.propagate, list(ours.handlers), list(ours.filters), ours.disabled

    shapes = SPARQL_TARGET_TYPE.encode()
    paths = []
    for i in range(4):
        paths.append(tmp_path / f"data{i}.ttl")
        paths[i].write_text(PREFIXES + "ex:a a ex:Person .")
    debug = [True, False, True, False]
    entered = [threading.Event() for _ in debug]
    left = [threading.Event() for _ in debug]
    inside = threading.Barrier(len(debug), timeout=60)
    run, errors = _api._run, []

    def meeting(options):
        i = paths.index(options["data_graph"])
        entered[i].set()
        outcome = run(options)
        inside.wait()
        if i:
            assert left[i - 1].wait(60)
        return outcome

    def call(i):
        try:
            if i:
                assert entered[i - 1].wait(60)
            _api.validate(paths[i], shapes, on_unsupported="ignore", debug=debug[i])
        except BaseException as error:  # noqa: B036 - the main thread reports it
            errors.append(error)
            inside.abort()
        finally:
            left[i].set()

    monkeypatch.setattr(_api, "_run", meeting)
    application = Application()
    root.addHandler(application)
    try:
        before = state()
        threads = [threading.Thread(target=call, args=(i,)) for i in range(len(debug))]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        assert errors == []
        assert state() == before
        printed = [line for line in capsys.readouterr().err.splitlines() if "validated data graph" in line]
        assert sorted(line.split()[5] for line in printed) == [str(paths[0]), str(paths[2])]
        warned = [r for r in heard if r.name == "davuziri"]
        assert [r.levelno for r in warned] == [logging.WARNING] * 4
        assert all("sh:SPARQLTargetType" in r.getMessage() for r in warned)

        monkeypatch.setattr(_api, "_run", run)
        _api.validate(paths[0], shapes, on_unsupported="ignore")
        assert len([r for r in heard if r.name == "davuziri"]) == 5
        assert capsys.readouterr().err == ""
    finally:
        root.removeHandler(application)


TYPED_CALLS = """
import rdflib
import davuziri.__main__  # the package's own code is checked with the calls
from davuziri._api import validate

graph: rdflib.Graph = validate("d.ttl")[1]
graph.query("ASK {}")
graph = validate("d.ttl", serialize_report_graph=False)[1]
data: bytes = validate("d.ttl", serialize_report_graph="turtle")[1]
data = validate("d.ttl", serialize_report_graph=True)[1]
flag: bool = bool(len(data))
either: rdflib.Graph | bytes = validate("d.ttl", serialize_report_graph=flag)[1]
"""
MISTYPED_CALLS = """
import rdflib
import davuziri.__main__  # the package's own code is checked with the calls
from davuziri._api import validate

data: bytes = validate("d.ttl")[1]
graph: rdflib.Graph = validate("d.ttl", serialize_report_graph="turtle")[1]
"""


def test_the_report_graphs_type_follows_serialize_report_graph(tmp_path, monkeypatch):
    api = pytest.importorskip("mypy.api")
    monkeypatch.setenv("MYPYPATH", str(pathlib.Path(davuziri.__file__).resolve().parents[1]))

    def check(text):
        snippet = tmp_path / "typed.py"
        snippet.write_text(text)
        out, err, status = api.run(["--strict", "--no-incremental", "--cache-dir", str(tmp_path / "cache"),
                                    str(snippet)])
        return status, out + err

    status, out = check(TYPED_CALLS)
    assert status == 0, out
    status, out = check(MISTYPED_CALLS)
    assert status == 1 and out.count("Incompatible types in assignment") == 2, out


# -- datasets ----------------------------------------------------------------------

def test_a_dataset_is_validated_graph_by_graph_and_the_reports_merged():
    trig = PREFIXES + """
    ex:g1 { ex:notes a ex:Book ; ex:title "Notes" ; ex:isbn "1234567890123" ; ex:author ex:herbert . }
    ex:g2 { ex:herbert a ex:Person .
            ex:dune a ex:Book ; ex:isbn "1" ; ex:title "Dune" ; ex:author ex:herbert . }
    """
    for data in (trig.encode(), rdflib.Dataset().parse(data=trig, format="trig")):
        conforms, graph, text = davuziri.validate(data, SHAPES)
        assert not conforms
        # ex:herbert is a person only in the other graph, as pySHACL sees it.
        assert results_of(graph) == [(str(EX.dune), str(SH.PatternConstraintComponent)),
                                     (str(EX.notes), str(SH.ClassConstraintComponent))]
        assert len(list(graph.subjects(rdflib.RDF.type, SH.ValidationReport))) == 1
        assert text.startswith("Validation Report\nConforms: False\nResults (2):\n")
        assert text.count("Constraint Violation in ") == 2


def test_a_dataset_shapes_graph_is_merged():
    dataset = rdflib.Dataset()
    dataset.graph(rdflib.URIRef("urn:shapes")).parse(SHAPES, format="turtle")
    assert results_of(davuziri.validate(DATA, dataset)[1]) == results_of(reference()[1])


# -- errors ---------------------------------------------------------------------------

@pytest.mark.parametrize("which", ["data", "shapes"])
def test_paths_raise_the_os_errors_python_users_expect(tmp_path, which):
    def call(path):
        if which == "data":
            return davuziri.validate(path, SHAPES)
        return davuziri.validate(DATA, path)

    with pytest.raises(FileNotFoundError) as missing:
        call(tmp_path / "nope.ttl")
    assert missing.value.filename == str(tmp_path / "nope.ttl")
    assert which in str(missing.value)
    with pytest.raises(IsADirectoryError):
        call(str(tmp_path))
    if os.geteuid() != 0:
        locked = tmp_path / "locked.ttl"
        locked.write_text("")
        locked.chmod(0)
        with pytest.raises(PermissionError):
            call(locked)


def test_a_fifo_is_refused_without_waiting_for_a_writer(tmp_path):
    fifo = tmp_path / "pipe.ttl"
    os.mkfifo(fifo)
    with pytest.raises(ValueError, match="not a regular file"):
        davuziri.validate(fifo, SHAPES)


BROKEN_TURTLE = PREFIXES + "ex:a ex:b ex:c .\nex:d ex:e \"open .\n"


@pytest.mark.parametrize("which", ["data", "shapes"])
@pytest.mark.parametrize("as_path", [True, False])
def test_parse_errors_name_the_input_its_path_line_and_column(tmp_path, which, as_path):
    broken = tmp_path / "broken.ttl"
    broken.write_text(BROKEN_TURTLE)
    given = broken if as_path else broken.read_bytes()
    with pytest.raises(davuziri.ParseError) as caught:
        if which == "data":
            davuziri.validate(given, SHAPES)
        else:
            davuziri.validate(DATA, given)
    error = caught.value
    assert isinstance(error, ValueError)
    assert error.input == which
    assert error.path == (str(broken) if as_path else None)
    assert error.line == 6 and error.column is not None
    assert f"{which} graph" in str(error) and "line 6" in str(error)
    if as_path:
        assert str(broken) in str(error)


def test_when_both_inputs_are_broken_the_data_is_named():
    with pytest.raises(davuziri.ParseError) as caught:
        davuziri.validate(BROKEN_TURTLE.encode(), BROKEN_TURTLE.encode(), data_graph_format="turtle",
                          shacl_graph_format="turtle")
    assert caught.value.input == "data"


@pytest.mark.parametrize("fmt,content,line", [
    ("json-ld", b'{\n  "@id": "urn:a",\n  "urn:p": [1, \n}', 4),
    ("xml", b'<?xml version="1.0"?>\n<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">\n'
            b'<rdf:Description rdf:about="urn:a">\n</rdf:RDF>\n', 4),
    ("trig", b"<urn:g> {\n<urn:a> <urn:b> .\n}", 2),
])
def test_parse_errors_of_formats_read_through_rdflib_carry_their_position(tmp_path, fmt, content, line):
    path = tmp_path / "broken.data"
    path.write_bytes(content)
    with pytest.raises(davuziri.ParseError) as caught:
        davuziri.validate(path, SHAPES, data_graph_format=fmt)
    assert caught.value.input == "data" and caught.value.path == str(path)
    assert caught.value.line == line
    assert str(path) in str(caught.value) and f"line {line}" in str(caught.value)


def test_garbage_under_guessing_reports_the_modules_error():
    with pytest.raises(davuziri.ParseError, match="data graph") as caught:
        davuziri.validate(b"this is not RDF at all", SHAPES)
    assert caught.value.input == "data"


def test_network_locations_are_refused_and_file_iris_read():
    with pytest.raises(ValueError, match="network"):
        davuziri.validate("https://example.org/data.ttl", SHAPES)
    assert davuziri.validate(DATA.as_uri(), SHAPES.as_uri())[0] is False


def test_an_empty_shapes_graph_is_refused():
    with pytest.raises(ValueError, match="empty"):
        davuziri.validate(DATA, b"", shacl_graph_format="turtle")


# -- the package's surface -------------------------------------------------------------

def test_the_package_exports_the_modules_classes_under_public_names():
    assert set(davuziri.__all__) <= set(dir(davuziri))
    for name in davuziri.__all__:
        value = getattr(davuziri, name)
        if hasattr(_vezuzo, name):
            assert value is getattr(_vezuzo, name)
    public = {n for n in dir(_vezuzo) if not n.startswith("_") and n != "ThreadBound"}
    assert public <= set(davuziri.__all__)
    assert "davuziri.validate(" in davuziri.__doc__
    assert davuziri.validate.__doc__ and davuziri.ParseError.__doc__
