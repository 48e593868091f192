"""The command line, run as `python -m davuziri` in a subprocess: exit
status, each output format, -o, and errors that name the file, line and column."""

import io
import json
import os
import pathlib
import re
import resource
import signal
import stat
import subprocess
import sys
import urllib.parse

import pytest
import rdflib
from rdflib.compare import isomorphic

import davuziri
from davuziri import __main__ as cli
from test_validate_api import PREFIXES, SHORT_CODES, SPARQL_TARGET_TYPE, UNWRITABLE_IN_XML, same_text

ROOT = pathlib.Path(__file__).resolve().parents[2]
DATA = ROOT / "examples" / "data.ttl"
SHAPES = ROOT / "examples" / "shapes.ttl"
RULES = ROOT / "examples" / "rules.ttl"
EX = "http://example.org/library#"
SH = "http://www.w3.org/ns/shacl#"


def environment():
    return dict(os.environ, PYTHONPATH=str(pathlib.Path(davuziri.__file__).resolve().parents[1]))


def run(*args, stdin=None, stdin_file=None, **options):
    """The command line with `args`; standard input gets the bytes `stdin`, or
    is the open file `stdin_file`; `options` go to subprocess.run (cwd, ...)."""
    feed = {"stdin": stdin_file} if stdin_file is not None else {"input": stdin}
    return subprocess.run([sys.executable, "-m", "davuziri", *map(str, args)], capture_output=True,
                          env=environment(), timeout=120, **feed, **options)


def test_exit_status_follows_conformance():
    failing = run(DATA, "-s", SHAPES)
    assert failing.returncode == 1, failing.stderr
    assert same_text(failing.stdout.decode(), davuziri.validate(DATA, SHAPES)[2])
    conforming = run(SHAPES, "-s", SHAPES)
    assert conforming.returncode == 0, conforming.stderr
    assert conforming.stdout.decode() == "Validation Report\nConforms: True\n"


def test_rules_run_only_with_the_flag():
    assert run(DATA, "-s", RULES).returncode == 0
    for flag in ("-a", "--advanced"):
        ran = run(DATA, "-s", RULES, flag)
        assert ran.returncode == 1, ran.stderr
        assert b"An author must be a person" in ran.stdout


@pytest.mark.parametrize("fmt,reader", [("turtle", "turtle"), ("nt", "nt"), ("xml", "xml"),
                                        ("json-ld", "json-ld")])
def test_report_graph_output_formats(fmt, reader):
    ran = run(DATA, "-s", SHAPES, "-f", fmt)
    assert ran.returncode == 1, ran.stderr
    expected = davuziri.validate(DATA, SHAPES)[1]
    assert isomorphic(rdflib.Graph().parse(data=ran.stdout, format=reader), expected)


def test_json_output_lists_every_result_with_its_fields():
    ran = run(DATA, "-s", SHAPES, "-f", "json")
    assert ran.returncode == 1
    report = json.loads(ran.stdout)
    assert report["conforms"] is False
    fields = {"focus_node", "path", "value", "severity", "message", "messages", "source_shape",
              "constraint_component"}
    assert all(fields <= set(r) for r in report["results"])
    summary = sorted((r["focus_node"], r["path"], r["severity"], r["constraint_component"].rsplit("#")[1])
                     for r in report["results"])
    assert summary == [
        (EX + "notes", EX + "author", "Violation", "ClassConstraintComponent"),
        (EX + "notes", EX + "isbn", "Violation", "PatternConstraintComponent"),
        (EX + "notes", EX + "title", "Violation", "MinCountConstraintComponent"),
        (EX + "notes", EX + "year", "Warning", "DatatypeConstraintComponent"),
    ]
    by_component = {r["constraint_component"]: r for r in report["results"]}
    pattern = by_component[SH + "PatternConstraintComponent"]
    assert (pattern["value"], pattern["message"]) == ('"12-34"', "An ISBN is 13 digits")
    assert by_component[SH + "ClassConstraintComponent"]["value"] == EX + "unknown"
    assert by_component[SH + "MinCountConstraintComponent"]["value"] is None
    assert pattern["source_shape"].startswith("_:")


