#pragma once
// Triple rules: the node expressions of a rule head evaluated for one focus
// node, and the candidate triples made of the three value sets. Problems
// (an unknown function, a failing function call) become diagnostic texts;
// the one error is a function whose argument combinations would pass the
// call limit, so data-sized argument sets cannot run away. Function calls
// mint fresh values (BNODE(), UUID()...) as a function of the rule, the
// call and the focus.

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "algebra/node_expr.h"
#include "algebra/shape_id.h"
#include "base/result.h"
#include "engine/dataset/access.h"
#include "engine/dataset/frozen_dataset.h"
#include "engine/shacl_sparql/sparql_context.h"
#include "parse/lower/sparql_functions.h"
#include "rdf/term.h"
#include "rdf/triple.h"

namespace vezuzo::rules {

using TermSet = dataset::TermSet;
// Distinct texts, ascending by bytes.
using Diagnostics = std::set<std::string>;

// Shape conformance as one rule run sees it (conditions and filter shapes);
// one instance per rule run, so memoised answers never outlive a commit.
class ShapeConformance {
 public:
  virtual ~ShapeConformance() = default;
  virtual bool conforms(const rdf::Term& node, algebra::ShapeId shape) = 0;
};

struct NodeExprLimits {
  // Argument combinations one function expression may call for one focus.
  std::uint64_t max_function_calls = 100000;
};

// What evaluating one rule's expressions needs besides the expression.
struct RuleExprScope {
  const dataset::GraphAccess& graph;
  ShapeConformance& shapes;
  shacl_sparql::SparqlContext& sparql;
  const std::vector<parse::lower::SparqlFunctionDef>& functions;
  Diagnostics& diagnostics;
  NodeExprLimits limits;
  // Names the rule in what its function calls mint: a call mints from this,
  // the function, the focus and the arguments, so the same call over the
  // same data mints the same values (blank nodes too) in every run.
  std::string minting_key;
};

// A term as minting digests name it: a blank node by the context's naming,
// which stays the same from run to run; any other term by its text.
std::string minting_name(const shacl_sparql::SparqlContext& sparql, const rdf::Term& term);

TermSet singleton_term_set(const rdf::Term& term);

// The terms the expression yields at the focus. Fails only with the call
// limit's text.
base::Result<TermSet> eval_rule_node_expr(RuleExprScope& scope, const rdf::Term& focus,
                                          const algebra::NodeExpr& expr);

// Every (s, p, o) with s an IRI or blank node and p an IRI, each term well
// formed (rdf/well_formed_term.h), that the data view lacks. Presence is read from the data view: a triple only the shapes graph
// holds is still derived into the data.
std::vector<rdf::Triple> instantiate_triple_head(const TermSet& subjects, const TermSet& predicates,
                                                 const TermSet& objects,
                                                 const dataset::FrozenDataset& dataset);

// Whether the data view of the dataset holds the triple (unknown terms: no).
bool data_view_holds(const dataset::FrozenDataset& dataset, const rdf::Term& s,
                     const rdf::Term& p, const rdf::Term& o);

}  // namespace vezuzo::rules
