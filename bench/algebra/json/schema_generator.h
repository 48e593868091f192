/*
 * Grows an arena in one loop that is steered by the arena's own size: the size modulo eight picks
 * the next kind of shape. New shapes gather as conjuncts, some of them pointing back at the one
 * before, until the eighth kind joins them in an And. That And becomes the shape of a
 * class-targeting statement, receives a name and a source, and the list starts empty again.
 */
#pragma once
// Builds a schema of n shapes shaped like a lowered shapes graph: property
// shapes (counts over predicate paths, datatype and range tests, patterns),
// annotated wrappers with messages, conjunctions, class targets and names.
// Deterministic for a given n; built in memory, nothing is written to disk.

#include <cstdint>
#include <string>

#include "algebra/schema.h"

namespace vezuzo::algebra::bench {

inline rdf::Term ex_iri(std::string_view kind, std::size_t i) {
  std::string iri = "http://example.org/vocab/";
  iri += kind;
  iri += std::to_string(i);
  return rdf::Term::iri(iri);
}

inline Schema generate_schema(std::size_t n) {
  Schema schema;
  ShapeArena& arena = schema.arena;
  const std::string xsd = "http://www.w3.org/2001/XMLSchema#";
  ShapeId top = arena.push(Shape::Top{});
  std::vector<ShapeId> conjuncts;
  // Ends only because a push makes the arena larger, even for a shape equal to an earlier one,
  // such as the string datatype test. An n of 0 or 1 leaves just the Top shape and no statements.
  while (arena.size() < n) {
    std::size_t i = arena.size();
    Path path = Path::pred(ex_iri("prop", i % 5000));
    switch (i % 8) {
      case 0:
        conjuncts.push_back(arena.push(Shape::Count{path, 1, std::nullopt, top}));
        break;
      case 1:
        conjuncts.push_back(arena.push(Shape::TestType{ValueType::Datatype{rdf::Term::iri(xsd + "string")}}));
        break;
      case 2:
        conjuncts.push_back(arena.push(Shape::TestType{ValueType::NumericRange{
            Bound{rdf::Term::typed_literal(std::to_string(i), xsd + "integer"), true}, std::nullopt}}));
        break;
      case 3:
        conjuncts.push_back(arena.push(Shape::TestType{ValueType::Pattern{"^[A-Z][a-z]+\\s\"x\"$", "i"}}));
        break;
      case 4:
        // Counts over the shape pushed just before, so counts nest over earlier tests; back()
        // needs a list that is not empty, hence the choice of top.
        conjuncts.push_back(arena.push(Shape::Count{
            Path::make_seq({path, Path::make_inverse(Path::pred(ex_iri("link", i)))}), std::nullopt, 3,
            conjuncts.empty() ? top : conjuncts.back()}));
        break;
      case 5:
        conjuncts.push_back(arena.push(Shape::Annotated{
            Severity::warning(),
            make_messages({rdf::Term::lang_literal("Value of property " + std::to_string(i) + " is invalid", "en")}),
            conjuncts.empty() ? top : conjuncts.back()}));
        break;
      case 6:
        conjuncts.push_back(arena.push(Shape::TestConst{ex_iri("Class", i % 100)}));
        break;
      default: {
        // The first And comes at index 7 and joins the six shapes 1 to 6; later ones join seven.
        // With n at 100,000 the last index is 99,999, again an And, so nothing is left over. With
        // n at 10, shapes 8 and 9 would belong to no statement.
        ShapeId node = arena.push(Shape::And{conjuncts});
        conjuncts.clear();
        schema.statements.push_back({Selector::HasPath{class_membership_path(), node}, node});
        schema.add_name(node, std::string(ex_iri("Shape", i).value()));
        schema.sources[node] = ex_iri("Shape", i);
        break;
      }
    }
  }
  schema.prefixes.decls = {{"ex", "http://example.org/vocab/"}};
  return schema;
}

}  // namespace vezuzo::algebra::bench
