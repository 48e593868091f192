"""The command line: ``davuziri DATA [-s SHAPES] ...`` and ``python -m davuziri``.

Exit status: 0 when the data conforms, 1 when it does not, 2 on bad input
(the message names the file, and the line and column where known) or when
memory runs out."""

from __future__ import annotations

import argparse
import io
import logging
import os
import stat
import sys
import tempfile
import time
from typing import IO, Any, NoReturn, Sequence

from davuziri import __version__

EXIT_CONFORMS, EXIT_FAILS, EXIT_ERROR = 0, 1, 2
# Past this size a run takes seconds and a terminal is told what is going
# on; rdflib reads the formats the module does not about 50 times slower.
PROGRESS_BYTES = 64 << 20
RDFLIB_EXTENSIONS = (".jsonld", ".json", ".trig", ".nq", ".nquads")
OUTPUT_FORMATS = ("human", "turtle", "nt", "json", "xml", "json-ld", "n3")


class _Parser(argparse.ArgumentParser):
    """Errors as one line naming what was wrong: argparse's usage text would
    read as if the data file were at fault."""

    def error(self, message: str) -> NoReturn:
        self.exit(EXIT_ERROR, f"{self.prog}: error: {message} (see {self.prog} --help)\n")


class _Refused(argparse.Action):
    """A pySHACL option this engine does not honour: exit 2 naming it, unless
    given its off value."""

    def __init__(self, option_strings: Sequence[str], dest: str, option: str, off: Sequence[str] = (),
                 **kwargs: Any) -> None:
        super().__init__(option_strings, dest, **kwargs)
        self.option = option
        self.off = off

    def __call__(self, parser: argparse.ArgumentParser, namespace: argparse.Namespace, values: Any,
                 option_string: str | None = None) -> None:
        if isinstance(values, str) and values.strip().lower() in self.off:
            return
        from davuziri._api import _REFUSED

        given = f"{option_string} {values}" if isinstance(values, str) else str(option_string)
        why = _REFUSED[self.option][1] if self.option in _REFUSED else \
            "this engine does no RDFS or OWL inference (SHACL rules run with -a)"
        parser.error(f"{given} is not supported: {why}")


