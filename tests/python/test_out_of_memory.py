"""Running out of memory: under an address-space limit every road raises
MemoryError (the command line exits 2 with one line), the process lives on,
and the next call works, at several limits and repeatedly in one process.

Each road runs in a child process that imports what it needs, finds how
much memory the road can be given and still run out, then lowers its own
soft limit to parts of that (so the failure falls inside the engine, past
reading the input) and tries the road three times at each. The test process
itself is never limited."""

import os
import shutil
import subprocess
import sys
import textwrap

import pytest

import davuziri

pytestmark = [
    # AddressSanitizer reserves terabytes of address space: no limit can be set under it.
    pytest.mark.skipif(os.environ.get("VEZUZO_SANITIZED") == "1", reason="address space limits under ASan"),
    pytest.mark.skipif(not os.path.exists("/proc/self/status"), reason="needs /proc to size the limits"),
]

CHILD = textwrap.dedent(r'''
    import contextlib, ctypes, gc, io, os, pickle, resource, sys, tempfile, traceback
    import davuziri
    from davuziri import _vezuzo
    from davuziri.__main__ import main

    road, fractions = sys.argv[1], [float(f) for f in sys.argv[2:]]
    EX = "http://example.org/"
    PREFIXES = b"""
    @prefix ex: <http://example.org/> . @prefix sh: <http://www.w3.org/ns/shacl#> .
    @prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> . @prefix xsd: <http://www.w3.org/2001/XMLSchema#> .
    """
    MEMBERS = b"""
    ex:MemberShape a sh:NodeShape ; sh:targetSubjectsOf rdf:first ;
      sh:property [ sh:path rdf:first ; sh:datatype xsd:string ; sh:pattern "^1" ] ;
      sh:rule [ a sh:TripleRule ; sh:subject sh:this ; sh:predicate ex:seen ; sh:object true ] .
    """
    WHOLE_LIST = b"""
    ex:ListShape a sh:NodeShape ; sh:targetSubjectsOf ex:p ;
      sh:property [ sh:path ( ex:p [ sh:zeroOrMorePath rdf:rest ] rdf:first ) ; sh:minCount 1 ] .
    """
    # Every pair of members, counted by the SPARQL evaluator: a set of strings.
    PAIRS = PREFIXES + b"""
    ex:ListShape a sh:NodeShape ; sh:targetNode ex:s ; sh:sparql [ sh:select \"\"\"
      SELECT $this WHERE { ?a rdf:first ?b . ?c rdf:first ?d } GROUP BY $this
      HAVING (COUNT(DISTINCT CONCAT(STR(?b), "-", STR(?d))) > 0) \"\"\" ; sh:prefixes ex:prefixes ] .
    ex:prefixes sh:declare [ sh:prefix "rdf" ; sh:namespace "http://www.w3.org/1999/02/22-rdf-syntax-ns#"^^xsd:anyURI ] .
    """
    SHAPES = PREFIXES + MEMBERS + WHOLE_LIST
    # The evidence of the whole list's path would pass the tree budget first.
    MEMBER_SHAPES = PREFIXES + MEMBERS

    def listed(n):
        return ("@prefix ex: <http://example.org/> .\nex:s ex:p (" + " ".join(map(str, range(n))) + ") .\n").encode()

    DATA = {"big": listed(10000), "small": listed(3)}
    PAIRS_DATA = {"big": listed(500), "small": listed(3)}
    folder = tempfile.mkdtemp()
    paths = {}
    # The TriG files are read by rdflib, in Python, about 50 times slower: a shorter list.
    for name, data in [("big.ttl", DATA["big"]), ("small.ttl", DATA["small"]), ("shapes.ttl", SHAPES),
                       ("big.trig", listed(2500)), ("small.trig", DATA["small"])]:
        paths[name] = os.path.join(folder, name)
        with open(paths[name], "wb") as f:
            f.write(data)
    delta = _vezuzo.RepairDelta.from_ntriples(add=f"<{EX}s> <{EX}q> <{EX}o> .\n")

    # Documents that run out inside the C libraries the readers drive: one
    # literal as long as the document (serd holds it whole until its
    # statement ends), and RDF/XML with long literals and a language in scope
    # (libxml2 holds the document, raptor gathers each literal, and both take
    # every element apart, twice).
    def one_literal(n, turtle):
        if turtle:
            return b'@prefix ex: <http://example.org/> .\nex:s ex:p """' + b"x" * n + b'""" .\n'
        return b'<http://example.org/s> <http://example.org/p> "' + b"x" * n + b'" .\n'

    def rdfxml(n):
        text = "x" * 1000
        items = "".join(f'<rdf:Description rdf:about="{EX}s{i}" ex:q="{i}"><ex:p>{i} {text}</ex:p></rdf:Description>\n'
                        for i in range(n))
        return (f'<?xml version="1.0"?>\n<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#" '
                f'xmlns:ex="{EX}" xml:lang="en">\n{items}</rdf:RDF>\n').encode()

    # name: (file extension, module format, the document of each size)
    DOCUMENTS = {
        "Turtle literal": ("ttl", "turtle", lambda big: one_literal(40 << 20 if big else 3, True)),
        "N-Triples literal": ("nt", "nt", lambda big: one_literal(40 << 20 if big else 3, False)),
        "RDF/XML": ("rdf", "auto", lambda big: rdfxml(5000 if big else 3)),
    }
    document = DOCUMENTS.get(road.partition(", ")[2])
    if document:
        DOCUMENT = {name: document[2](name == "big") for name in ("big", "small")}
        for name, data in DOCUMENT.items():
            paths[name + "." + document[0]] = os.path.join(folder, name + "." + document[0])
            with open(paths[name + "." + document[0]], "wb") as f:
                f.write(data)

    def cli(path):
        err = io.StringIO()
        with contextlib.redirect_stdout(io.TextIOWrapper(io.BytesIO())), contextlib.redirect_stderr(err):
            status = main([path, "-s", paths["shapes.ttl"], "-a"])
        return status, err.getvalue()

    def validation(r):
        return r.conforms, r.results_text

    # name: (what the call needs built beforehand from the data, or None;
    #        the call on that and the data's name, giving what is compared)
    ROADS = {
        "_validate_w3c": (None, lambda _, d: validation(_vezuzo._validate_w3c(data=DATA[d], shapes=SHAPES))),
        "_validate_algebra": (None, lambda _, d: validation(_vezuzo._validate_algebra(data=DATA[d], shapes=SHAPES))),
        "_infer": (None, lambda _, d: _vezuzo._infer(data=DATA[d], shapes=SHAPES).graph_ntriples),
        "SPARQL constraint": (None, lambda _, d: validation(_vezuzo._validate_w3c(data=PAIRS_DATA[d], shapes=PAIRS))),
        "PreparedValidator.validate_w3c": (lambda _: _vezuzo.PreparedValidator(shapes=SHAPES),
                                           lambda v, d: validation(v.validate_w3c(data=DATA[d]))),
        "PreparedValidator.validate_algebra": (lambda _: _vezuzo.PreparedValidator(shapes=SHAPES),
                                               lambda v, d: validation(v.validate_algebra(data=DATA[d]))),
        "EvidenceSession": (None, lambda _, d: len(_vezuzo.EvidenceSession(shapes=MEMBER_SHAPES, data=DATA[d])
                                                   .validate().statements)),
        "EvidenceSession.find_failures": (lambda d: _vezuzo.EvidenceSession(shapes=MEMBER_SHAPES, data=d),
                                          lambda s, _: len(s.find_failures()[1])),
        "RepairSession": (None, lambda _, d: len(_vezuzo.RepairSession(shapes=MEMBER_SHAPES, data=DATA[d])
                                                 .witnesses())),
        "RepairSession.gate": (lambda d: _vezuzo.RepairSession(shapes=MEMBER_SHAPES, data=d),
                               lambda s, _: len(s.gate(delta).remaining)),
        "RepairSession.advance": (lambda d: _vezuzo.RepairSession(shapes=MEMBER_SHAPES, data=d),
                                  lambda s, _: s.advance(delta).current_ntriples()),
        "davuziri.validate": (None, lambda _, d: davuziri.validate(DATA[d], SHAPES, data_graph_format="turtle",
                                                                   shacl_graph_format="turtle", advanced=True)[2]),
        "command line": (None, lambda _, d: cli(paths[d + ".ttl"])),
        "command line, rdflib reading": (None, lambda _, d: cli(paths[d + ".trig"])),
    }
    for kind, (extension, data_format, _) in DOCUMENTS.items():
        ROADS["_validate_w3c, " + kind] = (None, lambda _, d, f=data_format: validation(
            _vezuzo._validate_w3c(data=DOCUMENT[d], data_format=f, shapes=SHAPES)))
        ROADS["command line, " + kind] = (None, lambda _, d, e=extension: cli(paths[d + "." + e]))

    def vm(key):
        with open("/proc/self/status") as status:
            for line in status:
                if line.startswith(key + ":"):
                    return int(line.split()[1]) << 10

    class MallInfo(ctypes.Structure):
        _fields_ = [(name, ctypes.c_size_t) for name in
                    "arena ordblks smblks hblks hblkhd usmblks fsmblks uordblks fordblks keepcost".split()]

    libc = ctypes.CDLL(None)
    libc.mallinfo2.restype = MallInfo

    def in_use():
        """The address space taken, less what malloc holds free for reuse; a
        failed run leaves cycles (its frames) that would be freed later."""
        gc.collect()
        libc.malloc_trim(0)
        return vm("VmSize") - libc.mallinfo2().fordblks

    def forked(fn):
        """fn() in a forked copy of this process, whose heap its memory never
        enters: what this process holds free would blur the limits here."""
        read, write = os.pipe()
        pid = os.fork()
        if pid == 0:
            # The copy ends here whatever fn does: carried on, it would run the
            # rest of this script with the pipe open, and this process would wait.
            status = 1
            try:
                libc.prctl(1, 9)  # PR_SET_PDEATHSIG, SIGKILL: it dies with this process
                os.close(read)
                with os.fdopen(write, "wb") as out:
                    pickle.dump(fn(), out)
                status = 0
            except BaseException:
                traceback.print_exc()
            finally:
                os._exit(status)
        os.close(write)
        with os.fdopen(read, "rb") as got:
            value = got.read()
        assert os.waitpid(pid, 0)[1] == 0, "a forked run failed"
        return pickle.loads(value)

    setup, call = ROADS[road]
    held = {name: setup(DATA[name]) if setup else None for name in DATA}

    def run(name):
        return call(held[name], name)

    small = run("small")  # also loads what the road loads once
    soft, hard = resource.getrlimit(resource.RLIMIT_AS)

    @contextlib.contextmanager
    def limited(extra):
        """A soft limit extra bytes past what the process holds now."""
        resource.setrlimit(resource.RLIMIT_AS, (in_use() + extra, hard))
        try:
            yield
        finally:
            resource.setrlimit(resource.RLIMIT_AS, (soft, hard))

    def ran_out(extra):
        with limited(extra):
            try:
                outcome = run("big")
            except MemoryError:
                return True
        if road.startswith("command line") and outcome[0] == 2:
            if road == "command line, rdflib reading":
                # CPython itself, short of memory in rdflib's Python code, may
                # raise SystemError instead, which names the file that was read.
                assert outcome[1].startswith("davuziri: error: ") and outcome[1].count("\n") == 1, outcome
            else:
                assert outcome[1] == "davuziri: error: out of memory\n", outcome
            return True
        return False

    def peak():
        before = in_use()
        return run("big"), vm("VmPeak") - before

    expected, need = forked(peak)
    # The most the road can be given and still run out, found by halving.
    short, enough = 0, 2 * need
    while enough - short > enough // 8:
        middle = (short + enough) // 2
        if forked(lambda: ran_out(middle)):
            short = middle
        else:
            enough = middle
    for fraction in fractions:
        for attempt in range(3):
            assert ran_out(int(short * fraction)), (fraction, attempt, short >> 20)
        with limited(int(short * fraction)):
            assert run("small") == small
    assert run("big") == expected
    print("ok")
''')


