/*
 * Compares the value nodes with what other properties hold at the same focus, in the order equals,
 * disjoint, less-than, less-than-or-equals. For each property named in the shape's view,
 * other_values fetches a set from the frozen dataset, and each failure goes through the shared
 * report lambda into results. Constraint values that are not IRIs are skipped.
 */
#include "engine/report/property_pairs.h"

#include "engine/checks/literal_values.h"
#include "engine/checks/path_walker.h"
#include "parse/lower/shacl_vocabulary.h"

namespace vezuzo::report {
namespace {

namespace lower = parse::lower;

dataset::TermSet other_values(ReportContext& context, const rdf::Term& focus, const rdf::Term& property) {
  return checks::walk_path(context.frozen_dataset(), focus, algebra::Path::pred(property));
}

}  // namespace

void check_property_pairs(ReportContext& context, const lower::NodeView& view,
                          const rdf::Term& shape, const rdf::Term& focus,
                          const std::optional<rdf::Term>& path_node,
                          const std::vector<rdf::Term>& values, std::vector<ReportResult>& results,
                          const std::vector<rdf::Term>& inherited_messages) {
  const auto& vocab = lower::vocabulary();
  // The property goes along as the result's parameter, which tells apart failures of one component
  // that name different properties.
  auto report = [&](const rdf::Term& value, const char* component, const rdf::Term& property) {
    push_templated_result(context, results, shape, focus, path_node, value, sh_iri(component),
                          inherited_messages, property);
  };
  for (const rdf::Term& property : view.all(vocab.equals)) {
    if (!property.is_iri()) continue;
    dataset::TermSet others = other_values(context, focus, property);
    // Equality is checked in both directions. With value nodes {1, 2} and other values {2, 3}, the
    // first loop reports 1 and the second reports 3, which is not a value node of the shape.
    dataset::TermSet own(values.begin(), values.end());
    for (const rdf::Term& value : values) {
      if (!others.contains(value)) report(value, "EqualsConstraintComponent", property);
    }
    for (const rdf::Term& other : others) {
      if (!own.contains(other)) report(other, "EqualsConstraintComponent", property);
    }
  }
  for (const rdf::Term& property : view.all(vocab.disjoint)) {
    if (!property.is_iri()) continue;
    dataset::TermSet others = other_values(context, focus, property);
    for (const rdf::Term& value : values) {
      if (others.contains(value)) report(value, "DisjointConstraintComponent", property);
    }
  }
  auto compare_all = [&](const rdf::Term& predicate, const char* component, bool or_equal) {
    for (const rdf::Term& property : view.all(predicate)) {
      if (!property.is_iri()) continue;
      dataset::TermSet others = other_values(context, focus, property);
      // If either side is empty there is no pair to compare, and the constraint holds.
      for (const rdf::Term& value : values) {
        for (const rdf::Term& other : others) {
          auto order = checks::compare_literal_values(value, other);
          // Any answer other than Less, or Equal where allowed, fails, so values that have no
          // order between them are reported too.
          bool passes = order == checks::ValueOrdering::Less ||
                        (or_equal && order == checks::ValueOrdering::Equal);
          // One result is made per failing pair, not per value: for less-than with values {1, 5}
          // against {3, 4}, 1 passes both comparisons and 5 is reported twice.
          if (!passes) report(value, component, property);
        }
      }
    }
  };
  compare_all(vocab.less_than, "LessThanConstraintComponent", false);
  compare_all(vocab.less_than_or_equals, "LessThanOrEqualsConstraintComponent", true);
}

}  // namespace vezuzo::report