def test_output_file_takes_the_report_and_stdout_stays_empty(tmp_path):
    out = tmp_path / "report.ttl"
    ran = run(DATA, "-s", SHAPES, "-f", "turtle", "-o", out)
    assert ran.returncode == 1 and ran.stdout == b""
    assert isomorphic(rdflib.Graph().parse(out, format="turtle"), davuziri.validate(DATA, SHAPES)[1])


def test_formats_are_given_by_name_and_standard_input_is_read(tmp_path):
    odd = tmp_path / "data.graph"
    odd.write_bytes(rdflib.Graph().parse(DATA).serialize(format="xml", encoding="utf-8"))
    assert run(odd, "-s", SHAPES, "-df", "XML").returncode == 1
    assert run(odd, "-s", SHAPES, "--data-file-format", "rdf").returncode == 1
    shapes_odd = tmp_path / "shapes.graph"
    shapes_odd.write_bytes(SHAPES.read_bytes())
    assert run(DATA, "-s", shapes_odd, "--shapes-format", "ttl").returncode == 1
    assert run(DATA, "-s", shapes_odd, "-sf", "ttl").returncode == 1
    ontology = tmp_path / "ontology.graph"
    ontology.write_bytes(b"<urn:a> <urn:b> <urn:c> .\n")
    assert run(DATA, "-s", SHAPES, "-e", ontology, "-ef", "nt").returncode == 1
    assert run("-", "-s", SHAPES, stdin=DATA.read_bytes()).returncode == 1


@pytest.mark.parametrize("broken,line", [
    (b"@prefix ex: <http://example.org/> .\nex:a ex:b ex:c .\nex:a ex:b .\n", 3),
    (b"@prefix ex: <http://example.org/> .\n\nex:a ex:b \"unterminated .\n", 3),
])
@pytest.mark.parametrize("which", ["data", "shapes"])
def test_parse_errors_exit_2_naming_file_line_and_column(tmp_path, broken, line, which):
    path = tmp_path / "broken.ttl"
    path.write_bytes(broken)
    ran = run(path, "-s", SHAPES) if which == "data" else run(DATA, "-s", path)
    assert ran.returncode == 2
    assert ran.stdout == b""
    err = ran.stderr.decode()
    assert err.startswith("davuziri: error: ")
    assert f"{which} graph {path}" in err
    assert f"line {line}, column " in err


def test_standard_input_is_named_in_errors():
    ran = run("-", "-s", SHAPES, stdin=b"@prefix ex: <http://example.org/> .\nex:a ex:b .\n")
    assert ran.returncode == 2
    assert "data graph <stdin>" in ran.stderr.decode() and "line 2, column" in ran.stderr.decode()


def test_json_ld_parse_errors_name_line_and_column(tmp_path):
    path = tmp_path / "broken.jsonld"
    path.write_bytes(b'{\n  "@id": "urn:a",\n  "urn:p": [1,\n}\n')
    ran = run(path, "-s", SHAPES)
    assert ran.returncode == 2
    assert f"data graph {path}" in ran.stderr.decode() and "line 4, column 1" in ran.stderr.decode()


@pytest.mark.parametrize("args,needle", [
    (["nope.ttl"], "nope.ttl"),
    ([DATA, "-s", "nope.ttl"], "nope.ttl"),
    ([ROOT / "examples"], "directory"),
    ([DATA, "-df", "yaml"], "yaml"),
    ([DATA, "-sf", "yaml", "-s", SHAPES], "yaml"),
    ([DATA, "-f", "yaml"], "invalid choice"),
    ([DATA, "--format", "yaml"], "invalid choice"),
    ([], "DATA"),
    ([DATA, "-s", SHAPES, "-e", "nope.ttl"], "nope.ttl"),
    ([DATA, "--no-such-option"], "unrecognized arguments: --no-such-option"),
    (["-", "-s", "-"], "standard input (-) can stand for one graph only"),
])
def test_bad_input_exits_2_with_a_message(args, needle):
    ran = run(*args, stdin=b"")
    assert ran.returncode == 2
    assert needle in ran.stderr.decode()
    assert b"Traceback" not in ran.stderr and b"usage:" not in ran.stderr


