"""Graph inputs and option texts, through the probe's `load` and `options`,
which resolve and load the way the validation calls do."""

import os

import pytest

import _vezuzo_probe as probe

TURTLE = b"@prefix ex: <http://e/> . ex:s ex:p ex:o , <rel> ."
NT = b"<http://e/s> <http://e/p> <http://e/o> .\n"


def value_error(**kwargs):
    with pytest.raises(ValueError) as excinfo:
        probe.load(**kwargs)
    assert type(excinfo.value) is ValueError
    return str(excinfo.value)


@pytest.mark.parametrize("kwargs,text", [
    ({"data": NT, "data_path": "x.nt", "data_format": "bogus"}, "data must provide bytes or a path, not both"),
    ({}, "data is required"),
    ({"data": NT, "data_format": "Turtle"}, "unknown RDF format \"Turtle\"; expected 'auto', 'turtle', or 'nt'"),
    ({"data": NT, "data_format": "ttl"}, "unknown RDF format \"ttl\"; expected 'auto', 'turtle', or 'nt'"),
    ({"data": NT, "data_format": "x\"\t\u0301"},
     "unknown RDF format \"x\\\"\\t\\u{301}\"; expected 'auto', 'turtle', or 'nt'"),
    ({"data": NT, "shapes": NT, "shapes_path": "s.ttl"}, "shapes must provide bytes or a path, not both"),
])
def test_resolution_errors_in_order(kwargs, text):
    assert value_error(**kwargs) == text


def test_formats():
    for fmt in ["", "auto", "nt", "ntriples", "turtle"]:
        assert probe.load(data=NT, data_format=fmt)[0][0] == 1
    # The shapes input is resolved only when given, so its bad format is ignored.
    assert probe.load(data=NT, shapes_format="bogus") == ((1, 0), None)
    assert probe.load(data=NT, shapes=TURTLE, base="http://b/") == ((1, 0), 2)


def test_bytes_and_bytearray_inputs():
    assert probe.load(data=TURTLE, base="http://b/") == ((2, 1), None)
    assert probe.load(data=bytearray(TURTLE), data_format="turtle", base="http://b/") == ((2, 1), None)

    class MyBytes(bytes):
        pass
    assert probe.load(data=MyBytes(NT)) == ((1, 0), None)
    with pytest.raises(TypeError) as excinfo:
        probe.load(data="<http://e/s> <http://e/p> <http://e/o> .")
    assert str(excinfo.value) == "argument 'data': 'str' object is not an instance of 'bytes'"
    assert excinfo.value.__notes__ == ["while processing 'data'"]
    with pytest.raises(TypeError) as excinfo:
        probe.load(data=NT, data_path=b"x.nt")
    assert str(excinfo.value) == "argument 'data_path': 'bytes' object is not an instance of 'str'"
    assert excinfo.value.__notes__ == ["while processing 'data_path'"]


def test_a_bytearray_changed_after_extraction_does_not_change_the_load():
    data = bytearray(NT)

    class Limit:
        # Converted after `data`: changes the bytearray once its content is taken.
        def __index__(self):
            data[:] = b"not rdf at all"
            return 1 << 40

    assert probe.load(data=data, data_format="nt", max_file_bytes=Limit()) == ((1, 0), None)
    assert data == b"not rdf at all"


def test_base_rules():
    # N-Triples bytes get no base at all, so even an invalid one passes.
    assert probe.load(data=NT, data_format="nt", base="not absolute")[0][0] == 1
    text = value_error(data=TURTLE, data_format="turtle", base="not absolute")
    assert text.startswith("parse error: invalid base IRI: ")


def test_an_explicit_empty_shapes_graph_is_refused():
    text = ("explicit shapes graph is empty; omit the shapes argument or pass None to use shapes "
            "embedded in the data graph")
    assert value_error(data=NT, shapes=b"") == text
    assert value_error(data=NT, shapes=b"# only a comment\n", shapes_format="turtle") == text
    assert probe.load(data=NT, shapes=None) == ((1, 0), None)


def test_paths(tmp_path):
    ttl = tmp_path / "g.ttl"
    ttl.write_bytes(TURTLE)
    nt = tmp_path / "g.nt"
    nt.write_bytes(NT)
    assert probe.load(data_path=str(ttl)) == ((2, 1), None)  # <rel> resolves against the file
    assert probe.load(data_path=str(ttl), data_format="turtle", base="http://b/") == ((2, 1), None)
    assert probe.load(data_path=str(nt), data_format="nt") == ((1, 0), None)
    assert probe.load(data=NT, shapes_path=str(ttl)) == ((1, 0), 2)


def test_missing_file(tmp_path):
    missing = str(tmp_path / "none.ttl")
    assert value_error(data_path=missing) == f"failed to open {missing}: No such file or directory"
    assert value_error(data_path=missing, data_format="turtle") == (
        f"parse error: failed to open {missing}: No such file or directory")


