// Property witnesses over small fixtures: which focus nodes count as
// conforming, which property shapes the walk reaches, keys, values and
// their qualified narrowing, and the errors of the run.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/dataset/frozen_dataset.h"
#include "engine/evidence/property_witness/property_witness.h"
#include "parse/rdf_loader.h"
#include "parse/sparql_path/path_parser.h"

namespace vezuzo::evidence {
namespace {

// Put before both graphs of a fixture. Key paths rely on it too, as they are parsed with the
// prefixes of the shapes graph.
const std::string kPrefixes =
    "@prefix sh: <http://www.w3.org/ns/shacl#> .\n"
    "@prefix ex: <http://ex/> .\n"
    "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
    "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
    "@prefix xsd: <http://www.w3.org/2001/XMLSchema#> .\n";

// Blank-node labels are the loader's choice, so every blank node reads "_:".
std::string shortened(const rdf::Term& term) {
  // Two different blank nodes therefore read alike in the expected lines.
  if (term.is_blank()) return "_:";
  std::string text = term.to_ntriples();
  for (std::size_t at; (at = text.find("<http://ex/")) != std::string::npos;) {
    std::size_t end = text.find('>', at);
    text = text.substr(0, at) + "ex:" + text.substr(at + 11, end - at - 11) + text.substr(end + 1);
  }
  const std::string integer = "^^<http://www.w3.org/2001/XMLSchema#integer>";
  // Drops the datatype of integers, so the integer 1 reads as "1", just as a plain string literal
  // would.
  for (std::size_t at; (at = text.find(integer)) != std::string::npos;) text.erase(at, integer.size());
  return text;
}

// An absent key path differs from one that finds nothing only in how it is reached: in both cases
// the expected key is the property shape.
struct Options {
  std::optional<std::string> key_path;
  report::ReportOptions report = {};
};

// Each witness as "focus shape key [values]", terms shortened; an error as
// "error: " and its text.
std::vector<std::string> collect(const std::string& shapes_ttl, const std::string& data_ttl,
                                 Options options = {}) {
  auto shapes = parse::parse_turtle(kPrefixes + shapes_ttl, std::nullopt);
  auto data = parse::parse_turtle(kPrefixes + data_ttl, std::nullopt);
  EXPECT_TRUE(shapes.ok() && data.ok()) << shapes_ttl << data_ttl;
  // ASSERT cannot be used in a function that returns a value, so the EXPECT records the failure
  // and a marker line is returned before the results are dereferenced. The later steps do the
  // same.
  if (!shapes.ok() || !data.ok()) return {"unparsable fixture"};
  std::optional<algebra::Path> key_path;
  if (options.key_path) {
    auto parsed = parse::sparql_path::parse_sparql_path(*options.key_path, shapes->prefixes);
    EXPECT_TRUE(parsed.ok());
    if (!parsed.ok()) return {"unparsable key path"};
    key_path = std::move(parsed).value();
  }
  // The data and shapes graphs are frozen together for the SPARQL context, while the targets are
  // looked up in the data graph.
  auto frozen = dataset::FrozenDataset::freeze_with_named_shapes_graph(data->graph, shapes->graph);
  EXPECT_TRUE(frozen.ok());
  if (!frozen.ok()) return {"unfrozen"};
  shacl_sparql::SparqlContext sparql(std::move(*frozen), true);
  dataset::GraphTargetAccess targets(data->graph);
  auto witnesses = collect_property_witnesses(*shapes, targets, sparql, key_path, options.report);
  // An error becomes the only line, so no witness can appear beside it and the callers can check
  // for a list of one.
  if (!witnesses.ok()) return {"error: " + witnesses.error().message};
  std::vector<std::string> out;
  // Lines keep the order of collection and are not sorted, so the expected lists also pin the
  // order of roots, foci and property shapes.
  for (const PropertyWitness& w : *witnesses) {
    std::string line = shortened(w.focus) + " " + shortened(w.shape) + " " + shortened(w.key) + " [";
    // The separator goes before each value but the first, and a witness without values ends in
    // "[]".
    for (std::size_t i = 0; i < w.values.size(); ++i) line += (i ? " " : "") + shortened(w.values[i]);
    out.push_back(line + "]");
  }
  return out;
}

struct Case {
  const char* name;
  const char* shapes;
  const char* data;
  std::vector<std::string> expected;
  Options options = {};
};

void run_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    // EXPECT lets the remaining cases run, and the name tells them apart in the output.
    EXPECT_EQ(collect(c.shapes, c.data, c.options), c.expected) << c.name;
  }
}

