/*
 * Puts a constraint's path in place of the path variable in a parsed query.
 * substitute_path_binding chooses between two routes: a single predicate goes through the general
 * term substitution, while another path is first converted to a property path and then pushed down
 * through the graph pattern. That rewrite changes the tree in place with two functions that call
 * each other, one for patterns and one for expressions, since an EXISTS inside an expression holds
 * a pattern of its own. Conversion comes before the rewrite, so a path that cannot be converted
 * fails with the pattern still untouched.
 */
#include "engine/shacl_sparql/path_binding.h"

#include <string>
#include <vector>

#include "engine/shacl_sparql/substitution.h"

namespace vezuzo::shacl_sparql {

using sparql::GraphPattern;
using sparql::PropertyPath;

namespace {

void rewrite_pattern(GraphPattern& pattern, const PropertyPath& path);

void rewrite_expression(sparql::Expression& expression, const PropertyPath& path) {
  if (expression.kind == sparql::ExprKind::Exists && expression.pattern)
    rewrite_pattern(*expression.pattern, path);
  // Operands are walked whatever the kind of the expression, so an EXISTS is found however deep it
  // sits among them.
  for (auto& operand : expression.operands) rewrite_expression(*operand, path);
}

// Triples with the path variable as predicate become path patterns, and the others stay together
// in one BGP joined in front. For { ?this a ?t . ?this $PATH ?v . ?v $PATH ?w } the calls are
// join(bgp(first), join(join(empty, path), path)).
GraphPattern rewrite_bgp(sparql::Bgp bgp, const PropertyPath& path) {
  std::vector<sparql::TriplePattern> others;
  // The empty BGP has one solution without bindings, so joining with it changes nothing. That
  // makes it a fit start for the chain, and the right answer for a BGP without triples.
  GraphPattern chain;  // the empty BGP
  for (auto& triple : bgp.triples) {
    if (triple.predicate.is_variable() && triple.predicate.variable().name == kPathVariable) {
      chain = GraphPattern::join(std::move(chain),
                                 GraphPattern::path(triple.subject, path, triple.object));
    } else {
      others.push_back(std::move(triple));
    }
  }
  if (others.empty()) return chain;
  return GraphPattern::join(GraphPattern::bgp(std::move(others)), std::move(chain));
}

void rewrite_pattern(GraphPattern& pattern, const PropertyPath& path) {
  if (auto* bgp = pattern.get_if<sparql::Bgp>()) {
    // The triples are moved out before the node is overwritten, so bgp must not be used after this
    // line.
    pattern = rewrite_bgp(std::move(*bgp), path);
    return;
  }
  std::visit(
      [&](auto& n) {
        using T = std::decay_t<decltype(n)>;
        // These types have no child to walk. Bgp was handled above and is named here because the
        // visitor must compile for each type of the variant.
        if constexpr (std::is_same_v<T, sparql::Bgp> || std::is_same_v<T, sparql::PathPattern> ||
                      std::is_same_v<T, sparql::Values>) {
        } else if constexpr (std::is_same_v<T, sparql::Join> || std::is_same_v<T, sparql::Lateral> ||
                             std::is_same_v<T, sparql::Union> || std::is_same_v<T, sparql::Minus>) {
          rewrite_pattern(*n.left, path);
          rewrite_pattern(*n.right, path);
        } else if constexpr (std::is_same_v<T, sparql::LeftJoin>) {
          rewrite_pattern(*n.left, path);
          rewrite_pattern(*n.right, path);
          if (n.expression) rewrite_expression(*n.expression, path);
        } else if constexpr (std::is_same_v<T, sparql::Filter>) {
          rewrite_expression(n.expression, path);
          rewrite_pattern(*n.inner, path);
        } else if constexpr (std::is_same_v<T, sparql::Extend>) {
          rewrite_pattern(*n.inner, path);
          rewrite_expression(n.expression, path);
        } else if constexpr (std::is_same_v<T, sparql::OrderBy>) {
          rewrite_pattern(*n.inner, path);
          for (auto& condition : n.conditions) rewrite_expression(condition.expression, path);
        } else if constexpr (std::is_same_v<T, sparql::Group>) {
          rewrite_pattern(*n.inner, path);
          for (auto& aggregate : n.aggregates)
            if (aggregate.aggregate.expression) rewrite_expression(*aggregate.aggregate.expression, path);
        } else {
          // A node type not named above must have an inner pattern, or this does not compile. One
          // that also holds an expression needs its own branch, as nothing here would visit the
          // expression.
          rewrite_pattern(*n.inner, path);
        }
      },
      pattern.node);
}

}  // namespace

// Recursive: one part that gives none makes the whole path none. The exception is an Id directly
// inside an Alt, which is turned into an optional step.
std::optional<PropertyPath> shacl_path_to_property_path(const algebra::Path& path) {
  switch (path.kind()) {
    case algebra::PathKind::Id:
      return std::nullopt;
    case algebra::PathKind::Pred:
      return PropertyPath::make_iri(path.iri());
    case algebra::PathKind::Inverse: {
      auto inner = shacl_path_to_property_path(path.inner());
      if (!inner) return std::nullopt;
      return PropertyPath::inverse(std::move(*inner));
    }
    case algebra::PathKind::Star: {
      auto inner = shacl_path_to_property_path(path.inner());
      if (!inner) return std::nullopt;
      return PropertyPath::zero_or_more(std::move(*inner));
    }
    case algebra::PathKind::Seq: {
      // Folds to the left, so the parts a, b, c give sequence(sequence(a, b), c). While result is
      // empty, the part at hand is the first and is taken as it is.
      std::optional<PropertyPath> result;
      for (const auto& part : path.parts()) {
        auto converted = shacl_path_to_property_path(part);
        if (!converted) return std::nullopt;
        result = result ? PropertyPath::sequence(std::move(*result), std::move(*converted))
                        : std::move(*converted);
      }
      return result;
    }
    case algebra::PathKind::Alt: {
      std::optional<PropertyPath> result;
      bool dropped_id = false;
      for (const auto& part : path.parts()) {
        // Id stands for taking no step, which zero_or_one expresses once the other parts are
        // joined: Id, p, q give (p|q)?.
        if (part.is(algebra::PathKind::Id)) {
          dropped_id = true;
          continue;
        }
        auto converted = shacl_path_to_property_path(part);
        if (!converted) return std::nullopt;
        result = result ? PropertyPath::alternative(std::move(*result), std::move(*converted))
                        : std::move(*converted);
      }
      // An Alt of nothing but Id ends here too, because zero_or_one needs a path to wrap.
      if (!result) return std::nullopt;
      if (dropped_id) return PropertyPath::zero_or_one(std::move(*result));
      return result;
    }
  }
  // Each case above returns, so only a kind the switch does not list gets here.
  return std::nullopt;
}

GraphPattern substitute_path_variable(GraphPattern pattern, const PropertyPath& path) {
  rewrite_pattern(pattern, path);
  return pattern;
}

base::Result<sparql::Query> substitute_path_binding(sparql::Query query, const algebra::Path& path) {
  // Tested before the conversion, which would accept a Pred as well, because the pattern rewrite
  // looks at predicate positions only.
  if (path.is(algebra::PathKind::Pred)) {
    substitute_in_query(query, kPathVariable, path.iri());
    return query;
  }
  auto converted = shacl_path_to_property_path(path);
  if (!converted)
    return base::fail("SHACL path cannot be expressed as a SPARQL property path: " +
                      path.debug_text());
  if (query.form == sparql::QueryForm::Select || query.form == sparql::QueryForm::Ask)
    query.pattern = substitute_path_variable(std::move(query.pattern), *converted);
  return query;
}

}  // namespace vezuzo::shacl_sparql