def test_data_error_is_reported_before_shapes_error(tmp_path):
    missing = str(tmp_path / "none.ttl")
    assert value_error(data=b"<a> <b", data_format="nt", shapes_path=missing).startswith(
        "parse error: N-Triples syntax error")


@pytest.mark.parametrize("fmt", ["auto", "turtle", "nt"])
def test_files_that_would_never_end_are_refused(tmp_path, fmt):
    fifo = tmp_path / "fifo"
    os.mkfifo(fifo)
    prefix = "" if fmt == "auto" else "parse error: "
    refused = "not a regular file (FIFOs, devices and sockets are refused)"
    assert value_error(data_path=str(fifo), data_format=fmt) == f"{prefix}failed to open {fifo}: {refused}"
    assert value_error(data_path="/dev/zero", data_format=fmt) == f"{prefix}failed to open /dev/zero: {refused}"
    assert value_error(data_path=str(tmp_path), data_format=fmt) == (
        f"{prefix}failed to open {tmp_path}: Is a directory")


def test_file_size_limit(tmp_path):
    path = tmp_path / "g.nt"
    path.write_bytes(NT * 3)
    size = len(NT) * 3
    assert value_error(data_path=str(path), max_file_bytes=10) == (
        f"failed to open {path}: file size {size} bytes exceeds max_file_bytes = 10")
    assert probe.load(data_path=str(path), max_file_bytes=size) == ((1, 0), None)


def test_paths_that_are_not_utf8(tmp_path):
    raw = os.fsencode(str(tmp_path)) + b"/g\xff.ttl"
    with open(raw, "wb") as f:
        f.write(TURTLE)
    name = os.fsdecode(raw)
    # No file name for syntax choice, so sniffing decides; the base is the file IRI.
    assert probe.load(data_path=name) == ((2, 1), None)
    missing = os.fsdecode(os.fsencode(str(tmp_path)) + b"/m\xff.ttl")
    assert value_error(data_path=missing) == f"failed to open {tmp_path}/m\ufffd.ttl: No such file or directory"
    with pytest.raises(ValueError, match="embedded null byte"):
        probe.load(data_path="a\0b")


MALFORMED = [b"@prefix : <http://e/> . :s :p", b"<http://e/s> <http://e/p> \"x", b"<rdf:RDF xmlns:rdf=",
             b"\xff\xfe\x00", b"{ { {", b"[" * 5000, b"(" * 5000, b'"""', b"@base <::> .", b"\x00" * 100]


@pytest.mark.parametrize("doc", MALFORMED)
@pytest.mark.parametrize("fmt", ["auto", "turtle", "nt"])
def test_malformed_documents_are_value_errors(doc, fmt):
    with pytest.raises(ValueError, match="^parse error: "):
        probe.load(data=doc, data_format=fmt)


@pytest.mark.parametrize("kwargs,text", [
    ({"graph_mode": "Data"}, "unknown graph_mode \"Data\"; expected 'data', 'union', or 'union-all'"),
    ({"minimum_severity": "fatal"}, "unknown minimum_severity \"fatal\"; expected 'info', 'warning', or 'violation'"),
    ({"on_unsupported": "Skip"}, "unknown on_unsupported \"Skip\"; expected 'ignore' or 'error'"),
    ({"on_unsupported": "\u0130gnore"}, "unknown on_unsupported \"\u0130gnore\"; expected 'ignore' or 'error'"),
])
def test_option_errors(kwargs, text):
    with pytest.raises(ValueError) as excinfo:
        probe.options(**kwargs)
    assert str(excinfo.value) == text


@pytest.mark.parametrize("kwargs,parsed", [
    ({"graph_mode": "data"}, (0, 0, "Info")),
    ({"graph_mode": "union-all"}, (2, 0, "Info")),
    ({"on_unsupported": "Lenient"}, (1, 0, "Info")),
    ({"on_unsupported": "STRICT"}, (1, 1, "Info")),
    ({"on_unsupported": "error"}, (1, 1, "Info")),
    ({"minimum_severity": "Warning"}, (1, 0, "Warning")),
    ({"minimum_severity": "VIOLATION"}, (1, 0, "Violation")),
])
def test_option_values(kwargs, parsed):
    mode, _, _, policy, severity, _ = probe.options(**kwargs)
    assert (mode, policy, severity) == parsed


def test_loads_run_in_parallel_threads():
    from concurrent.futures import ThreadPoolExecutor
    docs = [b"".join(b"<http://e/s%d> <http://e/p> \"%d\" .\n" % (i, j) for i in range(2000)) for j in range(8)]
    with ThreadPoolExecutor(8) as pool:
        results = list(pool.map(lambda d: probe.load(data=d, data_format="nt"), docs * 4))
    assert results == [((2000, 0), None)] * 32
