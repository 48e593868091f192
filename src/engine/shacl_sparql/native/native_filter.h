#pragma once
// FILTER conditions and BIND values of native plans over one row. Every form
// computes what the SPARQL evaluator computes: "=" is value equality
// (sparql::values_equal), truth is the effective boolean value, STR and
// STRSTARTS are the evaluator's own, errors follow SPARQL's three-valued
// logic. An error is a value (Truth::Error, or no term), never a failure;
// failures are only those of an EXISTS sub-plan (row limit) and interning.

#include <cstdint>
#include <optional>

#include "base/result.h"
#include "engine/shacl_sparql/native/exec_context.h"
#include "opt/sparql_native/native_plan.h"

namespace vezuzo::shacl_sparql {

enum class Truth : std::uint8_t { False, True, Error };

base::Result<Truth> eval_native_filter(NativeExecContext& context,
                                       const opt::sparql_native::NativeExpr& expr,
                                       const NativeRow& row);
// The value of the expression; none for unbound or an error.
base::Result<std::optional<TermId>> eval_native_term(NativeExecContext& context,
                                                     const opt::sparql_native::NativeExpr& expr,
                                                     const NativeRow& row);

// Truth of a term as the evaluator reads it.
Truth effective_boolean_value(const rdf::Term& term);

}  // namespace vezuzo::shacl_sparql