def test_an_ill_formed_shapes_graph_exits_2_naming_the_parameter(tmp_path):
    shapes = tmp_path / "shapes.ttl"
    shapes.write_text("@prefix sh: <http://www.w3.org/ns/shacl#> . @prefix ex: <http://ex/> .\n"
                      "ex:S a sh:NodeShape ; sh:targetNode ex:a ; sh:lessThan ex:q .\n")
    ran = run(DATA, "-s", shapes)
    assert ran.returncode == 2, ran.stderr
    assert "sh:lessThan value <http://ex/q> is not allowed on a node shape (<http://ex/S>)" in ran.stderr.decode()
    assert b"Traceback" not in ran.stderr


def test_a_closed_standard_input_exits_2():
    ran = subprocess.run(["sh", "-c", 'exec "$0" -m davuziri - -s "$1" <&-', sys.executable, str(SHAPES)],
                         capture_output=True, env=environment(), timeout=120)
    assert ran.returncode == 2, ran.stderr
    assert ran.stderr.decode() == "davuziri: error: standard input is closed; give the graph as a file\n"


XML_SPACE = (b'<?xml version="1.0"?>\n<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#" '
             b'xmlns:ex="http://example.org/">\n<rdf:Description rdf:about="http://example.org/a b">'
             b'<ex:p>x</ex:p></rdf:Description></rdf:RDF>\n')


@pytest.mark.parametrize("name,content,needle", [
    ("space.rdf", XML_SPACE, "line 3"),
    ("space.owl", XML_SPACE, "line 3"),
    ("space.jsonld", b'{"@id": "http://example.org/a", "http://example.org/p q": "x"}', "p q"),
    ("remote.jsonld", b'{"@context": "http://example.org/c", "@id": "http://example.org/a"}', "not inline"),
    ("broken.nt", b"<urn:a> <urn:b> .\n", "line 1"),
    # XML that is not RDF/XML: raptor drops it, so it read as an empty graph.
    # A name that says no syntax: every reader is tried, and each one's complaint is given.
    ("page.html", b"<!DOCTYPE html>\n<html>\n<body><p>x</p></body>\n</html>\n", "html"),
    ("notrdf.rdf", b'<?xml version="1.0"?>\n<catalog>\n<book>x</book>\n</catalog>\n', "line 2"),
    ("notrdf.xml", b'<?xml version="1.0"?>\n<catalog>\n<book>x</book>\n</catalog>\n', "'catalog' without"),
])
@pytest.mark.parametrize("which", ["data", "shapes", "ontology"])
def test_every_bad_input_exits_2_naming_it_without_a_traceback(tmp_path, name, content, needle, which):
    path = tmp_path / name
    path.write_bytes(content)
    args = {"data": [path, "-s", SHAPES], "shapes": [DATA, "-s", path], "ontology": [DATA, "-s", SHAPES, "-e", path]}
    ran = run(*args[which])
    assert ran.returncode == 2, ran.stderr
    err = ran.stderr.decode()
    assert err.startswith(f"davuziri: error: cannot read {which} graph {path}") and needle in err, err
    assert "Traceback" not in err


@pytest.mark.parametrize("args,needle", [
    (["-i", "rdfs"], "-i rdfs is not supported: this engine does no RDFS or OWL inference"),
    (["--inference", "owlrl"], "--inference owlrl is not supported"),
    (["-m"], "-m is not supported"),
    (["--metashacl"], "--metashacl is not supported"),
    (["-im"], "-im is not supported: owl:imports are never fetched"),
    (["-j"], "-j is not supported: SHACL-JS"),
    (["-q"], "-q is not supported"),
    (["--max-depth", "3"], "--max-depth 3 is not supported"),
    (["--focus", EX + "notes"], f"--focus {EX}notes is not supported"),
])
def test_pyshacl_options_not_honoured_exit_2_naming_the_option(args, needle):
    ran = run(DATA, "-s", SHAPES, *args)
    assert ran.returncode == 2 and ran.stdout == b""
    err = ran.stderr.decode()
    assert err.startswith(f"davuziri: error: {needle}"), err
    assert "usage:" not in err and "Traceback" not in err