def _parser() -> argparse.ArgumentParser:
    parser = _Parser(
        prog="davuziri",
        description="Validate an RDF data graph against SHACL shapes. Exit status: 0 conforms, "
                    "1 does not conform, 2 bad input or out of memory. Options are named as pySHACL's where they mean "
                    "the same; those this engine does not honour exit 2 naming the option.")
    parser.add_argument("data", metavar="DATA", help="the data graph: a file, or - for standard input")
    parser.add_argument("-s", "--shacl", "--shapes", dest="shapes", metavar="SHAPES",
                        help="the shapes graph (default: the shapes in the data graph)")
    parser.add_argument("-e", "--ont-graph", metavar="ONTOLOGY", help="a graph added to the data graph")
    parser.add_argument("-f", "--format", "--output-format", dest="output_format", choices=OUTPUT_FORMATS,
                        default="human", help="how to print the report (default: human)")
    parser.add_argument("-o", "--output", metavar="FILE",
                        help="write the report to FILE instead of stdout (never one of the inputs)")
    parser.add_argument("-a", "--advanced", dest="rules", action="store_true",
                        help="run the SHACL rules of the shapes graph (to a fixed point) before validating")
    parser.add_argument("--rules", dest="rules_only", action="store_true",
                        help="run the SHACL rules only, and print the data graph with the triples they infer "
                             "(in the -f format; Turtle by default), no validation")
    parser.add_argument("-it", "--iterate-rules", action="store_true",
                        help="accepted for pySHACL's sake: rules always run to a fixed point")
    parser.add_argument("-df", "--data-file-format", "--data-format", dest="data_format", metavar="FMT",
                        help="the data's format: turtle, nt, xml, trig, nquads, n3, json-ld "
                             "(default: from the extension, else guessed)")
    parser.add_argument("-sf", "--shacl-file-format", "--shapes-format", dest="shapes_format", metavar="FMT",
                        help="the shapes graph's format")
    parser.add_argument("-ef", "--ont-file-format", "--ont-format", dest="ont_format", metavar="FMT",
                        help="the ontology graph's format")
    parser.add_argument("--allow-infos", "--allow-info", dest="allow_infos", action="store_true",
                        help="results of severity Info still conform")
    parser.add_argument("-w", "--allow-warnings", action="store_true",
                        help="results of severity Info or Warning still conform")
    parser.add_argument("--abort", dest="abort_on_first", action="store_true",
                        help="report only the first result")
    parser.add_argument("--shape", dest="shapes_used", metavar="IRI", action="append",
                        help="validate only this shape (repeatable)")
    parser.add_argument("--graph-mode", choices=("data", "union", "union-all"), default="data",
                        help="which graphs are read as data (default: data)")
    parser.add_argument("--on-unsupported", choices=("error", "ignore"), default="error",
                        help="shapes features the engine cannot evaluate (a custom target, an unknown rule "
                             "head): exit 2 naming them, or skip them with a warning (default: error)")
    limits = parser.add_argument_group(
        "limits of the rules (-a, --rules)",
        "rules that never reach a fixed point stop at the first limit met, exit 2 naming it")
    limits.add_argument("--max-inference-passes", type=int, metavar="N",
                        help="passes over the rules at most (default: 1000)")
    limits.add_argument("--max-inferred-triples", type=int, metavar="N",
                        help="triples the rules infer at most (default: 10000000)")
    limits.add_argument("--inference-time-limit", type=float, metavar="SECONDS",
                        help="seconds the rules run at most (default: 3600)")
    parser.add_argument("-d", "--debug", action="store_true", help="log timings on stderr")
    parser.add_argument("-V", "--version", action="version", version=f"davuziri {__version__}")
    refused = parser.add_argument_group(
        "pySHACL options not honoured",
        "-i/--inference (but for none), -m/--metashacl, -im/--imports, -j/--js, -q/--sparql-mode, "
        "--max-depth and --focus exit 2 naming the option.")
    refused.add_argument("-i", "--inference", action=_Refused, option="inference", off=("none",),
                         metavar="none", help=argparse.SUPPRESS)
    for flags, option in [(("-m", "--metashacl"), "meta_shacl"), (("-im", "--imports"), "do_owl_imports"),
                          (("-j", "--js"), "js"), (("-q", "--sparql-mode"), "sparql_mode")]:
        refused.add_argument(*flags, action=_Refused, option=option, nargs=0, help=argparse.SUPPRESS)
    for flag, option in [("--max-depth", "max_validation_depth"), ("--focus", "focus_nodes")]:
        refused.add_argument(flag, action=_Refused, option=option, help=argparse.SUPPRESS)
    return parser


def _progress(label: str, path: str | None, stream: IO[str]) -> None:
    """A phase line for a big input, only on a terminal."""
    if path is None or path == "-" or not stream.isatty():
        return
    try:
        size = os.path.getsize(path)
    except OSError:
        return
    threshold = PROGRESS_BYTES // 50 if path.lower().endswith(RDFLIB_EXTENSIONS) else PROGRESS_BYTES
    if size >= threshold:
        shown = f"{size / (1 << 20):.0f} MB" if size >= 1 << 20 else f"{size >> 10} KB"
        stream.write(f"davuziri: {label} {path} ({shown})...\n")
        stream.flush()


def _source(name: str | None) -> Any:
    if name != "-":
        return name
    if sys.stdin is None:
        raise ValueError("standard input is closed; give the graph as a file")
    stdin = io.BytesIO(sys.stdin.buffer.read())
    stdin.name = "<stdin>"
    return stdin


def _identity(info: os.stat_result) -> tuple[int, int]:
    return info.st_dev, info.st_ino


def _read_path(label: str, given: str) -> str | None:
    """The file the readers will read for an argument, as they resolve it (a
    file: URL is a path): None when it names no file they would read."""
    from davuziri._inputs import Source

    try:
        return Source(given, label, label, None, "format", None).path
    except (OSError, ValueError, TypeError):
        return None


