// Placeholders until the real classes land; calling them is refused.

#include "python/evidence_run/classes.h"

namespace vezuzo::python::evidence_run {
namespace {
// Defines seven ClassDefs that share one empty payload type, Pending, and give nothing but a
// Python name: no methods, getters, slots or constructor are set here.
struct Pending {
  static constexpr bool kFrozen = true;
};
}  // namespace

// These stand outside the unnamed namespace so that other sources, such as run_builder.cpp, can
// link to them.
frame::ClassDef evidence_run_class = frame::ClassDef::of<Pending>({.name = "EvidenceRun"});
frame::ClassDef statement_evaluation_class = frame::ClassDef::of<Pending>({.name = "StatementEvaluation"});
frame::ClassDef focus_evaluation_class = frame::ClassDef::of<Pending>({.name = "FocusEvaluation"});
frame::ClassDef evaluation_progress_class = frame::ClassDef::of<Pending>({.name = "EvaluationProgress"});
frame::ClassDef child_evaluation_class = frame::ClassDef::of<Pending>({.name = "ChildEvaluation"});
frame::ClassDef conformance_run_class = frame::ClassDef::of<Pending>({.name = "ConformanceRun"});
frame::ClassDef selected_pair_class = frame::ClassDef::of<Pending>({.name = "SelectedPair"});

}  // namespace vezuzo::python::evidence_run
