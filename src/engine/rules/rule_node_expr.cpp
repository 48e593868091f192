/*
 * Turns the expressions of a rule head into sets of terms for one focus node, and combines three
 * such sets into the triples still to be added. eval_rule_node_expr recurses over the expression
 * and hands function expressions to eval_function, which evaluates its arguments through the same
 * recursion and then calls the function for the combinations of their values. One scope is shared
 * by the whole walk, so each level adds to the same diagnostics, while an error at any level ends
 * the walk. instantiate_triple_head takes finished sets and leaves out the triples data_view_holds
 * finds.
 */
#include "engine/rules/rule_node_expr.h"

#include <optional>
#include <utility>

#include "engine/checks/path_walker.h"
#include "engine/shacl_sparql/sparql_functions.h"
#include "rdf/well_formed_term.h"

namespace vezuzo::rules {

namespace {

using algebra::NodeExpr;
using algebra::NodeExprKind;

// The first definition with the IRI wins. The pointer leads into the given vector, so it is good
// only while that vector stays unchanged.
const parse::lower::SparqlFunctionDef* find_function(
    const std::vector<parse::lower::SparqlFunctionDef>& functions, std::string_view iri) {
  for (const auto& def : functions)
    if (def.iri == iri) return &def;
  return nullptr;
}

std::string calls_over_limit(std::string_view iri, std::uint64_t limit) {
  return "rule inference stopped: function <" + std::string(iri) +
         "> would be called for more argument combinations than the limit max_function_calls = " +
         std::to_string(limit);
}

// The result is the union of the answers to the single calls, so a term answered twice counts
// once.
base::Result<TermSet> eval_function(RuleExprScope& scope, const rdf::Term& focus,
                                    const NodeExpr& expr) {
  const std::string iri(expr.function_iri().value());
  // Every argument first: their diagnostics count even when no call happens.
  std::vector<std::vector<rdf::Term>> args;
  args.reserve(expr.args().size());
  for (const NodeExpr& arg : expr.args()) {
    VZ_ASSIGN_OR_RETURN(TermSet values, eval_rule_node_expr(scope, focus, arg));
    // Copied into a vector because the odometer below reaches the values by position.
    args.emplace_back(values.begin(), values.end());
  }
  const auto* def = find_function(scope.functions, iri);
  if (def == nullptr) {
    scope.diagnostics.insert("function <" + iri + "> has no sh:select");
    return TermSet{};
  }
  TermSet result;
  // A call of another arity is never made, whatever the argument sets hold.
  if (args.size() != def->parameters.size()) return result;
  std::uint64_t combinations = 1;
  for (const auto& values : args) {
    // An empty set leaves no combination to call, and returning here also keeps the division below
    // from dividing by zero.
    if (values.empty()) return result;
    // Dividing the limit instead of multiplying first keeps the product from overflowing. With a
    // limit of 100000 and sets of 400 and 300 values, 1 is within 250, then 400 exceeds 333 and
    // the call is refused.
    if (combinations > scope.limits.max_function_calls / values.size())
      return base::fail(calls_over_limit(iri, scope.limits.max_function_calls));
    combinations *= values.size();
  }
  // Matters for a function without arguments: the loop above never runs, combinations stays 1, and
  // a limit of 0 must still refuse it.
  if (combinations > scope.limits.max_function_calls)
    return base::fail(calls_over_limit(iri, scope.limits.max_function_calls));
  // Odometer over the argument sets, first argument slowest.
  std::vector<std::size_t> at(args.size(), 0);
  shacl_sparql::Bindings bindings(args.size());
  // The part of the key shared by all combinations; each one appends its argument values in order,
  // so different arguments give different keys.
  const std::string call_key = scope.minting_key + '\x01' + iri + '\x01' + minting_name(scope.sparql, focus);
  for (std::uint64_t n = 0; n < combinations; ++n) {
    std::optional<std::string> key = call_key;
    for (std::size_t i = 0; i < args.size(); ++i) {
      bindings[i] = {def->parameters[i], args[i][at[i]]};
      *key += '\x01' + minting_name(scope.sparql, args[i][at[i]]);
    }
    auto answer = shacl_sparql::call_sparql_function(scope.sparql, def->query, bindings, key);
    if (answer.ok()) {
      for (rdf::Term& term : answer.value()) result.insert(std::move(term));
    } else {
      // A failed call loses only its own answers; the remaining combinations still run.
      scope.diagnostics.insert("function <" + iri + "> error: " + answer.error().message);
    }
    // Advances the last argument and carries leftwards on wrap. Sets of 2 and 3 values give (0,0),
    // (0,1), (0,2), (1,0), (1,1), (1,2); the final carry returns to (0,0), and the count n ends
    // the loop.
    for (std::size_t i = args.size(); i-- > 0;) {
      if (++at[i] < args[i].size()) break;
      at[i] = 0;
    }
  }
  return result;
}

}  // namespace

std::string minting_name(const shacl_sparql::SparqlContext& sparql, const rdf::Term& term) {
  // Without a naming function in the context, a blank node falls through to its own text like any
  // other term.
  if (term.is_blank() && sparql.minting_blank_name()) return "_:" + sparql.minting_blank_name()(term);
  return term.to_ntriples();
}

TermSet singleton_term_set(const rdf::Term& term) {
  TermSet set(1);
  set.insert(term);
  return set;
}

// Recursion follows the expression's nesting, which lowering caps.
base::Result<TermSet> eval_rule_node_expr(RuleExprScope& scope, const rdf::Term& focus,
                                          const NodeExpr& expr) {
  switch (expr.kind()) {
    case NodeExprKind::This:
      return singleton_term_set(focus);
    case NodeExprKind::Constant:
      return singleton_term_set(expr.term());
    case NodeExprKind::Path:
      return checks::walk_path(scope.graph, focus, expr.path());
    case NodeExprKind::Filter: {
      VZ_ASSIGN_OR_RETURN(TermSet input, eval_rule_node_expr(scope, focus, expr.input()));
      // erase returns the next position, so the iterator advances by hand only when a term is
      // kept.
      for (auto it = input.begin(); it != input.end();) {
        if (scope.shapes.conforms(*it, expr.shape())) ++it;
        else it = input.erase(it);
      }
      return input;
    }
    case NodeExprKind::Intersection: {
      // Checked first because the running set starts from member 0.
      if (expr.members().empty()) return TermSet{};
      VZ_ASSIGN_OR_RETURN(TermSet running, eval_rule_node_expr(scope, focus, expr.members()[0]));
      // Every member runs, even once the running set is empty: each may add
      // diagnostics.
      for (std::size_t i = 1; i < expr.members().size(); ++i) {
        VZ_ASSIGN_OR_RETURN(TermSet member, eval_rule_node_expr(scope, focus, expr.members()[i]));
        for (auto it = running.begin(); it != running.end();) {
          if (member.contains(*it)) ++it;
          else it = running.erase(it);
        }
      }
      return running;
    }
    case NodeExprKind::Union: {
      TermSet all;
      for (const NodeExpr& member : expr.members()) {
        VZ_ASSIGN_OR_RETURN(TermSet values, eval_rule_node_expr(scope, focus, member));
        all.merge(values);
      }
      return all;
    }
    case NodeExprKind::Function:
      return eval_function(scope, focus, expr);
  }
  // A kind without a case above yields no terms.
  return TermSet{};
}

bool data_view_holds(const dataset::FrozenDataset& dataset, const rdf::Term& s,
                     const rdf::Term& p, const rdf::Term& o) {
  const auto& dict = dataset.dictionary();
  // A term without an identifier in the dictionary cannot occur in a stored triple, so the first
  // miss settles the answer.
  auto si = dict.find_term_id(s);
  if (!si) return false;
  auto pi = dict.find_term_id(p);
  if (!pi) return false;
  auto oi = dict.find_term_id(o);
  return oi && dataset.data_view_contains(*si, *pi, *oi);
}

std::vector<rdf::Triple> instantiate_triple_head(const TermSet& subjects, const TermSet& predicates,
                                                 const TermSet& objects,
                                                 const dataset::FrozenDataset& dataset) {
  std::vector<rdf::Triple> out;
  // Objects are checked once here rather than again for each subject and predicate. The pointers
  // lead into the objects set, which outlives this list.
  std::vector<const rdf::Term*> written_objects;
  for (const rdf::Term& o : objects)
    if (rdf::is_well_formed_term(o)) written_objects.push_back(&o);
  for (const rdf::Term& s : subjects) {
    if ((!s.is_iri() && !s.is_blank()) || !rdf::is_well_formed_term(s)) continue;
    for (const rdf::Term& p : predicates) {
      if (!p.is_iri() || !rdf::is_well_formed_term(p)) continue;
      // Nothing is added to the dataset here, so calls for two focus nodes can both return the
      // same triple.
      for (const rdf::Term* o : written_objects)
        if (!data_view_holds(dataset, s, p, *o)) out.push_back(rdf::Triple{s, p, *o});
    }
  }
  return out;
}

}  // namespace vezuzo::rules
