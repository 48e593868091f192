"""PreparedValidator: one shapes graph compiled once, many data graphs, from
several threads at once; and PropertyWitness."""

import inspect
import pathlib
import re
from concurrent.futures import ThreadPoolExecutor

import pytest

from davuziri import _vezuzo

FIXTURES = pathlib.Path(__file__).parent / "fixtures"
SHAPES = (FIXTURES / "people-shapes.ttl").read_bytes()
DATA = (FIXTURES / "people-data.ttl").read_bytes()


def summary(result):
    return [(v.focus_node, v.statement_id, v.severity, [(r.value, r.message, r.constraint_kind) for r in v.reasons])
            for v in result.violations]


def test_validator_matches_the_module_functions():
    validator = _vezuzo.PreparedValidator(shapes=SHAPES)
    assert validator.diagnostics == []
    assert repr(validator).startswith("PreparedValidator(statements=")
    a = validator.validate_algebra(DATA)
    assert summary(a) == summary(_vezuzo._validate_algebra(data=DATA, shapes=SHAPES))
    w = validator.validate_w3c(data=DATA, keep_inferred=True)
    direct = _vezuzo._validate_w3c(data=DATA, shapes=SHAPES, keep_inferred=True)
    # Blank nodes get fresh labels in every session.
    unlabelled = lambda text: re.sub(r"_:\S+", "_:b", text)  # noqa: E731
    assert (w.conforms, unlabelled(w.results_text), w._inferred_ntriples) == \
        (direct.conforms, unlabelled(direct.results_text), direct._inferred_ntriples)
    assert validator.validate_w3c(data=DATA, minimum_severity="violation", entry_shape_names=[
        "http://example.org/NameShape"]).conforms


def test_constructor_and_method_errors():
    with pytest.raises(ValueError, match="^shapes is required$"):
        _vezuzo.PreparedValidator()
    with pytest.raises(ValueError, match="^explicit shapes graph is empty"):
        _vezuzo.PreparedValidator(shapes=b"")
    with pytest.raises(ValueError, match="^parse error: "):
        _vezuzo.PreparedValidator(shapes=b"@prefix broken")
    with pytest.raises(TypeError):
        _vezuzo.PreparedValidator(shapes="not bytes")
    validator = _vezuzo.PreparedValidator(shapes=SHAPES)
    with pytest.raises(ValueError, match="^data is required$"):
        validator.validate_w3c()
    with pytest.raises(ValueError, match="^unknown graph_mode"):
        validator.validate_algebra(DATA, graph_mode="everything", minimum_severity="bad")
    with pytest.raises(ValueError, match="^invalid key_path: "):
        validator.witnesses(DATA, key_path="nope:name")
    with pytest.raises(TypeError):
        class Sub(_vezuzo.PreparedValidator):
            pass


def test_base_applies_to_every_data_graph():
    shapes = b"""@prefix sh: <http://www.w3.org/ns/shacl#> .
        <Shape> a sh:NodeShape ; sh:targetNode <thing> ; sh:property [ sh:path <p> ; sh:minCount 1 ] ."""
    validator = _vezuzo.PreparedValidator(shapes=shapes, base="http://example.org/")
    result = validator.validate_algebra(data=b"<other> <p> 1 .", data_format="turtle")
    assert [v.focus_node for v in result.violations] == ["<http://example.org/thing>"]


def test_signatures():
    assert inspect.signature(_vezuzo.PreparedValidator).parameters.keys() == {
        "shapes", "shapes_path", "shapes_format", "base", "keep_shapes_labels"}
    assert list(inspect.signature(_vezuzo.PreparedValidator.witnesses).parameters) == [
        "self", "data", "data_path", "data_format", "key_path", "graph_mode", "run_infer", "on_unsupported",
        "max_inference_passes", "max_inferred_triples", "inference_time_limit"]
    assert list(inspect.signature(_vezuzo.PreparedValidator.validate_w3c).parameters)[-5:] == [
        "keep_inferred", "max_inference_passes", "max_inferred_triples", "inference_time_limit", "max_results"]


def test_witnesses_for_conforming_foci():
    validator = _vezuzo.PreparedValidator(shapes=SHAPES)
    witnesses = validator.witnesses(DATA)
    # Only alice conforms to the person shape; bob and carol have results.
    assert {w.focus for w in witnesses} == {"<http://example.org/alice>"}
    by_key = {w.key: w for w in witnesses}
    name = by_key["<http://example.org/NameShape>"]
    assert name.values == ['"Alice"'] and name.values is not name.values
    assert name.shape == "<http://example.org/PersonShape>"
    assert repr(name) == 'PropertyWitness(focus="<http://example.org/alice>", ' \
                         'key="<http://example.org/NameShape>", values=1)'
    # A Warning alone is enough to give no witness.
    only_warning = DATA + b"ex:dave a ex:Person ; ex:age 3 .\n"
    assert {w.focus for w in validator.witnesses(only_warning)} == {"<http://example.org/alice>"}
    keyed = validator.witnesses(DATA, key_path="sh:path")
    assert {w.key for w in keyed} == {"<http://example.org/name>", "<http://example.org/age>"}


def test_one_validator_shared_by_eight_threads_gives_the_serial_results():
    validator = _vezuzo.PreparedValidator(shapes=SHAPES)
    inputs = [DATA.replace(b"ex:alice", b"ex:alice%d" % i).replace(b"ex:bob", b"ex:bob%d" % (i % 3))
              for i in range(24)]

    def run(data):
        a = validator.validate_algebra(data)
        w = validator.validate_w3c(data)
        return summary(a), w.results_text, w.report_turtle.count("sh:result ")

    serial = [run(d) for d in inputs]
    with ThreadPoolExecutor(max_workers=8) as pool:
        parallel = list(pool.map(run, inputs))
    assert parallel == serial
