/*
 * Takes a shapes graph and a data graph as Turtle text through the whole inference path and
 * returns the result in a form that tests can compare. The shapes are lowered to a schema and
 * functions, the schema's rules are planned, and the shapes graph also becomes the source layer
 * under the data. Derived triples come back both as a list and as a set of shortened strings.
 */
#pragma once
// Rule inference from Turtle: the shapes graph lowered, its rules planned,
// frozen as the source part, and the data graph inferred over it.

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "engine/rules/algebra_services.h"
#include "parse/lower/lower_shapes.h"
#include "parse/lower/sparql_functions.h"
#include "parse/rdf_loader.h"
#include "support/turtle_fixture.h"

namespace vezuzo::rules::testing {

using test_support::kPrologue;
using test_support::turtle;

// "s p o" with the example namespace written ex:.
inline std::string short_text(const rdf::Term& term) {
  std::string text = term.to_ntriples();
  const std::string ns = "<http://example.org/";
  if (text.rfind(ns, 0) == 0 && text.back() == '>') return "ex:" + text.substr(ns.size(), text.size() - ns.size() - 1);
  return text;
}
inline std::string short_text(const rdf::Triple& t) {
  return short_text(t.subject) + " " + short_text(t.predicate) + " " + short_text(t.object);
}

struct Inferred {
  parse::lower::LoweringOutput lowered;
  // Starts as an error, so a run that stops early reads as failed.
  base::Result<InferenceOutcome> outcome = base::fail("not run");
  std::vector<std::string> triples;  // in derivation order
  std::set<std::string> triple_set;
};

inline std::unique_ptr<Inferred> infer_turtle(std::string_view shapes_text, std::string_view data_text,
                                              InferenceLimits limits = {}, bool strict = false) {
  auto run = std::make_unique<Inferred>();
  parse::ParsedRdf shapes = turtle(shapes_text);
  parse::ParsedRdf data = turtle(data_text);
  run->lowered = parse::lower::lower_shapes(shapes);
  auto functions = parse::lower::lower_sparql_functions(shapes);
  auto source = dataset::build_source_layer(shapes.graph, dataset::SourceDemand{});
  EXPECT_TRUE(source.ok());
  // Leaves the outcome at "not run", which the caller's own check then reports.
  if (!source.ok()) return run;
  run->outcome = infer_fixpoint(data.graph, run->lowered.schema, strict, functions,
                                plan_rules(run->lowered.schema), source.value(), true, nullptr,
                                limits);
  if (run->outcome.ok()) {
    for (const rdf::Triple& t : run->outcome.value().inferred_triples) {
      run->triples.push_back(short_text(t));
      run->triple_set.insert(run->triples.back());
    }
  }
  return run;
}

}  // namespace vezuzo::rules::testing
