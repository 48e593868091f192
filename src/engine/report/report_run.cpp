/*
 * Runs a W3C validation from start to end: it gathers the shapes that have targets, finds each
 * one's focus nodes, has them validated, and completes and judges the results. The run starts by
 * preparing a context whose class index is built once, because the later lookup of focus nodes
 * only reads it. Shapes are then taken in turn, and one shape's focus nodes are collected,
 * deduplicated and validated before the next shape is looked at. Errors travel in the context, in
 * the focus state or as a failed result, and the first one met ends the run without an outcome.
 */
#include "engine/report/report_run.h"

#include "base/flat_hash_table.h"

#include <algorithm>
#include <unordered_set>

#include "base/interrupt.h"
#include "engine/dataset/dataset_views.h"
#include "engine/checks/path_walker.h"
#include "engine/report/default_messages.h"
#include "engine/report/sparql_constraints.h"
#include "parse/lower/reading.h"
#include "parse/lower/shacl_vocabulary.h"
#include "parse/sparql_query/prepared_query.h"
#include "engine/shacl_sparql/sparql_targets.h"

namespace vezuzo::report {
namespace {

namespace lower = parse::lower;

using TermSet = std::unordered_set<rdf::Term, rdf::TermHash>;

bool is_class(const parse::ParsedRdf& shapes, const rdf::Term& node) {
  const auto& vocab = lower::vocabulary();
  return lower::is_instance_of(shapes, node, vocab.rdfs_class.value()) ||
         lower::is_instance_of(shapes, node, vocab.owl_class.value());
}

// A node that is both a class and a shape targets its own instances, with no target predicate
// needed. The class test comes before the shape test, which may walk a long list of parameters.
bool is_implicit_class_shape(const parse::ParsedRdf& shapes, const rdf::Term& node) {
  return !node.is_literal() && is_class(shapes, node) && is_shape_node(shapes, node);
}

// The same index over the identifiers of the dataset the data is read from.
void build_class_index_on_ids(ReportContext& context, const dataset::DatasetTargetAccess& data) {
  const auto& vocab = lower::vocabulary();
  const dataset::FrozenDataset& ds = context.frozen_dataset();
  auto type = ds.dictionary().find_term_id(vocab.rdf_type);
  // Without rdf:type in the dictionary no quad can carry it, so the index stays empty.
  if (!type) return;
  // This may be absent too; the loop below then never runs and each class reaches only itself.
  auto sub_class_of = ds.dictionary().find_term_id(vocab.rdfs_sub_class_of);
  const dataset::TermIdBitSet nodes = data.node_ids();
  // The superclasses of each class already met, so that a thousand subjects of one class cost one
  // walk up the hierarchy.
  base::FlatHashMap<dataset::TermId, std::vector<dataset::TermId>> supers_of;
  // Pairs of class and member already recorded. A subject typed as both a class and its superclass
  // reaches the superclass twice but must be listed there once.
  base::FlatHashSet<std::pair<dataset::TermId, dataset::TermId>> seen;
  // The members per class in first-met order, and the classes in first-met order.
  base::FlatHashMap<dataset::TermId, std::vector<dataset::TermId>> members;
  std::vector<dataset::TermId> classes;
  dataset::QuadCursor typed = ds.scan_default_graph({std::nullopt, type, std::nullopt});
  for (dataset::IdQuad q; typed.next(q);) {
    const dataset::TermId subject = q.triple.subject, cls = q.triple.object;
    // The scan covers the dataset's default graph, but only subjects among the data's own nodes
    // may become members.
    if (!nodes.contains(subject)) continue;
    auto found = supers_of.find(cls);
    if (found == supers_of.end()) {
      // rdfs:subClassOf* from cls, itself included.
      std::vector<dataset::TermId> reached{cls};
      // Holding cls from the start and adding a class only on first sight makes a subClassOf cycle
      // end: with A under B and B under A, the walk from A reaches A, B and stops.
      dataset::TermIdSet met{cls};
      // The list grows while it is walked, so it must be read by index; an iterator would be
      // invalidated by push_back.
      for (std::size_t i = 0; sub_class_of && i < reached.size(); ++i) {
        dataset::TripleCursor up = ds.scan_pattern({reached[i], sub_class_of, std::nullopt}, std::nullopt);
        for (dataset::IdTriple t; up.next(t);) {
          if (met.insert(t.object).second) reached.push_back(t.object);
        }
      }
      found = supers_of.emplace(cls, std::move(reached)).first;
    }
    for (dataset::TermId super : found->second) {
      if (!seen.emplace(super, subject).second) continue;
      auto [slot, fresh] = members.try_emplace(super);
      if (fresh) classes.push_back(super);
      slot->second.push_back(subject);
    }
  }
  // Identifiers become terms only here, once per class and member kept, so the scan above compares
  // and hashes identifiers alone.
  for (dataset::TermId cls : classes) {
    std::vector<rdf::Term>& out = context.class_index[ds.term_of(cls)];
    for (dataset::TermId member : members[cls]) out.push_back(ds.term_of(member));
  }
}

// Fills context.class_index, from a class to the data nodes that are its instances directly or
// through subclasses. It first looks for a shape that needs it, a sh:targetClass or an implicit
// class shape, since the index reads every rdf:type triple of the data. Expects shapes_doc to be
// set.
void build_class_index(ReportContext& context) {
  const auto& vocab = lower::vocabulary();
  const auto& shapes = *context.shapes_doc;
  bool needed = !shapes.graph.with_predicate(vocab.target_class).empty();
  if (!needed && context.shapes_with_targets != nullptr) {
    // The implicit class shapes are among them: no scan of every typed node.
    needed = std::any_of(context.shapes_with_targets->begin(), context.shapes_with_targets->end(),
                         [&](const rdf::Term& shape) { return is_implicit_class_shape(shapes, shape); });
  } else if (!needed) {
    // A node with several types appears in several triples; this keeps the shape test to one per
    // node.
    TermSet looked;
    for (const rdf::Triple& triple : shapes.graph.with_predicate(vocab.rdf_type)) {
      if (looked.insert(triple.subject).second && is_implicit_class_shape(shapes, triple.subject)) {
        needed = true;
        break;
      }
    }
  }
  if (!needed) return;
  // Identifiers mean something only within one dataset's dictionary, so the faster path is taken
  // only when the target access reads the very dataset that is scanned. Otherwise the index is
  // built on whole terms.
  const auto* dataset_access = dynamic_cast<const dataset::DatasetTargetAccess*>(&context.data);
  if (dataset_access && &dataset_access->dataset() == &context.frozen_dataset()) {
    build_class_index_on_ids(context, *dataset_access);
    return;
  }
  const dataset::TermSet nodes = context.data.all_nodes();
  // The star path includes zero steps, so a class is among its own superclasses and its direct
  // instances are indexed under it.
  const algebra::Path superclasses = algebra::Path::star(algebra::Path::pred(vocab.rdfs_sub_class_of));
  std::unordered_map<rdf::Term, std::vector<rdf::Term>, rdf::TermHash> supers_of;
  std::unordered_set<std::pair<rdf::Term, rdf::Term>, ShapeFocusHash> seen;
  dataset::TermPairCursor typed = dataset::predicate_triples(context.frozen_dataset(), vocab.rdf_type);
  rdf::Term subject, cls;
  while (typed.next(subject, cls)) {
    if (!nodes.contains(subject)) continue;
    auto found = supers_of.find(cls);
    if (found == supers_of.end()) {
      auto reached = checks::walk_path(context.frozen_dataset(), cls, superclasses);
      std::vector<rdf::Term> list(reached.begin(), reached.end());
      std::sort(list.begin(), list.end());
      found = supers_of.emplace(cls, std::move(list)).first;
    }
    for (const rdf::Term& super : found->second) {
      if (seen.emplace(super, subject).second) context.class_index[super].push_back(subject);
    }
  }
}

// A class without members adds nothing. Repeats across several classes are left in, as
// target_focus_nodes removes them at the end.
void append_class_members(const ReportContext& context, const rdf::Term& cls,
                          std::vector<rdf::Term>& out) {
  auto members = context.class_index.find(cls);
  if (members != context.class_index.end()) {
    out.insert(out.end(), members->second.begin(), members->second.end());
  }
}

std::string trimmed(std::string_view text) {
  const char* space = " \t\n\r\f\v";
  auto begin = text.find_first_not_of(space);
  if (begin == std::string_view::npos) return "";
  auto end = text.find_last_not_of(space);
  return std::string(text.substr(begin, end - begin + 1));
}

}  // namespace

// Decides by three tests in turn: an explicit shape type, a built-in parameter with some value,
// then a parameter declared by a custom component. A new built-in parameter must be added to the
// list here, or nodes that carry only that one are not taken as shapes.
bool is_shape_node(const parse::ParsedRdf& shapes, const rdf::Term& node) {
  const auto& v = lower::vocabulary();
  if (node.is_literal()) return false;
  if (lower::has_rdf_type(shapes, node, v.node_shape.value()) ||
      lower::has_rdf_type(shapes, node, v.property_shape.value())) {
    return true;
  }
  // A node is a shape through any parameter it carries, not a chosen few.
  static const std::vector<rdf::Term> parameters = {
      v.property, v.node, v.and_, v.or_, v.not_, v.xone, v.datatype, v.class_, v.node_kind, v.in,
      v.has_value, v.path, v.min_inclusive, v.min_exclusive, v.max_inclusive, v.max_exclusive,
      v.min_length, v.max_length, v.pattern, v.language_in, v.closed, v.min_count, v.max_count,
      v.qualified_value_shape, v.equals, v.disjoint, v.less_than, v.less_than_or_equals,
      v.unique_lang, v.sparql, v.expression, v.target_node, v.target_class, v.target_subjects_of,
      v.target_objects_of, v.target};
  for (const rdf::Term& parameter : parameters) {
    if (!shapes.graph.match(node, parameter, rdf::Term()).empty()) return true;
  }
  // Parameters of declared custom components count as well.
  for (const rdf::Triple& declared : shapes.graph.with_predicate(v.parameter)) {
    // The predicate a shape would carry is the sh:path of the declared parameter, not the
    // parameter node. If a declaration has the path ex:maxSize, a node with any ex:maxSize value
    // counts as a shape.
    if (declared.object.is_literal()) continue;
    auto path = lower::single_object(shapes, declared.object, v.path);
    if (path && path->is_iri() && !shapes.graph.match(node, *path, rdf::Term()).empty()) return true;
  }
  return false;
}

ReportContext prepare_report_context(const parse::ParsedRdf& shapes, const dataset::TargetAccess& data,
                                     shacl_sparql::SparqlContext& sparql, const ReportOptions& options) {
  const auto& vocab = lower::vocabulary();
  ReportContext context{shapes.graph, data, sparql, options.entry_shape_names};
  context.shapes_doc = &shapes;
  context.shapes_with_targets = options.shapes_with_targets;
  // Set when any sh:sparql or sh:target triple exists. Later steps test this flag to skip SPARQL
  // work altogether.
  context.uses_sparql = !shapes.graph.with_predicate(vocab.sparql).empty() ||
                        !shapes.graph.with_predicate(vocab.target).empty();
  // Must follow the assignments of shapes_doc and shapes_with_targets, which it reads.
  build_class_index(context);
  auto components = collect_custom_components(shapes, options.strict);
  if (components.ok()) {
    context.custom_components = std::move(components).value();
  } else {
    // The context is still returned; validate_report turns this message into the run's failure
    // before it looks at any shape.
    context.preparation_error = components.error().message;
  }
  return context;
}

// With no names given, all shapes pass. Otherwise a name must equal the full IRI, bare or in angle
// brackets, after trimming; prefixed names are not expanded, and a blank node can't be selected.
bool entry_shape_filter(const ReportContext& context, const rdf::Term& shape) {
  if (context.entry_shape_names.empty()) return true;
  if (!shape.is_iri()) return false;
  const std::string bracketed = "<" + std::string(shape.value()) + ">";
  for (const std::string& name : context.entry_shape_names) {
    std::string t = trimmed(name);
    if (t == shape.value() || t == bracketed) return true;
  }
  return false;
}

// Collects subjects into a set, since one shape may have several targets, then sorts them.
std::vector<rdf::Term> shapes_with_targets(const parse::ParsedRdf& shapes) {
  const auto& vocab = lower::vocabulary();
  TermSet found;
  for (const rdf::Term* predicate : {&vocab.target_node, &vocab.target_class,
                                     &vocab.target_subjects_of, &vocab.target_objects_of}) {
    for (const rdf::Triple& triple : shapes.graph.with_predicate(*predicate)) found.insert(triple.subject);
  }
  for (const rdf::Triple& triple : shapes.graph.with_predicate(vocab.target)) {
    // A sh:target counts only when its node has a sh:select to run.
    if (!triple.object.is_literal() && lower::single_object(shapes, triple.object, vocab.select)) {
      found.insert(triple.subject);
    }
  }
  TermSet looked;
  for (const rdf::Triple& triple : shapes.graph.with_predicate(vocab.rdf_type)) {
    if (looked.insert(triple.subject).second && is_implicit_class_shape(shapes, triple.subject)) {
      found.insert(triple.subject);
    }
  }
  std::vector<rdf::Term> out(found.begin(), found.end());
  // The set's order depends on hashing, so sorting by text is what gives the run, and its unsorted
  // results, a repeatable shape order.
  std::stable_sort(out.begin(), out.end(), lower::node_text_less);
  return out;
}

// Works on a copy, so the caller's kept list stays whole for later runs. That list must come from
// the same shapes graph, as nothing here checks it.
std::vector<rdf::Term> targeted_shapes(const ReportContext& context) {
  std::vector<rdf::Term> out = context.shapes_with_targets != nullptr ? *context.shapes_with_targets
                                                                        : shapes_with_targets(*context.shapes_doc);
  std::erase_if(out, [&](const rdf::Term& shape) { return !entry_shape_filter(context, shape); });
  return out;
}

// Collects candidates from each kind of target in a fixed order, repeats included, and removes the
// repeats last. With sh:targetNode ex:a and a target class whose members are ex:b and ex:a, the
// candidates are a, b, a and the result is a, b.
base::Result<std::vector<rdf::Term>> target_focus_nodes(ReportContext& context, const rdf::Term& shape) {
  const auto& vocab = lower::vocabulary();
  const auto& shapes = *context.shapes_doc;
  std::vector<rdf::Term> all = lower::object_list(shapes, shape, vocab.target_node);
  for (const rdf::Term& cls : lower::object_list(shapes, shape, vocab.target_class)) {
    append_class_members(context, cls, all);
  }
  for (const rdf::Term& p : lower::object_list(shapes, shape, vocab.target_subjects_of)) {
    // Only an IRI can be a predicate, so other values select nothing.
    if (!p.is_iri()) continue;
    auto subjects = context.data.subjects_with(p);
    all.insert(all.end(), subjects.begin(), subjects.end());
  }
  for (const rdf::Term& p : lower::object_list(shapes, shape, vocab.target_objects_of)) {
    if (!p.is_iri()) continue;
    auto objects = context.data.objects_with(p);
    all.insert(all.end(), objects.begin(), objects.end());
  }
  if (context.uses_sparql) {
    for (const rdf::Term& target : lower::object_list(shapes, shape, vocab.target)) {
      if (target.is_literal()) continue;
      auto select = lower::single_object(shapes, target, vocab.select);
      if (!select || !select->is_literal()) continue;
      // A deactivated target is skipped before its query is prepared, so a broken query in it does
      // not fail the run.
      if (lower::is_true_literal(lower::single_object(shapes, target, vocab.deactivated))) continue;
      // A target that cannot run would leave its shape unchecked: that is a
      // failure of the run, never an empty target.
      auto prepared = parse::sparql_query::collect_sparql_prefixes(shapes, target, select->value());
      if (!prepared.ok()) {
        return base::fail("SPARQL target " + lower::node_text(target) +
                                   " failed: " + prepared.error().message);
      }
      auto nodes = shacl_sparql::eval_sparql_target(context.sparql, prepared->text);
      if (!nodes.ok()) {
        return base::fail("SPARQL target " + lower::node_text(target) +
                                   " failed: " + nodes.error().message);
      }
      all.insert(all.end(), nodes->begin(), nodes->end());
    }
  }
  // The implicit class target. The shape test is not repeated, since the shapes passed in by the
  // run are shapes already.
  if (shape.is_iri() && is_class(shapes, shape)) append_class_members(context, shape, all);
  std::vector<rdf::Term> out;
  base::FlatHashSet<rdf::Term, rdf::TermHash> seen;
  seen.reserve(all.size());
  for (rdf::Term& term : all) {
    // The set takes its own copy of the term, so the original can be moved out afterwards.
    // First-met order is kept.
    if (seen.insert(term).second) out.push_back(std::move(term));
  }
  return out;
}

base::Result<ReportOutcome> validate_report(const parse::ParsedRdf& shapes,
                                            const dataset::TargetAccess& data,
                                            shacl_sparql::SparqlContext& sparql,
                                            const ReportOptions& options, const FocusHooks& hooks) {
  ReportContext context = prepare_report_context(shapes, data, sparql, options);
  if (context.preparation_error) return base::fail(*context.preparation_error);
  FocusState state;
  state.max_depth = options.max_validation_depth;
  // At least one level must run per segment, so an option of 0 is read as 1.
  state.segment_depth = std::max<std::size_t>(1, options.validation_segment_depth);
  state.hooks = hooks;
  ReportOutcome outcome;
  for (const rdf::Term& shape : targeted_shapes(context)) {
    VZ_ASSIGN_OR_RETURN(std::vector<rdf::Term> foci, target_focus_nodes(context, shape));
    // Runs before the focus loop so that SPARQL constraints can be evaluated for all the nodes
    // together. It may set state.error while reading the shape's path, hence the test that
    // follows.
    prefetch_shape_sparql(context, state, shape, foci);
    if (state.error) return base::fail(*state.error);
    for (const rdf::Term& focus : foci) {
      // Asked before each focus node, so a long run can be stopped between two nodes.
      VZ_TRY(base::check_interrupt());
      validate_focus(context, state, shape, focus, outcome.results, {});
      if (state.error) return base::fail(*state.error);
    }
  }
  // One cache serves both the default messages and the outcome, so a path shared by many results
  // is written once.
  PathTextCache paths(shapes);
  for (ReportResult& result : outcome.results) {
    if (result.messages.empty()) {
      result.messages.push_back(
          rdf::Term::literal(default_result_message(context, result, paths, 0, result.mentions)));
    }
    // Called for its effect: the text enters the cache even when the result had its own message
    // and did not need it.
    if (result.result_path) paths.text(*result.result_path);
  }
  // Taken only after the loop, when the texts of all the result paths are in the cache.
  outcome.path_texts = paths.take();
  if (options.sort_results && outcome.results.size() > 1) sort_report_results(outcome.results);
  // Judged by rank against the minimum: a lone Warning has rank 1, so it conforms under the
  // default minimum of Violation, rank 2, and does not under Warning.
  outcome.conforms = results_conform(outcome.results, options.minimum_severity);
  return outcome;
}

}  // namespace vezuzo::report