// An empty expected list must not come from a focus that fails. In the or, xone and not case, ex:a
// has no ex:q, so ex:U's minCount fails and sh:not holds: the focus conforms, and the list is
// empty only because those links are not walked.
TEST(PropertyWitness, WalkFollowsPropertiesAndAndNodeOnly) {
  // In the first case ex:R comes before ex:S although it is written later, while ex:b stays before
  // ex:a as the targets list them. In the second, the shape's own property comes first, then the
  // one through sh:and, then the one through sh:node. An integer 1 for sh:deactivated is not the
  // boolean true, so that shape stays in.
  run_cases({
      {"values in text order, shapes by text, foci in target order",
       "ex:S sh:targetNode ex:b, ex:a ; sh:property ex:P . ex:P sh:path ex:p . "
       "ex:R sh:targetNode ex:a ; sh:property ex:Q . ex:Q sh:path [ sh:inversePath ex:p ] .",
       "ex:a ex:p 2, 1, ex:z . ex:c ex:p ex:a .",
       {"ex:a ex:R ex:Q [ex:c]", "ex:b ex:S ex:P []", "ex:a ex:S ex:P [\"1\" \"2\" ex:z]"}},
      {"sh:node and sh:and members report under the targeted shape",
       "ex:S sh:targetNode ex:a ; sh:property ex:P1 ; sh:node ex:S2 ; sh:and ( ex:S3 ) . "
       "ex:P1 sh:path ex:p . ex:S2 sh:property ex:P2 . ex:P2 sh:path ex:q . "
       "ex:S3 sh:property ex:P3 . ex:P3 sh:path ex:r .",
       "ex:a ex:p 1 ; ex:q 2 .",
       {"ex:a ex:S ex:P1 [\"1\"]", "ex:a ex:S ex:P3 []", "ex:a ex:S ex:P2 [\"2\"]"}},
      {"or, xone and not are not followed",
       "ex:S sh:targetNode ex:a ; sh:or ( ex:T ) ; sh:xone ( ex:T ) ; sh:not ex:U . "
       "ex:T sh:property [ sh:path ex:p ] . ex:U sh:property [ sh:path ex:q ; sh:minCount 1 ] .",
       "ex:a ex:p 1 .", {}},
      {"a shape reaching itself gives each witness once",
       "ex:S sh:targetNode ex:a ; sh:property ex:P ; sh:node ex:T . ex:T sh:node ex:S ; "
       "sh:property ex:P, ex:Q . ex:P sh:path ex:p . ex:Q sh:path ex:q .",
       "ex:a ex:p 1 .", {"ex:a ex:S ex:P [\"1\"]", "ex:a ex:S ex:Q []"}},
      {"deactivated property shape and everything below a deactivated node shape",
       "ex:S sh:targetNode ex:a ; sh:property ex:P, ex:Off ; sh:node ex:D . "
       "ex:P sh:path ex:p . ex:Off sh:path ex:p ; sh:deactivated true . "
       "ex:D sh:deactivated true ; sh:property ex:Q . ex:Q sh:path ex:q .",
       "ex:a ex:p 1 .", {"ex:a ex:S ex:P [\"1\"]"}},
      {"deactivated \"1\" stays active",
       "ex:S sh:targetNode ex:a ; sh:property ex:P . ex:P sh:path ex:p ; sh:deactivated 1 .", "",
       {"ex:a ex:S ex:P []"}},
      {"literal list members and property objects are skipped, pathless property shapes too",
       "ex:S sh:targetNode ex:a ; sh:property \"x\", ex:NoPath ; sh:and ( \"y\" ) ; sh:node \"z\" .",
       "", {}},
      {"a deactivated targeted shape gives nothing",
       "ex:S sh:targetNode ex:a ; sh:deactivated true ; sh:property [ sh:path ex:p ] .", "", {}},
  });
}

TEST(PropertyWitness, OnlyConformingFociCount) {
  // With maxCount 1, ex:a breaks the shape with two values and ex:b keeps it with one. The result
  // is only a warning, so the minimum severity decides whether ex:a still conforms.
  const char* shapes =
      "ex:S sh:targetNode ex:a, ex:b ; sh:property ex:P . "
      "ex:P sh:path ex:p ; sh:maxCount 1 ; sh:severity sh:Warning .";
  const char* data = "ex:a ex:p 1, 2 . ex:b ex:p 3 .";
  Options info;
  info.report.minimum_severity = algebra::Severity::info();
  Options warning;
  warning.report.minimum_severity = algebra::Severity::warning();
  Options violation;
  violation.report.minimum_severity = algebra::Severity::violation();
  // Below the minimum violation the warning does not count, and ex:a then gives both values. In
  // the last case ex:b lacks ex:q, which fails the nested shape, so ex:b loses its witness for
  // ex:P as well as the one for ex:TQ.
  run_cases({
      {"a warning under the minimum info fails the focus", shapes, data, {"ex:b ex:S ex:P [\"3\"]"}, info},
      {"a warning under the minimum warning fails it too", shapes, data, {"ex:b ex:S ex:P [\"3\"]"},
       warning},
      {"a warning under the minimum violation does not", shapes, data,
       {"ex:a ex:S ex:P [\"1\" \"2\"]", "ex:b ex:S ex:P [\"3\"]"}, violation},
      {"a violation of a nested shape fails the focus",
       "ex:S sh:targetNode ex:a, ex:b ; sh:property ex:P ; sh:node ex:T . ex:P sh:path ex:p . "
       "ex:T sh:property ex:TQ . ex:TQ sh:path ex:q ; sh:minCount 1 .",
       "ex:a ex:q 1 .", {"ex:a ex:S ex:P []", "ex:a ex:S ex:TQ [\"1\"]"}, info},
  });
}