def test_pyshacl_option_names_that_mean_the_same_are_taken():
    expected = davuziri.validate(DATA, SHAPES)[1]
    for flags in (["-f", "turtle"], ["--format", "turtle"], ["--output-format", "turtle"],
                  ["--format", "turtle", "-i", "none", "-it", "--allow-info", "--shacl", SHAPES]):
        ran = run(DATA, "-s", SHAPES, *flags)
        assert ran.returncode == 1, (flags, ran.stderr)
        assert isomorphic(rdflib.Graph().parse(data=ran.stdout, format="turtle"), expected), flags


def test_shapes_features_the_engine_skips_exit_2_unless_ignored(tmp_path):
    shapes = tmp_path / "shapes.ttl"
    shapes.write_text(SPARQL_TARGET_TYPE)
    refused = run(DATA, "-s", shapes)
    assert refused.returncode == 2 and refused.stderr.startswith(b"davuziri: error: unsupported shapes features: ")
    assert b"sh:SPARQLTargetType" in refused.stderr
    ignored = run(DATA, "-s", shapes, "--on-unsupported", "ignore")
    assert ignored.returncode == 0 and b"sh:SPARQLTargetType" in ignored.stderr, ignored.stderr


def test_debug_prints_the_timings_once_and_each_warning_once(tmp_path):
    shapes = tmp_path / "shapes.ttl"
    shapes.write_text(SPARQL_TARGET_TYPE)
    ran = run(DATA, "-s", shapes, "--on-unsupported", "ignore", "-d")
    assert ran.returncode == 0, ran.stderr
    err = ran.stderr.decode().splitlines()
    assert len([line for line in err if f"validated data graph {DATA}" in line]) == 1, err
    assert len([line for line in err if "sh:SPARQLTargetType" in line]) == 1, err
    assert err[-1].startswith("davuziri: done in "), err


@pytest.mark.parametrize("which", ["data", "shapes", "ontology"])
@pytest.mark.parametrize("how", ["same path", "another spelling", "hard link", "symbolic link", "standard input"])
def test_the_report_is_never_written_over_an_input(tmp_path, which, how):
    given = {"data": tmp_path / "data.ttl", "shapes": tmp_path / "shapes.ttl", "ontology": tmp_path / "onto.ttl"}
    given["data"].write_bytes(DATA.read_bytes())
    given["shapes"].write_bytes(SHAPES.read_bytes())
    given["ontology"].write_bytes(b"<urn:a> <urn:b> <urn:c> .\n")
    victim = given[which]
    before = victim.read_bytes()
    output = {"same path": victim, "another spelling": tmp_path / "." / ".." / tmp_path.name / victim.name,
              "hard link": tmp_path / "hard.ttl", "symbolic link": tmp_path / "soft.ttl",
              "standard input": victim}[how]
    if how == "hard link":
        os.link(victim, output)
    elif how == "symbolic link":
        os.symlink(victim, output)
    if how == "standard input":
        args = {"data": ["-", "-s", given["shapes"]], "shapes": [given["data"], "-s", "-"],
                "ontology": [given["data"], "-s", given["shapes"], "-e", "-"]}[which]
        with open(victim, "rb") as stdin:
            ran = run(*args, "-o", output, stdin_file=stdin)
    else:
        ran = run(given["data"], "-s", given["shapes"], "-e", given["ontology"], "-o", output)
    assert ran.returncode == 2, ran.stderr
    err = ran.stderr.decode()
    assert err.startswith(f"davuziri: error: the output file {output} is the {which} graph"), err
    assert victim.read_bytes() == before


