"""Validates the example library data against its shapes and prints the
summary; run from anywhere."""

import pathlib

import davuziri

here = pathlib.Path(__file__).resolve().parent
conforms, results_graph, results_text = davuziri.validate(here / "data.ttl", here / "shapes.ttl")
print(results_text, end="")
