// Hostile shapes graphs: long reference chains, deep paths and node
// expressions, cyclic lists, large graphs. Each lowers to a result or to
// clear diagnostics, within the call stack (also under the sanitizers).

#include <gtest/gtest.h>

#include "lowering_fixture.h"
#include "parse/lower/shacl_vocabulary.h"

namespace vezuzo::parse::lower {
namespace {

using algebra::Shape;

rdf::Term ex(std::string_view local) { return rdf::Term::iri("http://example.org/" + std::string(local)); }
rdf::Term ex(std::string_view local, int i) { return ex(std::string(local) + std::to_string(i)); }
rdf::Term blank(std::string_view label, int i) { return rdf::Term::blank(std::string(label) + std::to_string(i)); }

std::size_t count_errors(const LoweringOutput& out) {
  std::size_t n = 0;
  for (const auto& d : out.diagnostics) n += d.kind == DiagnosticKind::Error;
  return n;
}

// A shape still pending after lowering would be an id whose body was never filled in. The
// assertion leaves only this helper, so a caller goes on after a failure.
void expect_no_pending(const algebra::Schema& schema) {
  for (const Shape& s : schema.arena.shapes()) ASSERT_FALSE(s.is<Shape::Pending>());
}

TEST(HostileShapesGraphs, LongNodeChainLowersCompletely) {
  const Vocabulary& v = vocabulary();
  // The same chain is built over sh:node with 100000 links and over sh:not with 10000.
  for (auto [link, length] : {std::pair{&v.node, 100000}, std::pair{&v.not_, 10000}}) {
    const int kLength = length;
    ParsedRdf doc;
    // Only s0 is declared a shape; the others become shapes by being referenced.
    doc.graph.insert(ex("s", 0), v.rdf_type, v.node_shape);
    for (int i = 0; i < kLength; ++i) doc.graph.insert(ex("s", i), *link, ex("s", i + 1));
    doc.graph.insert(ex("s", kLength), v.datatype, ex("T"));
    LoweringOutput out = lower_shapes(doc);
    EXPECT_TRUE(out.diagnostics.empty());
    // A chain of kLength links has kLength + 1 shapes, the last one holding just a datatype.
    EXPECT_EQ(out.schema.sources.size(), std::size_t(kLength) + 1);
    expect_no_pending(out.schema);
    // Within the recursion depth the ids follow the references depth first.
    EXPECT_EQ(out.schema.shape_name(0), "http://example.org/s0");
    EXPECT_EQ(out.schema.shape_name(1), "http://example.org/s1");
  }
}

TEST(HostileShapesGraphs, DeferredShapesKeepTheirReferences) {
  auto doc = testing::load_turtle(R"(
    ex:a a sh:NodeShape ; sh:node ex:b . ex:b sh:node ex:c . ex:c sh:node ex:d ; sh:node ex:a .
    ex:d sh:datatype xsd:string .)");
  LoweringLimits limits;
  // ex:a is at depth 0 and ex:b at 1, so ex:c at 2 is put off. Its conjunction then gets the last
  // id, 5, after ex:d and the datatype test, and its reference back to ex:a still reads @0.
  limits.shape_recursion_depth = 2;
  LoweringOutput shallow = lower_shapes(doc, limits);
  LoweringOutput deep = lower_shapes(doc);
  EXPECT_EQ(render_lowering_diagnostics(shallow.diagnostics), std::vector<std::string>{});
  expect_no_pending(shallow.schema);
  // ex:c, met at depth 2, keeps its id; its body is lowered after ex:a's.
  EXPECT_EQ(testing::dump_lowering(shallow),
            "0 severity(Violation, @1)  [ex:a]\n"
            "1 severity(Violation, @2)  [ex:b]\n"
            "2 severity(Violation, @5)  [ex:c]\n"
            "3 severity(Violation, @4)  [ex:d]\n"
            "4 test(datatype(xsd:string))\n"
            "5 @3 ∧ @0\n");
  // Putting bodies off changes which ids they get, not how many shapes there are.
  EXPECT_EQ(shallow.schema.arena.size(), deep.schema.arena.size());
}

TEST(HostileShapesGraphs, DeepInversePathIsAnErrorDiagnostic) {
  const Vocabulary& v = vocabulary();
  ParsedRdf doc;
  doc.graph.insert(ex("S"), v.path, blank("p", 0));
  for (int i = 0; i < 100000; ++i) doc.graph.insert(blank("p", i), v.inverse_path, blank("p", i + 1));
  // Ends the chain in a plain predicate, so depth is the only thing wrong with the path.
  doc.graph.insert(blank("p", 100000), v.inverse_path, ex("q"));
  LoweringOutput out = lower_shapes(doc);
  // The failure is reported once, for the shape that owns the path, and not again for the levels
  // below.
  ASSERT_EQ(out.diagnostics.size(), 1u);
  EXPECT_EQ(out.diagnostics[0].text(),
            "[error] invalid sh:path: sh:path nested deeper than 256 levels (max_path_depth) "
            "(<http://example.org/S>)");
}

TEST(HostileShapesGraphs, DeepNodeExpressionsAreErrorDiagnostics) {
  const Vocabulary& v = vocabulary();
  constexpr int kDepth = 10000;
  ParsedRdf filters;
  filters.graph.insert(ex("S"), v.rdf_type, v.node_shape);
  filters.graph.insert(ex("S"), v.expression, blank("e", 0));
  // Copied before the loop, so both graphs share the shape and its expression at e0 and differ
  // only in how a level leads to the next.
  ParsedRdf unions = filters;
  for (int i = 0; i < kDepth; ++i) {
    filters.graph.insert(blank("e", i), v.filter_shape, ex("F"));
    filters.graph.insert(blank("e", i), v.nodes, blank("e", i + 1));
    // A union reaches the next level through a list of one member, a filter through sh:nodes.
    unions.graph.insert(blank("e", i), v.union_, blank("l", i));
    unions.graph.insert(blank("l", i), v.rdf_first, blank("e", i + 1));
    unions.graph.insert(blank("l", i), v.rdf_rest, v.rdf_nil);
  }
  for (ParsedRdf* doc : {&filters, &unions}) {
    LoweringOutput out = lower_shapes(*doc);
    // Both graphs nest 10000 levels against a limit of 256 and must stop with one error, not one
    // per level.
    ASSERT_EQ(count_errors(out), 1u);
    EXPECT_EQ(out.diagnostics[0].message,
              "node expression nested deeper than 256 levels (max_expression_depth)");
    EXPECT_TRUE(check_shapes_graph_errors(out).has_value());
  }
}

TEST(HostileShapesGraphs, CyclicListsEndAndKeepTheirMembers) {
  // _:l1 leads to _:l2 and back to _:l1, and three parameters share this list.
  auto doc = testing::load_turtle(R"(
    ex:S a sh:NodeShape ; sh:in _:l1 ; sh:or _:l1 ; sh:languageIn _:l1 .
    _:l1 rdf:first ex:a ; rdf:rest _:l2 . _:l2 rdf:first ex:b ; rdf:rest _:l1 .
    ex:a sh:datatype xsd:string . ex:b sh:datatype xsd:int .)");
  LoweringOutput out = lower_shapes(doc);
  // A list that comes back on itself is no well-formed list: each parameter
  // holding it is an error, and the lowering still ends.
  ASSERT_EQ(out.diagnostics.size(), 3u);
  const char* parameters[] = {"sh:in", "sh:or", "sh:languageIn"};
  for (std::size_t i = 0; i < 3; ++i) {
    const std::string& message = out.diagnostics[i].message;
    // The blank node labels in the message are drawn at reading time, so only the text around them
    // is compared.
    EXPECT_TRUE(message.starts_with(std::string(parameters[i]) + " value _:")) << message;
    EXPECT_NE(message.find("is not a well-formed list: its rdf:rest chain comes back to _:"), std::string::npos)
        << message;
  }
  const auto& arena = out.schema.arena;
  // sh:in also lowers to an Or over its values, so both parameters count here, while sh:languageIn
  // adds nothing. The members met before the list closes on itself, ex:a and ex:b, are kept.
  std::size_t or_members = 0;
  for (const Shape& s : arena.shapes()) {
    if (auto* o = s.get<Shape::Or>()) or_members += o->members.size();
  }
  EXPECT_EQ(or_members, 4u);  // two for sh:in, two for sh:or
}

TEST(HostileShapesGraphs, ManyShapesWithManyConstraints) {
  const Vocabulary& v = vocabulary();
  ParsedRdf doc;
  constexpr int kShapes = 10000;
  for (int i = 0; i < kShapes; ++i) {
    rdf::Term s = ex("S", i);
    rdf::Term p = blank("P", i);
    doc.graph.insert(s, v.rdf_type, v.node_shape);
    doc.graph.insert(s, v.target_class, ex("C", i));
    doc.graph.insert(s, v.property, p);
    // The 10000 property shapes share 50 paths, 200 shapes to a path.
    doc.graph.insert(p, v.path, ex("p", i % 50));
    doc.graph.insert(p, v.datatype, ex("T"));
    doc.graph.insert(p, v.min_count, rdf::Term::literal("1"));
    doc.graph.insert(p, v.max_count, rdf::Term::literal("3"));
    doc.graph.insert(p, v.min_length, rdf::Term::literal("2"));
    doc.graph.insert(p, v.pattern, rdf::Term::literal("^x"));
    doc.graph.insert(p, v.node_kind, v.kind_literal);
    doc.graph.insert(p, v.class_, ex("K"));
    doc.graph.insert(p, v.has_value, ex("x", i));
    doc.graph.insert(p, v.unique_lang, rdf::Term::literal("true"));
  }
  LoweringOutput out = lower_shapes(doc);
  EXPECT_TRUE(out.diagnostics.empty());
  // Each node shape has one target class and gives one statement.
  EXPECT_EQ(out.schema.statements.size(), std::size_t(kShapes));
  // One source for the node shape and one for its property shape, 20000 in all.
  EXPECT_EQ(out.schema.sources.size(), std::size_t(kShapes) * 2);
}

TEST(HostileShapesGraphs, LongXoneListIsAnErrorDiagnostic) {
  const Vocabulary& v = vocabulary();
  ParsedRdf doc;
  doc.graph.insert(ex("S"), v.rdf_type, v.node_shape);
  doc.graph.insert(ex("S"), v.xone, blank("l", 0));
  for (int i = 0; i < 1000; ++i) {
    doc.graph.insert(blank("l", i), v.rdf_first, ex("M", i));
    // The last cell, at i = 999, points to rdf:nil, so the list is well formed and only its length
    // is refused.
    doc.graph.insert(blank("l", i), v.rdf_rest, i + 1 < 1000 ? blank("l", i + 1) : v.rdf_nil);
  }
  LoweringOutput out = lower_shapes(doc);
  // The members M0 to M999 have no triples of their own and add no diagnostics.
  ASSERT_EQ(out.diagnostics.size(), 1u);
  EXPECT_EQ(out.diagnostics[0].text(),
            "[error] sh:xone: exactly-one-of over 1000 shapes exceeds the limit of 256 "
            "(<http://example.org/S>)");
}

}  // namespace
}  // namespace vezuzo::parse::lower