TEST(PropertyWitness, Keys) {
  // The labels cover three situations: two literals on ex:P, an IRI and a literal on ex:Q, none on
  // ex:R. The data is empty, so the lines differ only in shape and key.
  const char* shapes =
      "ex:S sh:targetNode ex:a ; sh:property ex:P, ex:Q , ex:R . "
      "ex:P sh:path ex:p ; ex:label \"b\", \"a\" . "
      "ex:Q sh:path ( ex:p ex:q ) ; ex:label ex:z, \"zz\" . "
      "ex:R sh:path ex:r .";
  auto with_key = [](const char* path) {
    Options options;
    options.key_path = path;
    return options;
  };
  // The key path starts at the property shape in the shapes graph. For ex:Q the literal "zz" beats
  // ex:z because in N-Triples text a quote sorts before an opening angle bracket.
  run_cases({
      {"no key path: the property shape", shapes, "",
       {"ex:a ex:S ex:P []", "ex:a ex:S ex:Q []", "ex:a ex:S ex:R []"}},
      {"sh:path as key path: the path node (a list head is a blank node)", shapes, "",
       {"ex:a ex:S ex:p []", "ex:a ex:S _: []", "ex:a ex:S ex:r []"}, with_key("sh:path")},
      {"several terms: the smallest text; none: the property shape", shapes, "",
       {"ex:a ex:S \"a\" []", "ex:a ex:S \"zz\" []", "ex:a ex:S ex:R []"}, with_key("ex:label")},
  });
}

TEST(PropertyWitness, QualifiedNarrowing) {
  // No fixture sets a qualified count, so the qualified shapes cannot fail a focus and the value
  // lists alone show the narrowing. In the second case ex:y is of both classes: ex:P, being
  // disjoint, drops it for conforming to its sibling's shape, while ex:Q keeps it. With 1 in place
  // of true, both keep it.
  run_cases({
      {"only values conforming to the qualified shape",
       "ex:S sh:targetNode ex:a ; sh:property ex:P . "
       "ex:P sh:path ex:p ; sh:qualifiedValueShape [ sh:class ex:C ] .",
       "ex:a ex:p ex:x, ex:y, 3 . ex:x a ex:C .", {"ex:a ex:S ex:P [ex:x]"}},
      {"disjoint siblings drop values of their qualified shapes",
       "ex:S sh:targetNode ex:a ; sh:property ex:P, ex:Q . "
       "ex:P sh:path ex:p ; sh:qualifiedValueShape ex:QC ; sh:qualifiedValueShapesDisjoint true . "
       "ex:Q sh:path ex:p ; sh:qualifiedValueShape ex:QD . "
       "ex:QC sh:class ex:C . ex:QD sh:class ex:D .",
       "ex:a ex:p ex:x, ex:y . ex:x a ex:C . ex:y a ex:C, ex:D .",
       {"ex:a ex:S ex:P [ex:x]", "ex:a ex:S ex:Q [ex:y]"}},
      {"disjoint given as 1 is off",
       "ex:S sh:targetNode ex:a ; sh:property ex:P, ex:Q . "
       "ex:P sh:path ex:p ; sh:qualifiedValueShape ex:QC ; sh:qualifiedValueShapesDisjoint 1 . "
       "ex:Q sh:path ex:p ; sh:qualifiedValueShape ex:QD . "
       "ex:QC sh:class ex:C . ex:QD sh:class ex:D .",
       "ex:a ex:p ex:y . ex:y a ex:C, ex:D .",
       {"ex:a ex:S ex:P [ex:y]", "ex:a ex:S ex:Q [ex:y]"}},
      {"a literal qualified shape suppresses the witness",
       "ex:S sh:targetNode ex:a ; sh:property ex:P, ex:Q . ex:P sh:path ex:p ; "
       "sh:qualifiedValueShape \"x\" . ex:Q sh:path ex:p .",
       "ex:a ex:p 1 .", {"ex:a ex:S ex:Q [\"1\"]"}},
  });
}