def _refuse_overwriting_inputs(output: str, inputs: list[tuple[str, str | None]]) -> None:
    """-o must not name an input under any name (a link, another path, a
    file: URL): the same device and inode, standard input's file included,
    is refused."""
    try:
        target = _identity(os.stat(output))
    except OSError:
        return  # not there yet, or opening it will say what is wrong
    for label, path in inputs:
        try:
            if path == "-":
                same = sys.stdin is not None and _identity(os.fstat(sys.stdin.fileno())) == target
                path = "standard input"
            else:
                read = _read_path(label, path) if path is not None else None
                same = read is not None and _identity(os.stat(read)) == target
        except (OSError, ValueError):
            continue
        if same:
            raise ValueError(f"the output file {output} is the {label} graph ({path}); "
                             "the report is never written over an input")


def _write(output: str, payload: bytes) -> None:
    """Writes the report to `output` whole or not at all: into a temporary file
    beside it, renamed over it once complete, so a failed write (a full disk)
    leaves the previous file as it was. A device or a pipe (/dev/stdout) is
    written to directly; a symbolic link keeps pointing at the file it names."""
    try:
        info: os.stat_result | None = os.stat(output)
    except OSError:
        info = None
    if info is not None and not stat.S_ISREG(info.st_mode):
        with open(output, "wb") as handle:
            handle.write(payload)
        return
    if info is not None and not os.access(output, os.W_OK):
        # A rename would get past a file its owner made read-only.
        raise PermissionError(13, "Permission denied", output)
    target = os.path.realpath(output)
    if info is not None:
        mode = stat.S_IMODE(info.st_mode)
    else:
        umask = os.umask(0)
        os.umask(umask)
        mode = 0o666 & ~umask
    folder, name = os.path.split(target)
    try:
        descriptor, temporary = tempfile.mkstemp(prefix=f".{name}.", suffix=".tmp", dir=folder)
    except OSError as error:
        raise OSError(error.errno, f"cannot write the report to {output}: {error.strerror}") from None
    try:
        with os.fdopen(descriptor, "wb") as stream:
            os.fchmod(stream.fileno(), mode)
            stream.write(payload)
            stream.flush()
            os.fsync(stream.fileno())
        os.replace(temporary, target)
    except BaseException as error:
        os.unlink(temporary)
        if isinstance(error, OSError):
            raise OSError(error.errno, f"cannot write the report to {output}: {error.strerror}") from None
        raise


def _render(fmt: str, outcome: Any) -> bytes:
    if fmt == "human":
        return str(outcome.text).encode("utf-8")
    if fmt in ("json", "turtle", "nt", "n3"):
        # Written by the module from its own report, however many results (its Turtle is N3 too).
        return bytes(outcome.document("turtle" if fmt == "n3" else fmt))
    from davuziri._xml import check_xml_writable

    check_xml_writable(outcome.graph, fmt, "the report")
    try:
        out = outcome.graph.serialize(format=fmt, encoding="utf-8")
    except Exception as error:  # noqa: BLE001 (rdflib's writers fail in their own ways: said on one line)
        reason = "it is nested too deeply" if isinstance(error, RecursionError) else str(error) or type(error).__name__
        raise ValueError(f"cannot write the report as {fmt}: {reason}") from None
    return out if isinstance(out, bytes) else out.encode("utf-8")


def _validation_only(args: argparse.Namespace) -> list[str]:
    """The options given that only validation takes (refused with --rules)."""
    given = [("-a/--advanced", args.rules), ("--abort", args.abort_on_first), ("--allow-info", args.allow_infos),
             ("-w/--allow-warnings", args.allow_warnings), ("--shape", bool(args.shapes_used)),
             (f"--graph-mode {args.graph_mode}", args.graph_mode != "data"),
             (f"-f {args.output_format}", args.output_format == "json")]
    return [option for option, on in given if on]


