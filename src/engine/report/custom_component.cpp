/*
 * Finds the custom constraint components declared in the shapes graph and prepares their SPARQL
 * validators. For each candidate, collect_custom_components first derives the parameter names,
 * because compile_component_validator needs them to check the query's use of pre-bound variables.
 * The strict flag decides whether a validator without a SPARQL query is an error or is passed
 * over; a query that is malformed or of the wrong form fails in both modes. One failing validator
 * fails the whole collection.
 */
#include "engine/report/custom_component.h"

#include <algorithm>
#include <cstdint>
#include <unordered_set>

#include "parse/lower/reading.h"
#include "parse/lower/shacl_vocabulary.h"
#include "parse/sparql_query/prebound_variables.h"
#include "parse/sparql_query/prepared_query.h"
#include "rdf/name_chars.h"
#include "base/utf8.h"

namespace vezuzo::report {
namespace {

// NCName characters: the name classes of Turtle and SPARQL plus '.'.
bool is_name_start_char(std::uint32_t c) { return rdf::is_pn_chars_u(c); }
bool is_name_char(std::uint32_t c) { return rdf::is_pn_chars(c) || c == '.'; }

// Local names without the ending "ConstraintComponent", which is_built_in_component adds before it
// compares.
const char* const kBuiltInComponents[] = {
    "SPARQL", "Expression", "Class", "Datatype", "NodeKind", "MinCount", "MaxCount",
    "MinExclusive", "MinInclusive", "MaxExclusive", "MaxInclusive", "MinLength", "MaxLength",
    "Pattern", "And", "Or", "Not", "Xone", "Node", "HasValue", "In", "Closed", "Equals", "Disjoint",
    "LessThan", "LessThanOrEquals", "LanguageIn", "UniqueLang", "QualifiedMinCount",
    "QualifiedMaxCount"};

// Matches the whole local name, so an IRI in the SHACL namespace that is not on the list still
// counts as custom.
bool is_built_in_component(std::string_view iri) {
  const std::string_view ns = parse::lower::kShaclNamespace;
  if (!iri.starts_with(ns)) return false;
  std::string_view local = iri.substr(ns.size());
  for (const char* name : kBuiltInComponents) {
    std::string expected = std::string(name) + "ConstraintComponent";
    if (local == expected) return true;
  }
  return false;
}

// offset counts bytes in the IRI, so a name can be cut out with substr at a character boundary.
struct Char {
  std::uint32_t code_point;
  std::size_t offset;
};

}  // namespace

// Gives the variable a parameter's path IRI stands for, or an empty string when the IRI ends in no
// usable name, as one ending in '/' or '#' does. Callers must expect the empty name: it is left
// out of the pre-bound variables and bound to nothing at run time.
std::string parameter_variable_name(std::string_view iri) {
  std::vector<Char> chars;
  for (std::size_t i = 0; i < iri.size();) {
    base::DecodedChar d = base::decode_utf8(iri.substr(i));
    // A byte that is not UTF-8 is no name character; it only ends the scan.
    std::uint32_t c = d.length == 0 ? 0xFFFFFFFFu : d.code_point;
    chars.push_back({c, i});
    // Steps over at least one byte, so the loop also ends on malformed input.
    i += d.length == 0 ? 1 : d.length;
  }
  // The longest run of name characters at the end of the IRI.
  std::size_t first = chars.size();
  while (first > 0 && is_name_char(chars[first - 1].code_point)) --first;
  std::size_t first_colon = iri.find(':');
  for (std::size_t k = first; k < chars.size(); ++k) {
    if (!is_name_start_char(chars[k].code_point)) continue;
    // A name right after the first colon would be the whole scheme-specific
    // part ("urn:x"); take the next shorter one instead.
    if (first_colon != std::string_view::npos && chars[k].offset == first_colon + 1) continue;
    return std::string(iri.substr(chars[k].offset));
  }
  return {};
}

// Has three outcomes: a compiled validator, an empty optional for a node to pass over, and an
// error. Callers must test both the result and the optional inside it.
base::Result<std::optional<CompiledValidator>> compile_component_validator(
    const parse::ParsedRdf& shapes, const rdf::Term& validator, std::string_view component_iri,
    const std::vector<std::string>& parameter_names, bool strict) {
  namespace lower = parse::lower;
  const auto& vocab = lower::vocabulary();
  auto fail = [&](std::string_view why) {
    return base::fail("invalid SPARQL in custom constraint component <" + std::string(component_iri) +
                      ">: " + std::string(why));
  };
  if (validator.is_literal()) {
    if (strict) return fail("validator node is not an IRI or blank node");
    return std::optional<CompiledValidator>();
  }
  const lower::NodeView view(shapes, validator);
  auto ask = view.first(vocab.ask);
  auto select = view.first(vocab.select);
  CompiledValidator compiled;
  std::string_view text;
  // A node with both runs its ASK query.
  if (ask && ask->is_literal()) {
    text = ask->value();
  } else if (select && select->is_literal()) {
    text = select->value();
    compiled.is_select = true;
  } else {
    // A validator of another language is no SPARQL to check.
    if (strict) return fail("validator has neither sh:ask nor sh:select");
    return std::optional<CompiledValidator>();
  }
  const std::string where = lower::node_text(validator);
  // Parses the query together with the prefixes declared for the validator node. The text it
  // returns, not the raw literal, is what gets stored and run later.
  auto prepared = parse::sparql_query::collect_sparql_prefixes(shapes, validator, text);
  if (!prepared.ok()) return fail("invalid SPARQL in " + where + ": " + prepared.error().message);
  const auto expected = compiled.is_select ? sparql::QueryForm::Select : sparql::QueryForm::Ask;
  // The form must fit the predicate, because is_select later decides whether the answer is read as
  // rows or as a boolean.
  if (prepared->query.form != expected) {
    return fail(where + (compiled.is_select ? " has an sh:select that is not a SELECT query"
                                            : " has an sh:ask that is not an ASK query"));
  }
  std::vector<std::string> prebound = {"this", "shapesGraph", "currentShape"};
  for (const std::string& name : parameter_names) {
    if (!name.empty()) prebound.push_back(name);
  }
  // Only an ASK gets $value from outside, once per value node; a SELECT returns ?value in its own
  // solutions, so it is not pre-bound there.
  if (!compiled.is_select) prebound.push_back("value");
  base::Status check = parse::sparql_query::check_prebound_variables(prepared->query, prebound);
  if (!check.ok()) return fail("invalid SPARQL in " + where + ": " + check.error().message);
  compiled.query = std::move(prepared->text);
  compiled.messages = view.all(vocab.message);
  return std::optional<CompiledValidator>(std::move(compiled));
}

base::Result<std::vector<CustomComponent>> collect_custom_components(const parse::ParsedRdf& shapes,
                                                                     bool strict) {
  namespace lower = parse::lower;
  const auto& vocab = lower::vocabulary();
  std::vector<CustomComponent> out;
  std::unordered_set<rdf::Term, rdf::TermHash> looked;
  for (const rdf::Triple& declared : shapes.graph.with_predicate(vocab.parameter)) {
    const rdf::Term& node = declared.subject;
    // A node with three sh:parameter objects comes up three times here, and the set lets it
    // through once. The insert comes first, so rejected nodes are remembered as well.
    if (!looked.insert(node).second || !node.is_iri() || is_built_in_component(node.value())) continue;
    CustomComponent component;
    component.iri = std::string(node.value());
    for (const rdf::Term& parameter : lower::object_list(shapes, node, vocab.parameter)) {
      if (parameter.is_literal()) continue;
      auto path = lower::single_object(shapes, parameter, vocab.path);
      // A parameter without an IRI path has nothing to look up on a shape, so it is dropped. A
      // component left with no parameters is skipped below.
      if (!path || !path->is_iri()) continue;
      ComponentParameter entry;
      entry.path = std::string(path->value());
      entry.name = parameter_variable_name(entry.path);
      // By its value: "1"^^xsd:boolean makes a parameter optional, the simple literal "1" does not.
      entry.optional = lower::is_true_literal(lower::single_object(shapes, parameter, vocab.optional));
      component.parameters.push_back(std::move(entry));
    }
    if (component.parameters.empty()) continue;
    std::vector<std::string> names;
    for (const ComponentParameter& parameter : component.parameters) names.push_back(parameter.name);
    // slots and predicates run in parallel: entry i of one must match entry i of the other, or a
    // validator lands in the wrong role.
    std::shared_ptr<const CompiledValidator>* slots[] = {
        &component.node_validator, &component.property_validator, &component.validator};
    const rdf::Term* predicates[] = {&vocab.node_validator, &vocab.property_validator,
                                     &vocab.validator};
    bool any = false;
    for (int i = 0; i < 3; ++i) {
      auto validator = lower::single_object(shapes, node, *predicates[i]);
      if (!validator) continue;
      // Returns from the whole function on an error, dropping the components gathered so far.
      VZ_ASSIGN_OR_RETURN(std::optional<CompiledValidator> compiled,
                          compile_component_validator(shapes, *validator, component.iri, names, strict));
      if (!compiled) continue;
      *slots[i] = std::make_shared<const CompiledValidator>(std::move(*compiled));
      any = true;
    }
    // A component is kept if at least one role has a validator, so the other pointers may be null
    // and users must test them.
    if (any) out.push_back(std::move(component));
  }
  // Makes the order of components, and so of their results, independent of the order of triples in
  // the graph. The IRIs are distinct, so no ties arise.
  std::sort(out.begin(), out.end(),
            [](const CustomComponent& a, const CustomComponent& b) { return a.iri < b.iri; });
  return out;
}

}  // namespace vezuzo::report
