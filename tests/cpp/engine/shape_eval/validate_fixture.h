/*
 * Runs a whole validation from two pieces of text and keeps what the run was built from. The
 * shapes are compiled first, because the data's SPARQL context takes over the parse cache and the
 * functions found there. The executor then reads the plan from the one and the dataset from the
 * other. Failures on the way are recorded as test expectations.
 */
#pragma once
// Shared by the algebra-path tests: Turtle in, a compiled preparation, a
// frozen data graph in a SPARQL context, and one executor run.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "engine/shape_eval/preparation.h"
#include "engine/dataset/dataset_views.h"
#include "engine/dataset/frozen_dataset.h"
#include "engine/shacl_sparql/sparql_context.h"
#include "engine/shape_eval/validation_run.h"
#include "parse/rdf_loader.h"
#include "support/turtle_fixture.h"

namespace vezuzo::shape_eval::testing {

using test_support::kPrologue;
using test_support::turtle;
using test_support::ex;

// A data graph frozen into its own SPARQL context.
inline std::unique_ptr<shacl_sparql::SparqlContext> context_over(const rdf::Graph& data,
                                                                 const shape_eval::CompiledPreparation* prep) {
  auto frozen = dataset::FrozenDataset::freeze_data_graph(data);
  EXPECT_TRUE(frozen.ok());
  // A null `prep` is accepted: the context then gets no shared parse cache and no functions.
  auto ctx = std::make_unique<shacl_sparql::SparqlContext>(std::move(frozen).value(), true,
                                                          prep ? prep->parse_cache : nullptr);
  if (prep) ctx->set_functions(prep->sparql_functions);
  return ctx;
}

// Keeps the preparation and the context next to the outcome, so tests can resolve statement ids
// and term ids after the run.
struct Run {
  shape_eval::SharedPreparation prep;
  std::unique_ptr<shacl_sparql::SparqlContext> sparql;
  ValidationRunOutcome outcome;
};

inline Run validate_turtle(std::string_view shapes, std::string_view data,
                           report::ReportOptions options = {},
                           const std::vector<std::uint8_t>* mask = nullptr) {
  Run run;
  shape_eval::CompileResult compiled = shape_eval::compile_preparation(turtle(shapes));
  EXPECT_TRUE(compiled.ok()) << (compiled.ok() ? "" : compiled.error->text());
  // The expectation above does not stop the function. On a failed compile `prep` and `sparql` stay
  // null.
  if (!compiled.ok()) return run;
  run.prep = compiled.preparation;
  parse::ParsedRdf doc = turtle(data);
  run.sparql = context_over(doc.graph, run.prep.get());
  dataset::DatasetTargetAccess targets(run.sparql->dataset(), true);
  run.outcome = execute_validation(targets, run.prep->plan(), *run.sparql, options, mask);
  return run;
}

}  // namespace vezuzo::shape_eval::testing
