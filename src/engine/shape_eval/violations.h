#pragma once
// Why a shape fails at a focus node: explain_shape_failure walks the failing
// shape tree and returns one Reason per failing constraint (node, path,
// generated message, author message, severity, counts and SPARQL
// diagnostics). A visited set of (shape, node) pairs explains each pair once
// per walk, which ends cycles through recursive shapes and keeps shared
// sub-results linear. The walk recurses on the call stack only as deep as the
// shapes nest plus one level per value a universally quantified count
// descends into; past ExplainLimits::max_depth it stops with a reason that
// names the limit. Nothing fails.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/flat_hash_table.h"

#include "algebra/constraint_kind.h"
#include "algebra/severity.h"
#include "algebra/shape.h"
#include "engine/shacl_sparql/compiled_constraint.h"
#include "engine/shacl_sparql/diagnostic.h"
#include "engine/shape_eval/evaluation.h"

namespace vezuzo::shape_eval {

inline constexpr std::uint64_t kUnsetStatement = ~std::uint64_t{0};

struct Reason {
  rdf::Term value;
  std::optional<std::string> path;
  std::string message;
  std::optional<std::string> author_message;
  algebra::Severity severity;
  algebra::Shape constraint;
  algebra::ConstraintKind constraint_kind = algebra::ConstraintKind::Unknown;
  ShapeId constraint_id = 0;
  ShapeId failing_shape_id = 0;
  std::uint64_t statement_id = kUnsetStatement;
  std::optional<std::uint64_t> observed_count;
  std::optional<shacl_sparql::SparqlDiagnostic> sparql_diagnostic;
  std::vector<Reason> alternative_reasons;
};

struct Violation {
  rdf::Term focus_node;
  std::vector<Reason> reasons;
  algebra::Severity severity;
  std::uint64_t statement_id = 0;
};

struct PairHash {
  std::size_t operator()(const std::pair<ShapeId, rdf::Term>& p) const {
    return rdf::TermHash{}(p.second) * 31 + p.first;
  }
};
using VisitedSet = base::FlatHashSet<std::pair<ShapeId, rdf::Term>, PairHash>;

struct ExplainLimits {
  // Nested explanation steps of one walk.
  std::uint32_t max_depth = 400;
};

// The state of one (focus, statement) walk.
struct ExplainState {
  VisitedSet visited;
  ExplainLimits limits;
  std::uint32_t depth = 0;
};

std::vector<Reason> explain_shape_failure(EvaluationContext& ctx, const rdf::Term& focus,
                                          ShapeId shape, const std::optional<std::string>& path,
                                          const algebra::Severity& severity, ExplainState& walk);

std::vector<Reason> explain_count_failure(EvaluationContext& ctx, const rdf::Term& focus,
                                          ShapeId shape, const algebra::Shape::Count& count,
                                          const algebra::Severity& severity, ExplainState& walk);

Reason make_reason(const algebra::ShapeArena& arena, ShapeId shape, rdf::Term value,
                   std::optional<std::string> path, algebra::Severity severity,
                   std::string message, std::optional<std::string> author_message = std::nullopt,
                   std::vector<Reason> alternatives = {},
                   std::optional<shacl_sparql::SparqlDiagnostic> diagnostic = std::nullopt);

std::vector<Reason> atom_reason(const algebra::ShapeArena& arena, bool holds,
                                const rdf::Term& focus, ShapeId shape,
                                const std::optional<std::string>& path,
                                const algebra::Severity& severity, std::string message);

Reason sparql_row_reason(const shacl_sparql::ConstraintRow& row,
                         const algebra::SparqlConstraint& constraint, const rdf::Term& focus,
                         const algebra::ShapeArena& arena, const algebra::Prefixes& prefixes,
                         ShapeId shape, const std::optional<std::string>& path,
                         const algebra::Severity& severity,
                         const std::optional<shacl_sparql::SparqlDiagnostic>& diagnostic);

// The full IRI of a severity (sh:Info, sh:Warning, sh:Violation, or the custom IRI).
std::string severity_iri(const algebra::Severity& severity);

}  // namespace vezuzo::shape_eval