def test_help_and_version():
    helped = run("--help")
    assert helped.returncode == 0
    for option in (b"--shapes", b"--output-format", b"--output", b"--rules", b"--format", b"--shapes-format",
                   b"-df", b"-sf", b"-ef", b"--metashacl"):
        assert option in helped.stdout
    for flag in ("-V", "--version"):
        shown = run(flag)
        assert (shown.returncode, shown.stdout, shown.stderr) == \
            (0, f"davuziri {davuziri.__version__}\n".encode(), b""), flag


class _Terminal(io.StringIO):
    def __init__(self, tty):
        super().__init__()
        self.tty = tty

    def isatty(self):
        return self.tty


def test_progress_line_only_for_big_inputs_on_a_terminal(tmp_path, monkeypatch):
    big = tmp_path / "big.ttl"
    big.write_bytes(b"#" * 3 * (1 << 20))
    monkeypatch.setattr(cli, "PROGRESS_BYTES", 2 << 20)
    small_jsonld = tmp_path / "small.jsonld"
    small_jsonld.write_bytes(b" " * (100 << 10))
    for path, tty, expected in [(big, True, f"davuziri: validating {big} (3 MB)...\n"), (big, False, ""),
                                (DATA, True, ""), (small_jsonld, True, f"davuziri: validating {small_jsonld} (100 KB)...\n")]:
        stream = _Terminal(tty)
        cli._progress("validating", str(path), stream)
        assert stream.getvalue() == expected


def _percent_encoded(path):
    """A file: URL with every byte of the file's name percent-encoded."""
    return "file://" + urllib.parse.quote(str(path.parent)) + "/" + "".join(f"%{b:02X}" for b in path.name.encode())


# How an input may be spelled, given the file and the directory the command runs in.
INPUT_SPELLINGS = {
    "file URL": lambda victim, cwd: f"file://{victim}",
    "file URL, percent-encoded": lambda victim, cwd: _percent_encoded(victim),
    "file://localhost/": lambda victim, cwd: "file://localhost" + urllib.parse.quote(str(victim)),
    "relative path": lambda victim, cwd: os.path.relpath(victim, cwd),
    "symbolic link": lambda victim, cwd: (cwd / "alias.ttl").symlink_to(victim) or cwd / "alias.ttl",
    "hard link": lambda victim, cwd: os.link(victim, cwd / "twin.ttl") or cwd / "twin.ttl",
}


@pytest.mark.parametrize("which", ["data", "shapes", "ontology"])
@pytest.mark.parametrize("spelling", INPUT_SPELLINGS)
def test_no_spelling_of_an_input_lets_the_report_overwrite_it(tmp_path, which, spelling):
    folder = tmp_path / "in put"
    folder.mkdir()
    given = {"data": folder / "data.ttl", "shapes": folder / "shapes.ttl", "ontology": folder / "onto.ttl"}
    given["data"].write_bytes(DATA.read_bytes())
    given["shapes"].write_bytes(SHAPES.read_bytes())
    given["ontology"].write_bytes(b"<urn:a> <urn:b> <urn:c> .\n")
    victim = given[which]
    before = victim.read_bytes()
    spelled = dict(given, **{which: INPUT_SPELLINGS[spelling](victim, tmp_path)})
    ran = run(spelled["data"], "-s", spelled["shapes"], "-e", spelled["ontology"], "-o", victim, cwd=tmp_path)
    assert ran.returncode == 2, ran.stderr
    err = ran.stderr.decode()
    assert err.startswith(f"davuziri: error: the output file {victim} is the {which} graph"), err
    assert victim.read_bytes() == before


def _small_disk():
    # A full disk, as far as this process can tell: writes past 1 KiB fail with EFBIG.
    resource.setrlimit(resource.RLIMIT_FSIZE, (1024, 1024))
    signal.signal(signal.SIGXFSZ, signal.SIG_IGN)


def test_a_write_that_fails_half_way_leaves_the_previous_report_whole(tmp_path):
    assert len(davuziri.validate(DATA, SHAPES, serialize_report_graph="turtle")[1]) > 1024
    out = tmp_path / "report.ttl"
    out.write_bytes(b"# the previous report\n")
    ran = run(DATA, "-s", SHAPES, "-f", "turtle", "-o", out, preexec_fn=_small_disk)
    assert ran.returncode == 2
    assert ran.stderr.decode() == f"davuziri: error: cannot write the report to {out}: File too large\n"
    assert out.read_bytes() == b"# the previous report\n"
    assert os.listdir(tmp_path) == ["report.ttl"]


