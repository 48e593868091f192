// Custom constraint components: collected from the sh:parameter triples of
// the shapes graph, then attached to every shape that supplies their
// required parameters, as a Sparql shape built from the fitting validator.

#include <algorithm>
#include <array>
#include <unordered_set>
#include <utility>

#include "parse/lower/lowering_steps.h"
#include "parse/lower/shacl_vocabulary.h"

namespace vezuzo::parse::lower {

namespace {

using algebra::Shape;
using algebra::ShapeId;
using algebra::SparqlQueryKind;

// Names are held without the namespace because is_built_in_component strips it before the lookup.
// The size is written out, so an added name needs it raised as well; a size larger than the list
// would leave empty entries, which match the bare namespace IRI.
constexpr std::array<std::string_view, 30> kBuiltInComponents = {
    "SPARQLConstraintComponent", "ExpressionConstraintComponent",
    "ClassConstraintComponent", "DatatypeConstraintComponent",
    "NodeKindConstraintComponent", "MinCountConstraintComponent",
    "MaxCountConstraintComponent", "MinExclusiveConstraintComponent",
    "MinInclusiveConstraintComponent", "MaxExclusiveConstraintComponent",
    "MaxInclusiveConstraintComponent", "MinLengthConstraintComponent",
    "MaxLengthConstraintComponent", "PatternConstraintComponent",
    "AndConstraintComponent", "OrConstraintComponent",
    "NotConstraintComponent", "XoneConstraintComponent",
    "NodeConstraintComponent", "HasValueConstraintComponent",
    "InConstraintComponent", "ClosedConstraintComponent",
    "EqualsConstraintComponent", "DisjointConstraintComponent",
    "LessThanConstraintComponent", "LessThanOrEqualsConstraintComponent",
    "LanguageInConstraintComponent", "UniqueLangConstraintComponent",
    "QualifiedMinCountConstraintComponent", "QualifiedMaxCountConstraintComponent",
};

bool is_built_in_component(std::string_view iri) {
  if (!iri.starts_with(kShaclNamespace)) return false;
  iri.remove_prefix(kShaclNamespace.size());
  return std::find(kBuiltInComponents.begin(), kBuiltInComponents.end(), iri) !=
         kBuiltInComponents.end();
}

// Gives none when no parameter is usable or no validator could be prepared, so every component
// returned has at least one of each.
std::optional<CustomComponent> collect_component(LoweringContext& ctx, const rdf::Term& c) {
  const Vocabulary& v = vocabulary();
  CustomComponent component;
  component.iri = std::string(c.value());
  for (const rdf::Term& p : object_list(ctx.document, c, v.parameter)) {
    // An unusable parameter is skipped by itself; the remaining ones still define the component.
    if (!as_node(p)) continue;
    auto path = single_object(ctx.document, p, v.path);
    if (!path || !path->is_iri()) continue;
    component.parameters.push_back(
        ComponentParameter{std::string(path->value()), local_name(path->value()),
                           is_true_object(ctx.document, p, v.optional)});
  }
  if (component.parameters.empty()) return std::nullopt;
  // The parameter names join the three fixed ones before validator_of runs, since it captures this
  // list by reference and hands it to the preparation of each validator query.
  std::vector<std::string> names = {"this", "shapesGraph", "currentShape"};
  for (const ComponentParameter& p : component.parameters) names.push_back(p.name);
  auto validator_of = [&](const rdf::Term& predicate) -> std::optional<SparqlValidator> {
    auto value = single_object(ctx.document, c, predicate);
    if (!value) return std::nullopt;
    return lower_sparql_validator(ctx, *value, names);
  };
  component.node_validator = validator_of(v.node_validator);
  component.property_validator = validator_of(v.property_validator);
  component.validator = validator_of(v.validator);
  if (!component.node_validator && !component.property_validator && !component.validator) {
    return std::nullopt;
  }
  return component;
}

// The shape that component adds to shape s, or none when it does not apply.
std::optional<ShapeId> component_shape(LoweringContext& ctx, const CustomComponent& component,
                                       const rdf::Term& shape, bool has_path,
                                       const std::optional<algebra::Path>& path) {
  // Takes the shape's values for the parameters. With a required min and an optional flag, a shape
  // that has only min gets one binding, while a shape that has only flag gets no component at all.
  std::vector<std::pair<std::string, rdf::Term>> bindings;
  for (const ComponentParameter& p : component.parameters) {
    auto value = single_object(ctx.document, shape, p.path);
    if (value) {
      bindings.emplace_back(p.name, std::move(*value));
    } else if (!p.optional) {
      return std::nullopt;
    }
  }
  // The validator made for this sort of shape wins, and the general one is the fallback. A node
  // validator is thus not tried on a shape with a path, nor a property validator on one without.
  // Both branches are members of component, so the reference binds without a copy.
  const std::optional<SparqlValidator>& specific =
      has_path ? component.property_validator : component.node_validator;
  const SparqlValidator* validator =
      specific ? &*specific : (component.validator ? &*component.validator : nullptr);
  if (!validator) return std::nullopt;

  algebra::SparqlConstraint sc;
  sc.kind = validator->kind;
  sc.query = validator->query;
  sc.messages = validator->messages;
  sc.shape = shape;
  sc.extra_bindings = std::move(bindings);
  algebra::ShapeArena& arena = ctx.arena;
  // A SELECT validator becomes the added shape directly, whereas the ASK branches below wrap
  // theirs in a count or a negation.
  if (validator->kind == SparqlQueryKind::Select) {
    sc.path = path;
    return arena.push(Shape::Sparql{std::move(sc)});
  }
  if (has_path && path) {
    // An ASK validator judges each value node: no value over the path may
    // make it answer false. The value node stands in for $value and $this.
    sc.path = path;
    sc.bind_value_to_this = true;
    ShapeId failing = arena.push(Shape::Sparql{std::move(sc)});
    // The bounds are no minimum and a maximum of 0. With values 3 and 7 and an ASK that is true
    // only for 3, the value 7 matches failing, the count is 1 and the shape does not hold.
    return arena.count(*path, std::nullopt, 0, failing);
  }
  sc.bind_value_to_this = !has_path;
  ShapeId failing = arena.push(Shape::Sparql{std::move(sc)});
  // The inner shape matches when the ASK answers false, so its negation holds when the answer is
  // true.
  return arena.not_(failing);
}

}  // namespace

std::string local_name(std::string_view iri) {
  // Whichever separator comes later decides: both a/b#c and a#b/c give c. Text that ends in a
  // separator gives an empty name.
  std::size_t cut = iri.find_last_of("#/");
  if (cut == std::string_view::npos) return std::string(iri);
  return std::string(iri.substr(cut + 1));
}

std::vector<CustomComponent> collect_custom_components(LoweringContext& ctx) {
  std::vector<CustomComponent> components;
  std::unordered_set<rdf::Term, rdf::TermHash> seen;
  for (const rdf::Triple& t : ctx.document.graph.with_predicate(vocabulary().parameter)) {
    const rdf::Term& c = t.subject;
    // A component has one triple per parameter, so seen lets it through once. It is marked before
    // collection, which means that one that could not be collected is not tried again and does not
    // repeat its diagnostics.
    if (!c.is_iri() || !seen.insert(c).second || is_built_in_component(c.value())) continue;
    if (auto component = collect_component(ctx, c)) components.push_back(std::move(*component));
  }
  // Sorting makes the order of application independent of the order of the triples. The IRIs are
  // distinct here, so no ties arise.
  std::sort(components.begin(), components.end(),
            [](const CustomComponent& a, const CustomComponent& b) { return a.iri < b.iri; });
  return components;
}

void apply_custom_components(LoweringContext& ctx, const std::vector<CustomComponent>& components,
                             const std::vector<rdf::Term>& shapes) {
  if (components.empty()) return;
  const Vocabulary& v = vocabulary();
  for (const rdf::Term& shape : shapes) {
    // Each shape must already have been lowered, because at() throws for a node without an id.
    ShapeId s = ctx.shape_ids.at(shape);
    auto path_value = single_object(ctx.document, shape, v.path);
    std::optional<algebra::Path> path;
    if (path_value) path = lower_shape_path_value(ctx, shape, path_value);
    for (const CustomComponent& component : components) {
      // Whether a path was given is passed apart from the lowered path, so a shape whose path
      // failed to lower still counts as a property shape.
      auto c = component_shape(ctx, component, shape, path_value.has_value(), path);
      if (!c) continue;
      // Looked up again for each component, because the previous round replaced the entry and
      // component_shape may have added to the arena.
      const auto* annotated = ctx.arena.at(s).get<Shape::Annotated>();
      if (!annotated) continue;  // deactivated: c stays unreferenced
      // Working on a copy keeps the data independent of the arena's storage while and_ adds to it.
      Shape::Annotated updated = *annotated;
      // Components nest one by one: shape A with C1 and then C2 becomes and(and(A, C1), C2). The
      // id s stays the same, so existing references to the shape see the added constraints.
      updated.shape = ctx.arena.and_({updated.shape, *c});
      ctx.arena.set(s, std::move(updated));
    }
  }
}

}  // namespace vezuzo::parse::lower
