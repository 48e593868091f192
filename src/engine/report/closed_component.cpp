/*
 * Collects the predicates a closed shape allows, then walks the outgoing triples of its value
 * nodes and appends a result for each triple whose predicate is outside that set. The set is read
 * from the shapes graph on each call, after the early return for shapes that are not closed.
 */
#include "engine/report/closed_component.h"

#include <unordered_set>

#include "engine/dataset/dataset_views.h"
#include "parse/lower/shacl_vocabulary.h"

namespace vezuzo::report {

namespace lower = parse::lower;

void check_closed(ReportContext& context, const lower::NodeView& view, const rdf::Term& shape,
                  const rdf::Term& focus, const std::vector<rdf::Term>& values,
                  std::vector<ReportResult>& results, const std::vector<rdf::Term>& messages) {
  const auto& vocab = lower::vocabulary();
  // Only the literal "true" closes a shape.
  if (!lower::is_true_literal(view.first(vocab.closed))) return;
  const auto& doc = *context.shapes_doc;
  dataset::TermSet allowed;
  for (const rdf::Term& property : view.all(vocab.property)) {
    if (property.is_literal()) continue;
    // A path that is a blank node, such as a sequence or an inverse, allows nothing: its
    // predicates are still reported unless sh:ignoredProperties lists them.
    auto path = lower::single_object(doc, property, vocab.path);
    if (path && path->is_iri()) allowed.insert(*path);
  }
  for (const rdf::Term& list : view.all(vocab.ignored_properties)) {
    for (const rdf::Term& member : lower::read_rdf_list(doc, list)) {
      if (member.is_iri()) allowed.insert(member);
    }
  }
  const std::string severity = shape_severity(context, shape);
  const std::optional<rdf::Term> no_path;
  for (const rdf::Term& value : values) {
    if (value.is_literal()) continue;
    dataset::TermPairCursor triples = dataset::outgoing_triples(context.frozen_dataset(), value);
    rdf::Term predicate, object;
    while (triples.next(predicate, object)) {
      if (allowed.contains(predicate)) continue;
      ResultFrame frame{focus, shape, no_path, severity, messages};
      push_result(frame, results, object, sh_iri("ClosedConstraintComponent"));
      // The frame carries no path, so the predicate is set on the result just appended; nothing
      // may be pushed in between.
      results.back().result_path = predicate;
    }
  }
}

}  // namespace vezuzo::report
