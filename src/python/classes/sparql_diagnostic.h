#pragma once
// The Python class SparqlDiagnostic: what a failed SPARQL-based constraint
// ran, what it was bound to and what it returned, with terms as N-Triples
// texts. Read-only; made only by the module.

#include "engine/report/summaries.h"
#include "engine/shacl_sparql/diagnostic.h"
#include "python/frame/class_table.h"
#include "python/frame/field_getters.h"

namespace vezuzo::python::classes {

using SparqlDiagnosticRecord = report::SparqlDiagnosticTexts;

extern frame::ClassDef sparql_diagnostic_class;

// A new SparqlDiagnostic object copied from the engine record.
frame::Result<frame::PyRef> sparql_diagnostic_to_py(const shacl_sparql::SparqlDiagnostic& diagnostic);

}  // namespace vezuzo::python::classes