@pytest.mark.parametrize("road", [
    "_validate_w3c", "_validate_algebra", "_infer", "SPARQL constraint", "PreparedValidator.validate_w3c",
    "PreparedValidator.validate_algebra", "EvidenceSession", "EvidenceSession.find_failures", "RepairSession",
    "RepairSession.gate", "RepairSession.advance", "davuziri.validate", "command line",
    "command line, rdflib reading", "_validate_w3c, Turtle literal", "_validate_w3c, N-Triples literal",
    "_validate_w3c, RDF/XML", "command line, Turtle literal", "command line, N-Triples literal",
    "command line, RDF/XML",
])
def test_running_out_of_memory_raises_and_the_process_lives_on(road, tmp_path):
    # Python objects from malloc, whose free space the child can count; its
    # documents (up to 80 MB) in a folder of this test's, gone after it.
    env = dict(os.environ, PYTHONPATH=os.path.dirname(os.path.dirname(davuziri.__file__)), PYTHONMALLOC="malloc",
               TMPDIR=str(tmp_path))
    try:
        ran = subprocess.run([sys.executable, "-c", CHILD, road, "0.4", "0.75"], capture_output=True, env=env,
                             timeout=300)
    finally:
        shutil.rmtree(tmp_path, ignore_errors=True)
    assert (ran.returncode, ran.stdout) == (0, b"ok\n"), ran.stderr.decode(errors="replace")[-3000:]