TEST(PropertyWitness, SelectionFollowsTheRun) {
  Options entry;
  // The spaces around the name are part of the test: it must still match ex:T. Both shapes target
  // ex:a, yet only ex:T may report.
  entry.report.entry_shape_names = {" http://ex/T "};
  // In the first case ex:a is a target twice, by name and as an instance of a subclass of ex:C,
  // and still gives one line.
  run_cases({
      {"class targets through subclasses; focus once",
       "ex:S sh:targetClass ex:C ; sh:targetNode ex:a ; sh:property ex:P . ex:P sh:path ex:p .",
       "ex:a a ex:D . ex:D rdfs:subClassOf ex:C . ex:b a ex:C ; ex:p 1 .",
       {"ex:a ex:S ex:P []", "ex:b ex:S ex:P [\"1\"]"}},
      {"entry shape names choose the roots",
       "ex:S sh:targetNode ex:a ; sh:property ex:P . ex:T sh:targetNode ex:a ; sh:property ex:P . "
       "ex:P sh:path ex:p .",
       "", {"ex:a ex:T ex:P []"}, entry},
  });
}

TEST(PropertyWitness, ErrorsOfTheRunEndTheCollection) {
  // The query's brace is left open, so the target cannot be evaluated, and the run must end in an
  // error rather than go on without those foci.
  auto target = collect(
      "ex:S sh:target [ sh:select \"SELECT ?this WHERE { \" ] ; sh:property [ sh:path ex:p ] .", "");
  ASSERT_EQ(target.size(), 1u);
  // Finding the prefix at position 0 is a starts-with test. The rest of the message, including the
  // blank node's label, is left open.
  EXPECT_EQ(target[0].rfind("error: SPARQL target _:", 0), 0u) << target[0];
  // ex:S sets ex:flag, the component's parameter, which brings the broken ASK query into the run.
  auto custom = collect(
      "ex:Comp sh:parameter [ sh:path ex:flag ] ; sh:validator [ sh:ask \"ASK { broken\" ] . "
      "ex:S sh:targetNode ex:a ; ex:flag true ; sh:property [ sh:path ex:p ] .",
      "");
  ASSERT_EQ(custom.size(), 1u);
  EXPECT_EQ(custom[0].rfind("error: invalid SPARQL in custom constraint component <http://ex/Comp>", 0), 0u)
      << custom[0];
}

// Shapes graphs nest without bound: a long sh:node chain of distinct shapes
// and a ladder of diamonds (each level reachable two ways) stay linear and
// off the call stack.
TEST(PropertyWitness, DeepAndDiamondShapesGraphs) {
  // The chain links ex:S0 to ex:S20000, and only the last shape has a property. The one witness
  // must still be reported under ex:S0, the targeted shape.
  const int chain = 20000;
  std::string shapes = "ex:S0 sh:targetNode ex:a .\n";
  for (int i = 0; i < chain; ++i) {
    shapes += "ex:S" + std::to_string(i) + " sh:node ex:S" + std::to_string(i + 1) + " .\n";
  }
  shapes += "ex:S" + std::to_string(chain) + " sh:property [ sh:path ex:p ] .\n";
  // At the default segment depth: the sanitizers' larger frames end segments
  // where the stack runs low.
  EXPECT_EQ(collect(shapes, "ex:a ex:p 1 ."), std::vector<std::string>{"ex:a ex:S0 _: [\"1\"]"});

  // With two ways down at each of 40 levels there are 2^40 routes, about 10^12, to the last shape.
  // The test can finish only if a shape reached again is not walked again.
  const int levels = 40;
  std::string ladder = "ex:D0 sh:targetNode ex:a .\n";
  for (int i = 0; i < levels; ++i) {
    std::string at = "ex:D" + std::to_string(i), next = "ex:D" + std::to_string(i + 1);
    // One side goes on through sh:node and the other through sh:and, so the two links must share
    // what has been visited.
    ladder += at + " sh:node " + at + "L, " + at + "R .\n" + at + "L sh:node " + next + " .\n" + at +
              "R sh:and ( " + next + " ) .\n";
  }
  ladder += "ex:D" + std::to_string(levels) + " sh:property ex:P . ex:P sh:path ex:p .\n";
  // All those routes end at the same property shape, and exactly one witness is expected.
  EXPECT_EQ(collect(ladder, "ex:a ex:p 1 ."), std::vector<std::string>{"ex:a ex:D0 ex:P [\"1\"]"});
}

}  // namespace
}  // namespace vezuzo::evidence
