#pragma once
// Classes of this folder, as the module registers them.

#include "python/frame/class_table.h"

namespace vezuzo::python::evidence_run {

extern frame::ClassDef evidence_run_class;
extern frame::ClassDef statement_evaluation_class;
extern frame::ClassDef focus_evaluation_class;
extern frame::ClassDef evaluation_progress_class;
extern frame::ClassDef child_evaluation_class;
extern frame::ClassDef conformance_run_class;
extern frame::ClassDef selected_pair_class;

}  // namespace vezuzo::python::evidence_run
