"""Makes the tests import the freshly built module, never an installed copy."""

import os
import pathlib
import sys

ROOT = pathlib.Path(__file__).resolve().parents[2]
BUILD_PYTHON = pathlib.Path(
    os.environ.get("VEZUZO_BUILD_PYTHON", ROOT / "build" / "release" / "python")
)

if not (BUILD_PYTHON / "davuziri").is_dir():
    raise RuntimeError(f"no built package at {BUILD_PYTHON}; run scripts/build first")
sys.path.insert(0, str(BUILD_PYTHON))

import davuziri  # noqa: E402

if pathlib.Path(davuziri.__file__).resolve().parent != (BUILD_PYTHON / "davuziri").resolve():
    raise RuntimeError(f"davuziri imported from {davuziri.__file__}, not from {BUILD_PYTHON}")
