#pragma once
// Lowering of a parsed SELECT or ASK query into a NativePlan. Lowering is
// pure and either succeeds whole or gives one reason text (the first met in
// lowering order); a reason is not an error: the caller runs such a query on
// the SPARQL evaluator and keeps the text.
//
// A construct is lowered only where the native plan's answers are the
// evaluator's answers. Besides the constructs the executor has no node for,
// that refuses: sub-selects, a dataset clause, a FILTER or BIND that would
// see variables of patterns outside its own group, a BIND to a variable
// that may already be bound, a zero-length path step from a variable whose
// value may not be a node of the graph, and a GRAPH whose pattern can match
// without any triple of that graph (the evaluator gives no rows for a graph
// the dataset lacks).
//
// Pre-bound values (any term, blank nodes included) are given in
// LowerOptions::prebound and become constants of the plan, as the
// evaluator's pre-binding makes them. A blank node found in the parsed query
// is always a query variable, so a pre-bound blank node must come this way,
// never substituted into the algebra.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "opt/sparql_native/native_plan.h"
#include "opt/sparql_native/plan_statistics.h"
#include "sparql/algebra/query.h"

namespace vezuzo::opt::sparql_native {

inline constexpr std::size_t kDefaultMaxLoweringDepth = 400;

struct LowerOptions {
  // With statistics, BGPs and joins of BGPs and paths are ordered by
  // estimate; without, the query's order is kept.
  const StatisticsSource* statistics = nullptr;
  // (variable name without "?", value). The name "this" is not allowed here:
  // the focus is bound by the plan's seed.
  std::vector<std::pair<std::string, rdf::Term>> prebound;
  // Deepest nesting of patterns, expressions and paths that is lowered;
  // deeper queries get a reason naming the limit.
  std::size_t max_depth = kDefaultMaxLoweringDepth;
};

struct Lowering {
  std::optional<NativePlan> plan;
  std::string reason;  // set exactly when plan is absent
  bool lowered() const { return plan.has_value(); }
};

Lowering lower_sparql_native(const sparql::Query& query, const LowerOptions& options = {});
Lowering lower_sparql_native(const sparql::Query& query, const StatisticsSource* statistics);

// A SPARQL property path as an algebra Path, built with the simplifying
// constructors; fails (with no text) on a negated property set anywhere or
// on nesting deeper than sparql::kMaxAlgebraDepth.
std::optional<algebra::Path> property_path_to_path(const sparql::PropertyPath& path);

// Reason texts.
namespace reason {
inline constexpr std::string_view kConstruct = "CONSTRUCT query";
inline constexpr std::string_view kDescribe = "DESCRIBE query";
inline constexpr std::string_view kOptional = "OPTIONAL";
inline constexpr std::string_view kLateral = "LATERAL";
inline constexpr std::string_view kVariableGraph = "variable GRAPH name";
inline constexpr std::string_view kMinus = "MINUS";
inline constexpr std::string_view kValues = "inline VALUES";
inline constexpr std::string_view kOrderBy = "ORDER BY";
inline constexpr std::string_view kReduced = "REDUCED";
inline constexpr std::string_view kSlice = "LIMIT/OFFSET";
inline constexpr std::string_view kGroup = "aggregates (GROUP BY)";
inline constexpr std::string_view kService = "SERVICE";
inline constexpr std::string_view kNegatedSet = "negated property set";
inline constexpr std::string_view kNegatedSetInClosure = "negated property set in closure";
inline constexpr std::string_view kOrderedComparison = "ordered comparison";
inline constexpr std::string_view kIn = "IN";
inline constexpr std::string_view kIf = "IF";
inline constexpr std::string_view kCoalesce = "COALESCE";
inline constexpr std::string_view kFunctionCall = "function call";
inline constexpr std::string_view kArithmetic = "arithmetic";
// Refusals that keep native answers equal to the evaluator's.
inline constexpr std::string_view kDatasetClause = "FROM or FROM NAMED";
inline constexpr std::string_view kSubquery = "subquery";
inline constexpr std::string_view kDistinctWithoutProjection = "DISTINCT without projection";
inline constexpr std::string_view kFilterScope = "FILTER reading a variable bound outside its group";
inline constexpr std::string_view kBindScope = "BIND reading a variable bound outside its group";
inline constexpr std::string_view kBindBound = "BIND to a variable that may be bound";
inline constexpr std::string_view kZeroLengthJoin =
    "zero-length path from a variable bound by another pattern";
inline constexpr std::string_view kGraphWithoutTriples = "GRAPH pattern that can match no triple";
inline constexpr std::string_view kGraphNotIri = "GRAPH name that is not an IRI";
inline constexpr std::string_view kPreboundThis = "pre-bound value for this";
// Followed by the limit and ")".
inline constexpr std::string_view kTooDeep = "query nested too deeply (more than ";
}  // namespace reason

}  // namespace vezuzo::opt::sparql_native
