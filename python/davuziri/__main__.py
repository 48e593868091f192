"""The command line: ``davuziri DATA [-s SHAPES] ...`` and ``python -m davuziri``.

Exit status: 0 when the data conforms, 1 when it does not, 2 on bad input
(the message names the file, and the line and column where known)."""

from __future__ import annotations

import argparse
import io
import json
import os
import sys
import time
from typing import IO, Any, Sequence

from davuziri import __version__

EXIT_CONFORMS, EXIT_FAILS, EXIT_ERROR = 0, 1, 2
# Past this size a run takes seconds and a terminal is told what is going
# on; rdflib reads the formats the module does not about 50 times slower.
PROGRESS_BYTES = 64 << 20
RDFLIB_EXTENSIONS = (".jsonld", ".json", ".trig", ".nq", ".nquads")
OUTPUT_FORMATS = ("human", "turtle", "nt", "json", "xml", "json-ld", "n3")


def _parser() -> argparse.ArgumentParser:
    parser = argparse.ArgumentParser(
        prog="davuziri",
        description="Validate an RDF data graph against SHACL shapes. Exit status: 0 conforms, "
                    "1 does not conform, 2 bad input.")
    parser.add_argument("data", metavar="DATA", help="the data graph: a file, or - for standard input")
    parser.add_argument("-s", "--shapes", metavar="SHAPES",
                        help="the shapes graph (default: the shapes in the data graph)")
    parser.add_argument("-e", "--ont-graph", metavar="ONTOLOGY", help="a graph added to the data graph")
    parser.add_argument("-f", "--output-format", choices=OUTPUT_FORMATS, default="human",
                        help="how to print the report (default: human)")
    parser.add_argument("-o", "--output", metavar="FILE", help="write the report to FILE instead of stdout")
    parser.add_argument("--rules", "-a", "--advanced", dest="rules", action="store_true",
                        help="run the SHACL rules of the shapes graph before validating")
    parser.add_argument("--format", "-df", "--data-file-format", dest="data_format", metavar="FMT",
                        help="the data's format: turtle, nt, xml, trig, nquads, n3, json-ld "
                             "(default: from the extension, else guessed)")
    parser.add_argument("--shapes-format", "-sf", "--shacl-file-format", dest="shapes_format", metavar="FMT",
                        help="the shapes graph's format")
    parser.add_argument("--ont-format", "-ef", "--ont-file-format", dest="ont_format", metavar="FMT",
                        help="the ontology graph's format")
    parser.add_argument("--allow-infos", action="store_true", help="results of severity Info still conform")
    parser.add_argument("-w", "--allow-warnings", action="store_true",
                        help="results of severity Info or Warning still conform")
    parser.add_argument("--abort", dest="abort_on_first", action="store_true",
                        help="report only the first result")
    parser.add_argument("--shape", dest="shapes_used", metavar="IRI", action="append",
                        help="validate only this shape (repeatable)")
    parser.add_argument("--graph-mode", choices=("data", "union", "union-all"), default="data",
                        help="which graphs are read as data (default: data)")
    parser.add_argument("-d", "--debug", action="store_true", help="log timings on stderr")
    parser.add_argument("--version", action="version", version=f"davuziri {__version__}")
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
    stdin = io.BytesIO(sys.stdin.buffer.read())
    stdin.name = "<stdin>"
    return stdin


def _render(fmt: str, outcome: Any) -> bytes:
    if fmt == "human":
        # The module's summary as is when nothing was merged: no report graph to build.
        return str(outcome.text).encode("utf-8")
    conforms, graph, _ = outcome.combined()
    if fmt == "json":
        from davuziri._report import report_json

        return (json.dumps(report_json(conforms, graph), indent=2, ensure_ascii=False) + "\n").encode("utf-8")
    out = graph.serialize(format=fmt, encoding="utf-8")
    return out if isinstance(out, bytes) else out.encode("utf-8")


def main(argv: Sequence[str] | None = None) -> int:
    """Run the command line with `argv` (default: sys.argv[1:]); returns the exit status."""
    args = _parser().parse_args(argv)
    from davuziri._api import outcome_of

    started = time.perf_counter()
    _progress("validating", args.data, sys.stderr)
    try:
        outcome = outcome_of(
            _source(args.data), _source(args.shapes), _source(args.ont_graph),
            advanced=args.rules, data_graph_format=args.data_format, shacl_graph_format=args.shapes_format,
            ont_graph_format=args.ont_format, allow_infos=args.allow_infos,
            allow_warnings=args.allow_warnings, abort_on_first=args.abort_on_first,
            use_shapes=args.shapes_used, graph_mode=args.graph_mode, debug=args.debug)
        payload = _render(args.output_format, outcome)
        conforms = outcome.conforms
        if args.output:
            with open(args.output, "wb") as handle:
                handle.write(payload)
        else:
            sys.stdout.buffer.write(payload)
            sys.stdout.flush()
    except (OSError, ValueError, TypeError) as error:
        print(f"davuziri: error: {_message(error)}", file=sys.stderr)
        return EXIT_ERROR
    if args.debug:
        print(f"davuziri: done in {time.perf_counter() - started:.2f} s", file=sys.stderr)
    return EXIT_CONFORMS if conforms else EXIT_FAILS


def _message(error: BaseException) -> str:
    if isinstance(error, OSError) and error.filename is not None:
        return f"{error.strerror}: {error.filename}"
    return str(error)


if __name__ == "__main__":
    sys.exit(main())