def _rule_limits(args: argparse.Namespace) -> dict[str, Any]:
    """The limits of the rules as the calls take them; the module checks their values."""
    return {"max_inference_passes": args.max_inference_passes, "max_inferred_triples": args.max_inferred_triples,
            "inference_time_limit": args.inference_time_limit}


def _infer_payload(args: argparse.Namespace) -> bytes:
    from davuziri._rules import infer_graph
    from davuziri._xml import check_xml_writable

    graph = infer_graph(_source(args.data), _source(args.shapes), _source(args.ont_graph),
                        data_graph_format=args.data_format, shacl_graph_format=args.shapes_format,
                        ont_graph_format=args.ont_format, on_unsupported=args.on_unsupported,
                        **_rule_limits(args))
    fmt = "turtle" if args.output_format == "human" else args.output_format
    check_xml_writable(graph, fmt, "the graph")
    out = graph.serialize(format=fmt, encoding="utf-8")
    return out if isinstance(out, bytes) else out.encode("utf-8")


def main(argv: Sequence[str] | None = None) -> int:
    """Run the command line with `argv` (default: sys.argv[1:]); returns the exit status."""
    parser = _parser()
    args = parser.parse_args(argv)
    if args.rules_only:
        refused = _validation_only(args)
        if refused:
            parser.error(f"{refused[0]} does not apply to --rules (it prints the data graph with the triples "
                         "the rules infer, no report)")

    # rdflib logs what it then raises (an IRI it cannot write); the error line says it once.
    quiet = logging.getLogger("rdflib")
    if not quiet.handlers:
        quiet.addHandler(logging.NullHandler())

    started = time.perf_counter()
    _progress("running the rules on" if args.rules_only else "validating", args.data, sys.stderr)
    failure = None
    try:
        inputs = [("data", args.data), ("shapes", args.shapes), ("ontology", args.ont_graph)]
        if sum(path == "-" for _, path in inputs) > 1:
            raise ValueError("standard input (-) can stand for one graph only")
        if args.output:
            _refuse_overwriting_inputs(args.output, inputs)
        if args.rules_only:
            payload, conforms = _infer_payload(args), True
        else:
            payload, conforms = _validate_payload(args)
        if args.output:
            _write(args.output, payload)
        else:
            sys.stdout.buffer.write(payload)
            sys.stdout.flush()
    except (OSError, ValueError, TypeError, OverflowError) as error:
        # OverflowError: a number out of the range its option takes (a negative limit).
        failure = _message(error)
    except MemoryError:
        # Said once the handler is left: until then the traceback keeps what
        # the failed run built, and printing could run out again inside the
        # handler (where the interpreter may spin rather than raise).
        failure = "out of memory"
    if failure is not None:
        print(f"davuziri: error: {failure}", file=sys.stderr)
        return EXIT_ERROR
    if args.debug:
        print(f"davuziri: done in {time.perf_counter() - started:.2f} s", file=sys.stderr)
    return EXIT_CONFORMS if conforms else EXIT_FAILS


def _validate_payload(args: argparse.Namespace) -> tuple[bytes, bool]:
    from davuziri._api import outcome_of

    outcome = outcome_of(
        _source(args.data), _source(args.shapes), _source(args.ont_graph),
        advanced=args.rules, data_graph_format=args.data_format, shacl_graph_format=args.shapes_format,
        ont_graph_format=args.ont_format, allow_infos=args.allow_infos,
        allow_warnings=args.allow_warnings, abort_on_first=args.abort_on_first,
        use_shapes=args.shapes_used, graph_mode=args.graph_mode, on_unsupported=args.on_unsupported,
        debug=args.debug, **_rule_limits(args))
    return _render(args.output_format, outcome), bool(outcome.conforms)


def _message(error: BaseException) -> str:
    if isinstance(error, OSError) and error.filename is not None:
        return f"{error.strerror}: {error.filename}"
    if isinstance(error, OSError) and error.strerror:
        return error.strerror  # not "[Errno 27] ..."
    return str(error)


if __name__ == "__main__":
    sys.exit(main())
