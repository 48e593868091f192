import importlib
import inspect
import os
import pathlib
import subprocess
import sys
import textwrap

import pytest

import davuziri
from davuziri import _vezuzo


def test_version_function_and_attribute_agree():
    assert _vezuzo.version() == "0.5.1"
    assert _vezuzo.__version__ == "0.5.1"
    assert davuziri.__version__ == "0.5.1"


# Start-up order of every name; the module registers those that exist so far,
# each in its place.
START_UP_ORDER = [
    "__version__", "PanicException", "SparqlDiagnostic", "ConstraintKind", "Constraint", "Reason", "Violation",
    "AlgebraResult", "W3cResult", "InferResult", "PropertyWitness", "PreparedValidator", "version",
    "_validate_algebra", "_validate_w3c", "_infer", "_write_report", "expand_evidence_json", "EvidenceSession",
    "EvidenceRun", "StatementEvaluation", "FocusEvaluation", "EvaluationProgress", "ChildEvaluation",
    "EvidenceNode", "PathSupport", "MissingObligation", "ConformanceRun", "SelectedPair",
    "RepairSession", "Failure", "Satisfaction", "Target", "TargetKind", "EvidenceKind", "WitnessAtom",
    "WitnessKind", "SatAtom", "SatKind", "RepairTree", "RepairOrigin", "Hole", "Choice", "ChoiceKind",
    "RepairPlan", "Instantiated", "RepairDelta", "RepairOutcome",
]


def test_all_lists_added_names_in_start_up_order_and_each_exists():
    names = _vezuzo.__all__
    assert names[0] == "__version__"
    assert set(names) <= set(START_UP_ORDER)
    assert names == [n for n in START_UP_ORDER if n in names]
    assert len(set(names)) == len(names)
    for name in names:
        assert hasattr(_vezuzo, name), name


def test_module_doc_is_empty():
    assert _vezuzo.__doc__ == ""


@pytest.mark.parametrize("args,kwargs", [((1,), {}), ((), {"x": 1})])
def test_version_takes_no_arguments(args, kwargs):
    with pytest.raises(TypeError):
        _vezuzo.version(*args, **kwargs)


def test_functions_are_bound_to_the_module():
    assert _vezuzo.version.__self__ is _vezuzo
    assert _vezuzo.version.__module__ == _vezuzo.__name__
    assert _vezuzo.version.__text_signature__ == "()"
    assert str(inspect.signature(_vezuzo.version)) == "()"


def test_fresh_import_builds_a_new_module_with_new_functions_and_the_same_classes():
    old = sys.modules.pop("davuziri._vezuzo")
    try:
        fresh = importlib.import_module("davuziri._vezuzo")
        assert fresh is not old
        assert fresh.version is not old.version
        assert fresh.version.__self__ is fresh
        assert fresh.__all__ == old.__all__
        assert fresh.__all__ is not old.__all__
        assert fresh.SparqlDiagnostic is old.SparqlDiagnostic
        assert fresh.ConstraintKind is old.ConstraintKind
        assert fresh.ConstraintKind.Top is old.ConstraintKind.Top
    finally:
        sys.modules["davuziri._vezuzo"] = old


def test_importing_does_not_import_other_modules():
    # A fresh interpreter: importing the extension pulls in no json or collections.abc.
    code = (
        "import sys; before = set(sys.modules); import davuziri._vezuzo; "
        "print(sorted(m for m in set(sys.modules) - before if not m.startswith('davuziri')))"
    )
    out = subprocess.run([sys.executable, "-c", code], check=True, capture_output=True, text=True,
                         env=_env()).stdout.strip()
    assert out == "[]"


def test_a_second_interpreter_is_refused_with_a_clear_import_error():
    code = textwrap.dedent("""
        import davuziri._vezuzo
        import _xxsubinterpreters as interpreters
        interp = interpreters.create()
        try:
            interpreters.run_string(interp, "import davuziri._vezuzo")
        except interpreters.RunFailedError as e:
            print("refused:", e)
        else:
            print("loaded")
        interpreters.destroy(interp)
    """)
    out = subprocess.run([sys.executable, "-c", code], check=True, capture_output=True, text=True,
                         env=_env()).stdout
    assert out.startswith("refused:")
    assert "ImportError" in out
    assert "_vezuzo cannot be loaded into a second interpreter of the process" in out


def _env():
    env = dict(os.environ)
    env["PYTHONPATH"] = str(pathlib.Path(davuziri.__file__).resolve().parents[1])
    return env