def test_the_report_replaces_its_file_whole_and_keeps_what_the_file_was(tmp_path):
    expected = davuziri.validate(DATA, SHAPES)[1]

    def written(path):
        return isomorphic(rdflib.Graph().parse(path, format="turtle"), expected)

    umask_022 = {"preexec_fn": lambda: os.umask(0o022)}
    kept = tmp_path / "kept.ttl"
    kept.write_bytes(b"# old\n")
    kept.chmod(0o640)
    assert run(DATA, "-s", SHAPES, "-f", "turtle", "-o", kept, **umask_022).returncode == 1
    assert written(kept) and stat.S_IMODE(kept.stat().st_mode) == 0o640
    new = tmp_path / "new.ttl"
    assert run(DATA, "-s", SHAPES, "-f", "turtle", "-o", new, **umask_022).returncode == 1
    assert written(new) and stat.S_IMODE(new.stat().st_mode) == 0o644
    link = tmp_path / "link.ttl"
    link.symlink_to(kept)
    assert run(DATA, "-s", SHAPES, "-f", "turtle", "-o", link).returncode == 1
    assert link.is_symlink() and written(kept)
    device = run(DATA, "-s", SHAPES, "-f", "turtle", "-o", "/dev/stdout")
    assert device.returncode == 1 and isomorphic(rdflib.Graph().parse(data=device.stdout, format="turtle"),
                                                 expected)
    assert sorted(os.listdir(tmp_path)) == ["kept.ttl", "link.ttl", "new.ttl"]


def test_rules_alone_print_the_data_graph_with_what_they_infer(tmp_path):
    rdf_type, author = rdflib.RDF.type, rdflib.URIRef(EX + "Author")
    expected = rdflib.Graph().parse(DATA)
    expected += [(rdflib.URIRef(EX + "herbert"), rdf_type, author), (rdflib.URIRef(EX + "unknown"), rdf_type, author)]
    for flags, reader in [([], "turtle"), (["-f", "turtle"], "turtle"), (["-f", "nt"], "nt"),
                          (["-f", "json-ld"], "json-ld"), (["--format", "xml"], "xml")]:
        ran = run(DATA, "-s", RULES, "--rules", *flags)
        assert ran.returncode == 0, (flags, ran.stderr)
        assert isomorphic(rdflib.Graph().parse(data=ran.stdout, format=reader), expected), flags
    out = tmp_path / "inferred.nt"
    ontology = tmp_path / "ontology.ttl"
    ontology.write_text(f"<{EX}Author> <http://www.w3.org/2000/01/rdf-schema#subClassOf> <{EX}Person> .\n")
    ran = run(DATA, "-s", RULES, "-e", ontology, "--rules", "-f", "nt", "-o", out)
    assert (ran.returncode, ran.stdout) == (0, b""), ran.stderr
    assert isomorphic(rdflib.Graph().parse(out, format="nt"), expected + rdflib.Graph().parse(ontology))
    # Without shapes, the rules in the data graph run.
    together = tmp_path / "together.ttl"
    together.write_bytes(DATA.read_bytes() + b"\n" + RULES.read_bytes())
    ran = run(together, "--rules", "-f", "nt")
    assert ran.returncode == 0, ran.stderr
    assert isomorphic(rdflib.Graph().parse(data=ran.stdout, format="nt"), rdflib.Graph().parse(together) + expected)


