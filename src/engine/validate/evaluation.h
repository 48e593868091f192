#pragma once
// Shape evaluation: whether a focus term conforms to a shape of an arena.
// Memoised per context and coinductive: a (shape, focus) pair met again while
// it is still being evaluated is assumed to hold (greatest fixed point).
// Evaluation runs on an explicit stack, so data chains of any length through
// recursive shapes cost heap, not call stack. Pairs that rested on an
// assumption are memoised once the assumption is settled (the outermost pair
// of their cycle finished and no assumed pair turned out false), so
// diamond-shaped and cyclic data cost linear time. Node-expression filters
// nest evaluations; their nesting is capped (EvaluationLimits) and the cap
// fails the expression with a recorded error text. Nothing else fails.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "algebra/node_expr.h"
#include "algebra/path.h"
#include "algebra/prefixes.h"
#include "algebra/shape_arena.h"
#include "engine/dataset/access.h"
#include "engine/shacl_sparql/sparql_context.h"
#include "rdf/term.h"

namespace vezuzo::validate {

using algebra::ShapeId;
using TermSet = dataset::TermSet;

struct EvaluationLimits {
  // Node-expression filters evaluated inside node-expression filters.
  std::uint32_t max_expression_nesting = 256;
  // Argument combinations one function expression may call.
  std::uint64_t max_function_calls = 100000;
};

struct EvalResult {
  bool holds = true;
  bool assumption_free = true;
};

class EvaluationContext {
 public:
  // The arena and names must outlive the context; sparql may be null when
  // no Sparql shape, SPARQL target or function expression is met.
  EvaluationContext(const dataset::GraphAccess& graph, const algebra::ShapeArena& arena,
                    algebra::Prefixes prefixes, shacl_sparql::SparqlContext* sparql,
                    EvaluationLimits limits = {});
  EvaluationContext(const EvaluationContext&) = delete;
  EvaluationContext& operator=(const EvaluationContext&) = delete;
  // Flushes the counters into the thread's profile when it was on.
  ~EvaluationContext();

  const dataset::GraphAccess& graph;
  const algebra::ShapeArena& arena;
  algebra::Prefixes prefixes;
  shacl_sparql::SparqlContext* sparql;
  EvaluationLimits limits;
  bool profile_on = false;

  std::uint64_t memo_hits = 0;
  std::uint64_t evaluations = 0;
  std::uint64_t memo_stores = 0;
  std::uint64_t assumed = 0;
  std::uint64_t unmemoised = 0;

  // Texts of limits met during the run, each once, in the order met.
  std::vector<std::string> errors;

  // The settled result of the pair, if memoised.
  std::optional<bool> memoised(ShapeId shape, const rdf::Term& focus) const;
  std::uint64_t memo_size() const;

  struct Internal;  // evaluation machinery, in evaluation.cpp
  friend struct Internal;

 private:
  struct Frame;
  struct Provisional;
  std::vector<absl::flat_hash_map<rdf::Term, bool, rdf::TermHash>> memo_;
  // The frame index of each pair under evaluation.
  std::vector<absl::flat_hash_map<rdf::Term, std::uint32_t, rdf::TermHash>> in_progress_;
  std::vector<Frame> frames_;
  std::vector<Provisional> provisional_;
  std::uint32_t expression_nesting_ = 0;
};

// The conformance test; the shape id must index the context's arena.
EvalResult evaluate_shape_atom(EvaluationContext& ctx, const rdf::Term& focus, ShapeId shape);

// The terms a node expression yields at the focus. A filter evaluation that
// rested on an assumption clears *assumption_free (never sets it).
TermSet eval_node_expression_set(EvaluationContext& ctx, const rdf::Term& focus,
                                 const algebra::NodeExpr& expr, bool* assumption_free);

// Lt (or_equal false) and Le: every path value compares below (or equal to)
// every value of the predicate; either set empty holds.
bool compare_path_values(const dataset::GraphAccess& graph, const rdf::Term& focus,
                         const algebra::Path& path, const rdf::Term& predicate, bool or_equal);

// The predicates of the focus's outgoing edges outside the allowed set
// (IRI terms, ascending by text, no repeats), as the Closed test sees them.
std::vector<rdf::Term> unexpected_predicates(const dataset::GraphAccess& graph,
                                             const rdf::Term& focus,
                                             const std::vector<rdf::Term>& allowed);

// Whether every term is the literal "true" typed xsd:boolean; empty fails.
bool expression_set_holds(const TermSet& values);

}  // namespace vezuzo::validate
