"""Validates the example library data against its shapes and prints the
summary; run from anywhere."""

import pathlib

from davuziri import _vezuzo

here = pathlib.Path(__file__).resolve().parent
result = _vezuzo._validate_w3c(data_path=str(here / "data.ttl"), shapes_path=str(here / "shapes.ttl"))
print(result.results_text, end="")
