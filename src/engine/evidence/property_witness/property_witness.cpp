/*
 * Validates the focus nodes of the targeted shapes and, where a focus conforms, walks the shape's
 * structure to record what its property shapes bind there. collect_property_witnesses drives the
 * loop and hands each conforming pair to one Collector, which appends to the vector that is
 * returned at the end. Validation and walk share the same context and state, so an error raised
 * deep in either one surfaces as state.error and ends the run without a partial result. Validation
 * has to come first, because the walk itself does not judge the focus.
 */
#include "engine/evidence/property_witness/property_witness.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "engine/checks/path_walker.h"
#include "engine/report/report_run.h"
#include "engine/report/sparql_constraints.h"
#include "parse/lower/reading.h"
#include "parse/lower/shacl_vocabulary.h"

namespace vezuzo::evidence {
namespace {

namespace lower = parse::lower;
using report::FocusState;
using report::ReportContext;
using TermSet = std::unordered_set<rdf::Term, rdf::TermHash>;

// Terms in the order of their N-Triples text (bytewise, a prefix first).
std::vector<rdf::Term> sorted_by_text(const dataset::TermSet& terms) {
  // The text is built once per term and kept beside it, so comparisons in the sort do not
  // serialise terms again.
  std::vector<std::pair<std::string, rdf::Term>> keyed;
  keyed.reserve(terms.size());
  for (const rdf::Term& term : terms) keyed.emplace_back(term.to_ntriples(), term);
  std::sort(keyed.begin(), keyed.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<rdf::Term> out;
  out.reserve(keyed.size());
  for (auto& entry : keyed) out.push_back(std::move(entry.second));
  return out;
}

bool deactivated(const ReportContext& context, const rdf::Term& shape) {
  return lower::is_true_literal(
      lower::single_object(*context.shapes_doc, shape, lower::vocabulary().deactivated));
}

// One focus node's walk below one targeted shape, and what the whole
// collection shares: the keys of property shapes and the validation state.
class Collector {
 public:
  // Keeps references to all four arguments, so they must outlive the collector.
  Collector(ReportContext& context, FocusState& state, const std::optional<algebra::Path>& key_path,
            std::vector<PropertyWitness>& out)
      : context_(context), state_(state), key_path_(key_path), out_(out) {}

  // Follows sh:property, sh:and and sh:node from root depth first, on an
  // explicit stack: shapes graphs may nest shapes without bound. Each shape
  // and each property shape is taken once per focus, which also ends cycles
  // and keeps diamond-shaped shapes graphs linear.
  void walk(const rdf::Term& root, const rdf::Term& focus) {
    const auto& vocab = lower::vocabulary();
    const auto& doc = *context_.shapes_doc;
    // Both sets belong to one (root, focus) pair. keys_ is kept, since a key depends on the shapes
    // graph and not on the focus.
    walked_.clear();
    witnessed_.clear();
    struct Frame {
      std::vector<rdf::Term> children;
      std::size_t next = 0;
    };
    std::vector<Frame> stack;
    auto enter = [&](const rdf::Term& shape) {
      // A deactivated shape cuts off its whole branch: neither its property shapes nor its
      // children are looked at. The insert both tests and marks the shape.
      if (deactivated(context_, shape) || !walked_.insert(shape).second) return;
      for (const rdf::Term& property : lower::object_list(doc, shape, vocab.property)) {
        if (property.is_literal()) continue;
        build(property, focus, root);
        if (state_.stopped()) return;
      }
      // Children are queued with sh:and members before sh:node targets, which fixes the witness
      // order. With sh:and (B C) and sh:node D the list is B, C, D, and what lies below B is
      // finished before C is entered.
      Frame frame;
      for (const rdf::Term& list : lower::object_list(doc, shape, vocab.and_)) {
        for (rdf::Term& member : lower::read_rdf_list(doc, list)) {
          if (!member.is_literal()) frame.children.push_back(std::move(member));
        }
      }
      for (rdf::Term& node : lower::object_list(doc, shape, vocab.node)) {
        if (!node.is_literal()) frame.children.push_back(std::move(node));
      }
      if (!frame.children.empty()) stack.push_back(std::move(frame));
    };
    enter(root);
    while (!stack.empty() && !state_.stopped()) {
      Frame& top = stack.back();
      if (top.next == top.children.size()) {
        stack.pop_back();
        continue;
      }
      // The child is copied and next advanced before entering, because a push can reallocate the
      // stack and leave top dangling.
      const rdf::Term child = top.children[top.next++];
      enter(child);  // may grow the stack; top is not used past here
    }
  }

 private:
  // At most one witness for the property shape at the focus.
  void build(const rdf::Term& property, const rdf::Term& focus, const rdf::Term& root) {
    const auto& vocab = lower::vocabulary();
    // The property shape is marked even if no witness follows, so a second route to it in this
    // walk does not try again.
    if (deactivated(context_, property) || !witnessed_.insert(property).second) return;
    const report::ShapePath path = report::shape_path(context_, state_, property);
    if (!path.path) return;
    auto qualified = lower::single_object(*context_.shapes_doc, property, vocab.qualified_value_shape);
    // A literal cannot be a shape to check against, so the property shape gives no witness rather
    // than an unnarrowed one.
    if (qualified && qualified->is_literal()) return;

    // Sorting comes before narrowing, and the filter below keeps the order, so no second sort is
    // needed. A path that reaches nothing still gives a witness, with an empty list.
    std::vector<rdf::Term> values =
        sorted_by_text(checks::walk_path(context_.frozen_dataset(), focus, *path.path));
    if (qualified) {
      const bool disjoint = lower::is_true_literal(lower::single_object(
          *context_.shapes_doc, property, vocab.qualified_value_shapes_disjoint));
      // Stays empty unless the shapes are declared disjoint, and then the sibling test below
      // rejects nothing.
      std::vector<rdf::Term> siblings;
      if (disjoint) siblings = report::qualified_sibling_shapes(context_, property, *qualified);
      std::vector<rdf::Term> kept;
      for (rdf::Term& value : values) {
        // Say the values are a, b and c, where a and b conform to the qualified shape and b also
        // conforms to a sibling: c is dropped here, b by the sibling test, and kept is just a.
        if (!report::shape_conforms(context_, state_, *qualified, value)) continue;
        bool in_sibling = false;
        for (const rdf::Term& sibling : siblings) {
          if (report::shape_conforms(context_, state_, sibling, value)) {
            in_sibling = true;
            break;
          }
        }
        if (state_.stopped()) return;
        if (!in_sibling) kept.push_back(std::move(value));
      }
      values = std::move(kept);
    }
    out_.push_back(PropertyWitness{focus, root, key_of(property), std::move(values)});
  }

  // Computes the key on first use and caches it. The path is walked over the shapes graph,
  // starting at the property shape; with no key path, or nothing reached, the property shape
  // stands as its own key. The returned reference survives later inserts, as unordered_map does
  // not move its elements.
  const rdf::Term& key_of(const rdf::Term& property) {
    auto found = keys_.find(property);
    if (found != keys_.end()) return found->second;
    rdf::Term key = property;
    if (key_path_) {
      auto reached = checks::walk_path(context_.shapes_doc->graph, property, *key_path_);
      if (!reached.empty()) key = sorted_by_text(reached).front();
    }
    return keys_.emplace(property, std::move(key)).first->second;
  }

  ReportContext& context_;
  FocusState& state_;
  const std::optional<algebra::Path>& key_path_;
  std::vector<PropertyWitness>& out_;
  std::unordered_map<rdf::Term, rdf::Term, rdf::TermHash> keys_;
  TermSet walked_;
  TermSet witnessed_;
};

}  // namespace

base::Result<std::vector<PropertyWitness>> collect_property_witnesses(
    const parse::ParsedRdf& shapes, const dataset::TargetAccess& data,
    shacl_sparql::SparqlContext& sparql, const std::optional<algebra::Path>& key_path,
    const report::ReportOptions& options, const report::FocusHooks& hooks) {
  ReportContext context = report::prepare_report_context(shapes, data, sparql, options);
  if (context.preparation_error) return base::fail(*context.preparation_error);
  FocusState state;
  state.max_depth = options.max_validation_depth;
  // A segment depth of 0 is raised to 1; larger values pass unchanged.
  state.segment_depth = std::max<std::size_t>(1, options.validation_segment_depth);
  state.hooks = hooks;
  const int minimum_rank = report::severity_rank(options.minimum_severity);

  std::vector<PropertyWitness> witnesses;
  // One collector serves all shapes and foci, so cached keys carry over between them.
  Collector collector(context, state, key_path, witnesses);
  std::vector<report::ReportResult> scratch;
  for (const rdf::Term& shape : report::targeted_shapes(context)) {
    VZ_ASSIGN_OR_RETURN(std::vector<rdf::Term> foci, report::target_focus_nodes(context, shape));
    // Takes all foci of the shape at once, before the first is validated.
    report::prefetch_shape_sparql(context, state, shape, foci);
    if (state.error) return base::fail(*state.error);
    for (const rdf::Term& focus : foci) {
      // The buffer is reused, and results left from the previous focus would otherwise count
      // against this one.
      scratch.clear();
      report::validate_focus(context, state, shape, focus, scratch, {});
      if (state.error) return base::fail(*state.error);
      // With a minimum rank of 2, results of rank 0 and 1 leave the focus conforming, while one of
      // rank 2 does not. No results at all also means conforming.
      const bool conforms = std::all_of(scratch.begin(), scratch.end(), [&](const auto& result) {
        return report::severity_rank_of_iri(result.severity) < minimum_rank;
      });
      if (!conforms) continue;
      collector.walk(shape, focus);
      // The walk can set an error too, since it checks values against qualified shapes.
      if (state.error) return base::fail(*state.error);
    }
  }
  return witnesses;
}

}  // namespace vezuzo::evidence
