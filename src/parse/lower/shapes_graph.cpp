// The main pass of a lowering: which nodes are shapes and in which order
// they are lowered, their targets and statements, the custom-component and
// rule phases, and the names, sources and prefixes of the Schema.

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "parse/lower/lower_shapes.h"
#include "parse/lower/lowering_steps.h"
#include "parse/lower/sparql_functions.h"
#include "parse/lower/shacl_vocabulary.h"

namespace vezuzo::parse::lower {

namespace {

using algebra::Selector;
using algebra::Shape;

// Type, target, path, rule and sh:sparql triples make a shape.
std::vector<const rdf::Term*> shape_predicates(const Vocabulary& v) {
  return {&v.path, &v.rule, &v.target, &v.sparql, &v.target_node, &v.target_class,
          &v.target_subjects_of, &v.target_objects_of};
}

// SHACL also counts the subjects of constraint parameters as shapes. Such a
// shape has no explicit targets (a target would have discovered it), so the
// one that matters is a class: it has an implicit class target. These are
// discovered after the others, so no id of the first group moves.
std::vector<const rdf::Term*> parameter_predicates(const Vocabulary& v) {
  return {&v.class_, &v.datatype, &v.node_kind, &v.min_count, &v.max_count, &v.min_exclusive,
          &v.min_inclusive, &v.max_exclusive, &v.max_inclusive, &v.min_length, &v.max_length,
          &v.pattern, &v.language_in, &v.unique_lang, &v.equals, &v.disjoint, &v.less_than,
          &v.less_than_or_equals, &v.not_, &v.and_, &v.or_, &v.xone, &v.node, &v.property,
          &v.qualified_value_shape, &v.closed, &v.has_value, &v.in, &v.expression};
}

using NodeSet = std::unordered_set<rdf::Term, rdf::TermHash>;

// Whether a type is rdfs:Class or owl:Class or reaches one over rdfs:subClassOf.
bool is_class_type(const ParsedRdf& document, const rdf::Term& type,
                   std::unordered_map<rdf::Term, bool, rdf::TermHash>& cache) {
  if (auto it = cache.find(type); it != cache.end()) return it->second;
  const Vocabulary& v = vocabulary();
  bool result = false;
  std::vector<rdf::Term> stack{type};
  NodeSet seen;
  while (!stack.empty() && !result) {
    rdf::Term c = std::move(stack.back());
    stack.pop_back();
    result = c == v.rdfs_class || c == v.owl_class;
    if (result || !seen.insert(c).second) continue;
    for (rdf::Term& super : object_list(document, c, v.rdfs_sub_class_of)) {
      if (super.is_iri()) stack.push_back(std::move(super));
    }
  }
  cache.emplace(type, result);
  return result;
}

bool has_parameter(const ParsedRdf& document, const rdf::Term& node) {
  static const NodeSet kParameters = [] {
    NodeSet set;
    for (const rdf::Term* p : parameter_predicates(vocabulary())) set.insert(*p);
    return set;
  }();
  for (const rdf::Triple& t : document.graph.with_subject(node)) {
    if (kParameters.count(t.predicate)) return true;
  }
  return false;
}

void append_sorted(const NodeSet& nodes, std::vector<rdf::Term>& out) {
  std::size_t start = out.size();
  for (const rdf::Term& node : nodes) {
    if (node.is_iri() || node.is_blank()) out.push_back(node);
  }
  std::sort(out.begin() + static_cast<std::ptrdiff_t>(start), out.end(), shape_order_less);
}

// Built in place: constructing a Selector from a temporary alternative makes
// g++ warn about the variant's string, wrongly.
template <class T>
void add_selector(std::vector<Selector>& out, T alternative) {
  out.emplace_back().node.template emplace<T>(std::move(alternative));
}

// What a custom target without sh:select is, named by its type; absent for
// an untyped one. A type declared a SPARQL or JS target type says so.
std::optional<std::string> typed_target_text(const ParsedRdf& document, const rdf::Term& target) {
  std::optional<rdf::Term> first;
  for (const rdf::Term& type : object_list(document, target, vocabulary().rdf_type)) {
    if (!type.is_iri()) continue;
    for (std::string_view kind : {"SPARQLTargetType", "JSTargetType"}) {
      if (is_instance_of(document, type, std::string(kShaclNamespace).append(kind))) {
        return "target of type " + node_text(type) + ": sh:" + std::string(kind) +
               " targets cannot be evaluated";
      }
    }
    if (!first) first = type;
  }
  if (!first) return std::nullopt;
  return "target of type " + node_text(*first) + " cannot be evaluated";
}

std::vector<Selector> lower_targets(LoweringContext& ctx, const rdf::Term& shape) {
  const Vocabulary& v = vocabulary();
  NodeView view(ctx.document, shape);
  std::vector<Selector> selectors;
  for (const rdf::Term& node : view.all(v.target_node)) {
    add_selector(selectors, Selector::IsConst{node});
  }
  for (const rdf::Term& cls : view.all(v.target_class)) {
    algebra::ShapeId c = ctx.arena.push(Shape::TestConst{cls});
    add_selector(selectors, Selector::HasPath{class_membership_path(), c});
  }
  for (const rdf::Term& p : view.all(v.target_subjects_of)) {
    if (p.is_iri()) add_selector(selectors, Selector::HasOut{p});
  }
  for (const rdf::Term& p : view.all(v.target_objects_of)) {
    if (p.is_iri()) add_selector(selectors, Selector::HasIn{p});
  }
  if (shape.is_iri() && (is_instance_of(ctx.document, shape, v.rdfs_class.value()) ||
                         is_instance_of(ctx.document, shape, v.owl_class.value()))) {
    algebra::ShapeId c = ctx.arena.push(Shape::TestConst{shape});
    add_selector(selectors, Selector::HasPath{class_membership_path(), c});
  }
  for (const rdf::Term& t : view.all(v.target)) {
    if (t.is_literal()) {
      push_lowering_diagnostic(ctx, DiagnosticKind::Error, "sh:target must reference a resource",
                               shape);
      continue;
    }
    auto select = single_object(ctx.document, t, v.select);
    if (!select || !select->is_literal()) {
      // A typed target is named by its type, so the shape using it is the node.
      if (auto typed = typed_target_text(ctx.document, t)) {
        push_lowering_diagnostic(ctx, DiagnosticKind::Unsupported, std::move(*typed), shape);
      } else {
        push_lowering_diagnostic(ctx, DiagnosticKind::Unsupported,
                                 "custom sh:target without sh:select is not yet lowered", t);
      }
      continue;
    }
    if (auto query = expect_sparql_form(ctx, t, select->value(), sparql::QueryForm::Select)) {
      add_selector(selectors, Selector::Sparql{algebra::SparqlTarget{std::move(*query)}});
    }
  }
  return selectors;
}

algebra::Prefixes schema_prefixes(const ParsedRdf& document) {
  auto decls = document.prefixes;
  std::stable_sort(decls.begin(), decls.end(), [](const auto& a, const auto& b) {
    if (a.second.size() != b.second.size()) return a.second.size() > b.second.size();
    return a.first < b.first;
  });
  algebra::Prefixes prefixes;
  for (auto& decl : decls) {
    if (!prefixes.decls.empty() && prefixes.decls.back().second == decl.second) continue;
    prefixes.decls.push_back(std::move(decl));
  }
  return prefixes;
}

// Shapes of the map from `from` on that are not discovered, in id order.
std::vector<rdf::Term> undiscovered_since(const LoweringContext& ctx, std::size_t from,
                                          const std::unordered_set<rdf::Term, rdf::TermHash>& discovered) {
  std::vector<rdf::Term> out;
  for (std::size_t i = from; i < ctx.lowered_shapes.size(); ++i) {
    if (!discovered.count(ctx.lowered_shapes[i])) out.push_back(ctx.lowered_shapes[i]);
  }
  return out;
}

}  // namespace

std::vector<rdf::Term> discover_shapes(const ParsedRdf& document) {
  const Vocabulary& v = vocabulary();
  NodeSet found;
  for (const rdf::Term* predicate : shape_predicates(v)) {
    for (rdf::Triple t : document.graph.with_predicate(*predicate)) found.insert(std::move(t.subject));
  }
  for (const rdf::Term* type : {&v.node_shape, &v.property_shape}) {
    for (rdf::Triple t : document.graph.with_predicate_object(v.rdf_type, *type)) {
      found.insert(std::move(t.subject));
    }
  }
  NodeSet classes;
  std::unordered_map<rdf::Term, bool, rdf::TermHash> class_types;
  for (const rdf::Triple& t : document.graph.with_predicate(v.rdf_type)) {
    if (!t.subject.is_iri() || !t.object.is_iri() || found.count(t.subject) ||
        classes.count(t.subject)) {
      continue;
    }
    if (is_class_type(document, t.object, class_types) && has_parameter(document, t.subject)) {
      classes.insert(t.subject);
    }
  }
  std::vector<rdf::Term> shapes;
  shapes.reserve(found.size() + classes.size());
  append_sorted(found, shapes);
  append_sorted(classes, shapes);
  return shapes;
}

void lower_shapes_graph(LoweringContext& ctx, algebra::Schema& schema) {
  std::vector<rdf::Term> discovered = discover_shapes(ctx.document);
  for (const rdf::Term& shape : discovered) lower_shape(ctx, shape);

  std::vector<CustomComponent> components = collect_custom_components(ctx);
  std::unordered_set<rdf::Term, rdf::TermHash> discovered_set;
  if (!components.empty()) {
    // Components reach every lowered shape: discovered ones first, then the
    // shapes met only through other shapes.
    discovered_set.insert(discovered.begin(), discovered.end());
    apply_custom_components(ctx, components, discovered);
    apply_custom_components(ctx, components, undiscovered_since(ctx, 0, discovered_set));
  }
  for (const rdf::Term& shape : discovered) {
    std::vector<Selector> selectors = lower_targets(ctx, shape);
    algebra::ShapeId id = ctx.shape_ids.at(shape);
    for (const Selector& selector : selectors) {
      ctx.statements.push_back(algebra::Statement{selector, id});
    }
    std::size_t before = ctx.lowered_shapes.size();
    lower_rules(ctx, shape, selectors);
    if (!components.empty() && ctx.lowered_shapes.size() > before) {
      apply_custom_components(ctx, components, undiscovered_since(ctx, before, discovered_set));
    }
  }
  report_sparql_function_errors(ctx);

  for (const auto& [node, id] : ctx.shape_ids) {
    schema.sources.emplace(id, node);
    if (node.is_iri()) schema.add_name(id, std::string(node.value()));
  }
  schema.prefixes = schema_prefixes(ctx.document);
}

LoweringOutput lower_shapes(const ParsedRdf& document, const LoweringLimits& limits) {
  LoweringContext ctx(document, limits);
  LoweringOutput output;
  lower_shapes_graph(ctx, output.schema);
  output.schema.arena = std::move(ctx.arena);
  output.schema.statements = std::move(ctx.statements);
  output.schema.rules = std::move(ctx.rules);
  output.diagnostics = std::move(ctx.diagnostics);
  return output;
}

}  // namespace vezuzo::parse::lower