@pytest.mark.parametrize("data,shapes", [
    ("data.ttl", "rules.ttl"),
    # Declared by the rules' document alone.
    ("data.nt", "rules.ttl"),
    # Bound by the graph rdflib read.
    ("two.trig", "rules.ttl"),
    ("together.ttl", None),
])
def test_rules_alone_bind_the_prefixes_the_documents_declare(tmp_path, data, shapes):
    (tmp_path / "data.ttl").write_bytes(DATA.read_bytes())
    (tmp_path / "data.nt").write_bytes(rdflib.Graph().parse(DATA).serialize(format="nt", encoding="utf-8"))
    (tmp_path / "two.trig").write_bytes(TWO_GRAPHS)
    (tmp_path / "rules.ttl").write_bytes(RULES.read_bytes())
    (tmp_path / "together.ttl").write_bytes(DATA.read_bytes() + b"\n" + RULES.read_bytes())
    ran = run(tmp_path / data, *(["-s", tmp_path / shapes] if shapes else []), "--rules")
    assert ran.returncode == 0, ran.stderr
    text = ran.stdout.decode()
    assert f"@prefix ex: <{EX}> ." in text and re.search(r"\bns\d+:", text) is None, text
    assert "ex:Book" in text


@pytest.mark.parametrize("rules", [False, True], ids=["report", "rules alone"])
@pytest.mark.parametrize("triple,named", UNWRITABLE_IN_XML)
def test_xml_output_refuses_what_xml_cannot_carry(tmp_path, rules, triple, named):
    data = tmp_path / "data.ttl"
    data.write_text(PREFIXES + triple + "\n")
    shapes = tmp_path / "shapes.ttl"
    shapes.write_bytes(SHORT_CODES)
    out = tmp_path / "out.xml"
    what = "graph" if rules else "report"
    ran = run(data, "-s", shapes, *(["--rules"] if rules else []), "-f", "xml", "-o", out)
    assert (ran.returncode, ran.stdout, out.exists()) == (2, b"", False), ran.stderr
    assert ran.stderr.decode().startswith(f"davuziri: error: cannot write the {what} as xml: {named}, which XML 1.0 "
                                          "cannot carry"), ran.stderr
    assert ran.stderr.count(b"\n") == 1
    written = run(data, "-s", shapes, *(["--rules"] if rules else []), "-f", "nt")
    assert written.returncode == (0 if rules else 1), written.stderr


@pytest.mark.parametrize("flags,named", [
    (["-f", "json"], "-f json"), (["-a"], "-a/--advanced"), (["--advanced"], "-a/--advanced"), (["--abort"], "--abort"),
    (["--shape", EX + "AuthorShape"], "--shape"), (["-w"], "-w/--allow-warnings"), (["--allow-info"], "--allow-info"),
    (["--graph-mode", "union"], "--graph-mode union"),
])
def test_rules_alone_refuse_what_only_validation_takes(flags, named):
    ran = run(DATA, "-s", RULES, "--rules", *flags)
    assert (ran.returncode, ran.stdout) == (2, b"")
    assert ran.stderr.decode().startswith(f"davuziri: error: {named} does not apply to --rules"), ran.stderr


TWO_GRAPHS = b"""@prefix ex: <http://example.org/library#> .
ex:g1 { ex:notes a ex:Book ; ex:isbn "12-34" ; ex:year "someday" ; ex:author ex:unknown . }
ex:g2 { ex:zeta a ex:Book ; ex:title "Z" ; ex:isbn "1" . ex:alpha a ex:Book ; ex:year "never" . }
"""


@pytest.mark.parametrize("name,content", [("data.ttl", DATA.read_bytes()), ("two.trig", TWO_GRAPHS)],
                         ids=["one graph", "two named graphs"])
def test_json_results_come_in_the_order_of_the_text(tmp_path, name, content):
    data = tmp_path / name
    data.write_bytes(content)
    text = run(data, "-s", SHAPES).stdout.decode()
    in_text = re.findall(r"in (\w+)ConstraintComponent\n(?:  .*\n)*?  Focus Node: <(.*)>\n", text)
    ran = run(data, "-s", SHAPES, "-f", "json")
    assert ran.returncode == 1, ran.stderr
    in_json = [(r["constraint_component"].rsplit("#")[1].removesuffix("ConstraintComponent"), r["focus_node"])
               for r in json.loads(ran.stdout)["results"]]
    assert len(in_text) > 2 and in_json == in_text
