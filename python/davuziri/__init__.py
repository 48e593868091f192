"""davuziri: a SHACL engine with a native core.

Validate a data graph against a shapes graph, as with pySHACL::

    import davuziri

    conforms, results_graph, results_text = davuziri.validate(
        "examples/data.ttl", shacl_graph="examples/shapes.ttl")
    print(results_text)

Graphs may be rdflib graphs, paths, bytes or binary file objects; SHACL
rules run with ``advanced=True``. The same from a shell::

    davuziri examples/data.ttl -s examples/shapes.ttl

Beyond ``validate``: ``PreparedValidator`` compiles shapes once for many
data graphs (and threads), ``EvidenceSession`` explains why data passed or
failed, ``RepairSession`` plans and checks repairs. Bad input raises
``FileNotFoundError`` and its kin for paths, ``TypeError`` naming the
argument, and ``ParseError`` (a ``ValueError``) naming the input, path, line
and column.
"""

from davuziri import _vezuzo
from davuziri._errors import ParseError
from davuziri._vezuzo import (
    AlgebraResult,
    ChildEvaluation,
    Choice,
    ChoiceKind,
    ConformanceRun,
    Constraint,
    ConstraintKind,
    EvaluationProgress,
    EvidenceKind,
    EvidenceNode,
    EvidenceRun,
    EvidenceSession,
    Failure,
    FocusEvaluation,
    Hole,
    InferResult,
    Instantiated,
    MissingObligation,
    PanicException,
    PathSupport,
    PreparedValidator,
    PropertyWitness,
    Reason,
    RepairDelta,
    RepairOrigin,
    RepairOutcome,
    RepairPlan,
    RepairSession,
    RepairTree,
    SatAtom,
    SatKind,
    Satisfaction,
    SelectedPair,
    SparqlDiagnostic,
    StatementEvaluation,
    Target,
    TargetKind,
    Violation,
    W3cResult,
    WitnessAtom,
    WitnessKind,
    __version__,
    expand_evidence_json,
    version,
)

# Neither typing nor __future__: importing the package loads nothing beyond it.
TYPE_CHECKING = False
if TYPE_CHECKING:
    from davuziri._api import validate

__all__ = [
    "AlgebraResult", "ChildEvaluation", "Choice", "ChoiceKind", "ConformanceRun", "Constraint",
    "ConstraintKind", "EvaluationProgress", "EvidenceKind", "EvidenceNode", "EvidenceRun", "EvidenceSession",
    "Failure", "FocusEvaluation", "Hole", "InferResult", "Instantiated", "MissingObligation", "PanicException",
    "ParseError", "PathSupport", "PreparedValidator", "PropertyWitness", "Reason", "RepairDelta", "RepairOrigin",
    "RepairOutcome", "RepairPlan", "RepairSession", "RepairTree", "SatAtom", "SatKind", "Satisfaction",
    "SelectedPair", "SparqlDiagnostic", "StatementEvaluation", "Target", "TargetKind", "Violation",
    "W3cResult", "WitnessAtom", "WitnessKind", "__version__", "expand_evidence_json", "validate", "version",
]


def __getattr__(name: str) -> object:
    """Loads validate on first use: it needs rdflib, importing the package must not."""
    if name == "validate":
        from davuziri._api import validate

        globals()["validate"] = validate
        return validate
    raise AttributeError(f"module 'davuziri' has no attribute {name!r}")


def __dir__() -> list[str]:
    """The package's names, validate included before it is loaded."""
    return sorted(set(globals()) | {"validate"})
