#pragma once
// NativePlan: a SPARQL SELECT or ASK query lowered for the native executor. A
// plan is a flat list of nodes that read and bind numbered variable slots;
// every node reads only nodes with smaller indexes, node 0 is the main Seed
// and there is no join node (a join is a chain of nodes). Terms stay RDF
// terms; turning them into dataset ids is the executor's business.
//
// Meaning the executor must keep, so native and evaluator answers agree:
// every NativeExpr computes what the SPARQL evaluator computes for the
// expression it was lowered from: Equal is SPARQL "=" (sparql::values_equal:
// numbers by value, 1 = 1.0; an IRI and a literal are unequal, not an error),
// truth values are sparql::effective_boolean_value, Str and StrStarts are the
// evaluator's STR and STRSTARTS. A PathScan walks its path as a set per
// start term; kind 0 is zero-or-more, 1 one-or-more, 2 zero-or-one.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "algebra/path.h"
#include "rdf/term.h"

namespace vezuzo::opt::sparql_native {

using Slot = std::uint32_t;
using NodeIndex = std::uint32_t;

// A term position of a scan: a slot, or a constant term. Constants are IRIs
// and literals, and blank nodes only for pre-bound values (a blank node
// written in the query is a slot). A predicate constant is an IRI unless a
// pre-bound value put another term there; it then matches nothing.
struct PlanTerm {
  std::variant<Slot, rdf::Term> value;

  PlanTerm() = default;
  PlanTerm(Slot slot) : value(slot) {}
  PlanTerm(rdf::Term term) : value(std::move(term)) {}
  bool is_slot() const { return value.index() == 0; }
  Slot slot() const { return std::get<0>(value); }
  const rdf::Term& term() const { return std::get<1>(value); }
  friend bool operator==(const PlanTerm&, const PlanTerm&) = default;
};

enum class NativeExprKind : std::uint8_t {
  Constant,   // term
  Variable,   // slot
  Bound,      // slot
  Not,        // one operand
  And,        // two operands, left then right
  Or,
  SameTerm,
  Equal,
  Str,        // one operand
  StrStarts,  // text operand, prefix operand
  Exists,     // node: last node of a sub-plan starting at its own Seed
};

struct NativeExpr {
  NativeExprKind kind = NativeExprKind::Constant;
  rdf::Term term;
  Slot slot = 0;
  NodeIndex node = 0;
  std::vector<NativeExpr> operands;

  static NativeExpr constant(rdf::Term term);
  static NativeExpr variable(Slot slot);
  static NativeExpr bound(Slot slot);
  static NativeExpr exists(NodeIndex node);
  static NativeExpr unary(NativeExprKind kind, NativeExpr operand);
  static NativeExpr binary(NativeExprKind kind, NativeExpr left, NativeExpr right);
  friend bool operator==(const NativeExpr&, const NativeExpr&) = default;
};

struct Seed {
  friend bool operator==(const Seed&, const Seed&) = default;
};
// Every input row extended by each matching triple.
struct TripleScan {
  PlanTerm subject, predicate, object;
  std::optional<rdf::Term> graph;  // absent: the default graph
  NodeIndex input = 0;
  friend bool operator==(const TripleScan&, const TripleScan&) = default;
};
// Every input row extended by each pair the closure of `path` connects.
struct PathScan {
  PlanTerm subject, object;
  algebra::Path path;
  std::optional<rdf::Term> graph;
  std::uint8_t closure = 0;
  NodeIndex input = 0;
  friend bool operator==(const PathScan&, const PathScan&) = default;
};
// The rows of left, then those of right; both read the same input.
struct Union {
  NodeIndex left = 0, right = 0;
  friend bool operator==(const Union&, const Union&) = default;
};
struct Filter {
  NativeExpr condition;
  NodeIndex input = 0;
  friend bool operator==(const Filter&, const Filter&) = default;
};
// Binds slot to the expression's value; no value leaves the row as it is.
// The lowering makes one only where the slot is unbound in every input row.
struct Extend {
  NativeExpr expression;
  NodeIndex input = 0;
  Slot slot = 0;
  friend bool operator==(const Extend&, const Extend&) = default;
};
// Only at the root of a plan (a sub-select is never lowered).
struct Project {
  std::vector<Slot> slots;
  NodeIndex input = 0;
  friend bool operator==(const Project&, const Project&) = default;
};
struct Distinct {
  NodeIndex input = 0;
  friend bool operator==(const Distinct&, const Distinct&) = default;
};

using PlanNode = std::variant<Seed, TripleScan, PathScan, Union, Filter, Extend, Project, Distinct>;

struct NativePlan {
  std::vector<PlanNode> nodes;
  // Slot names: query variables without "?", query blank nodes as "_:label",
  // sequence-path intermediates as "?path" and a number.
  std::vector<std::string> variables;
  NodeIndex root = 0;
  Slot this_slot = 0;
  bool is_ask = false;

  // Linear search of the slot names.
  std::optional<Slot> var_index(std::string_view name) const;
};

// One line per node, "<index> <kind> <fields>", then "root <index>" and
// "ask" or "select". Slots show as their names ("?x", "_:b", "?path0"),
// constants in N-Triples form (a constant blank node as "const(_:b)"),
// paths in the algebra's plain notation.
std::string render_native_plan(const NativePlan& plan);
std::string render_native_expr(const NativePlan& plan, const NativeExpr& expr);

}  // namespace vezuzo::opt::sparql_native
