// Every SPARQL query of the W3C SHACL suite's SPARQL tests (constraints,
// components, targets) that meets the pre-binding rules, run as a constraint
// over its own file's graph for every node of it: the native executor and
// the evaluator give the same rows. Refused queries show their reasons.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>

#include "engine/shacl_sparql/compiled_constraint.h"
#include "parse/rdf_loader.h"
#include "parse/sparql_query/prebound_variables.h"
#include "parse/sparql_query/prepared_query.h"
#include "support/testsuites.h"

namespace vezuzo::shacl_sparql {
namespace {

// Turns rows into sorted strings, so that the order of rows does not matter but their number does:
// a row given twice by one side and once by the other is a difference. Within a row, the bindings
// keep the order in which the row holds them.
std::vector<std::string> texts(const std::vector<ConstraintRow>& rows) {
  std::vector<std::string> out;
  for (const auto& row : rows) {
    std::string text;
    for (const auto& [name, term] : row.bindings) text += name + "=" + term.to_ntriples() + " ";
    out.push_back(text);
  }
  std::sort(out.begin(), out.end());
  return out;
}

TEST(SuiteAgreement, NativeAndEvaluatorGiveTheSameRows) {
  VZ_REQUIRE_TESTSUITES(root);
  const std::vector<std::string> prebound = {"this", "value", "currentShape", "shapesGraph"};
  std::size_t lowered = 0, compared = 0;
  std::map<std::string, std::size_t> reasons;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root + "/shacl-w3c/sparql")) {
    if (entry.path().extension() != ".ttl" || entry.path().filename() == "manifest.ttl") continue;
    SCOPED_TRACE(entry.path().string());
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    // The file's own URL is the base against which its relative IRIs resolve.
    auto doc = parse::parse_turtle(bytes.str(), "file://" + entry.path().string());
    ASSERT_TRUE(doc.ok()) << doc.error().message;
    auto frozen = dataset::FrozenDataset::freeze_data_graph(doc->graph);
    ASSERT_TRUE(frozen.ok());
    SparqlContext context(std::move(frozen).value(), true);
    // Each distinct subject and object once, literals and blank nodes included. A term used only
    // as a predicate is not a focus.
    std::vector<rdf::Term> nodes;
    std::unordered_set<rdf::Term, rdf::TermHash> seen;
    for (const auto& t : doc->graph)
      for (const auto* term : {&t.subject, &t.object})
        if (seen.insert(*term).second) nodes.push_back(*term);
    for (std::string_view predicate :
         {"http://www.w3.org/ns/shacl#select", "http://www.w3.org/ns/shacl#ask"}) {
      for (const rdf::Triple& t : doc->graph.with_predicate(rdf::Term::iri(predicate))) {
        auto prepared = parse::sparql_query::collect_sparql_prefixes(*doc, t.subject, t.object.value());
        ASSERT_TRUE(prepared.ok());
        // These queries are skipped without a count; the reasons printed at the end cover only
        // queries that compiled without a native plan.
        if (!parse::sparql_query::check_prebound_variables(prepared->query, prebound).ok()) continue;
        algebra::SparqlConstraint constraint;
        constraint.query = prepared->text;
        constraint.shape = t.subject;
        // Any text containing PATH gets the same path, rdf:type/rdfs:subClassOf*, and not one read
        // from the shape. Both runs share it, so their rows remain comparable.
        if (prepared->text.find("PATH") != std::string::npos)
          constraint.path = algebra::Path::make_seq(
              {algebra::Path::pred(rdf::Term::iri("http://www.w3.org/1999/02/22-rdf-syntax-ns#type")),
               algebra::Path::make_star(algebra::Path::pred(
                   rdf::Term::iri("http://www.w3.org/2000/01/rdf-schema#subClassOf")))});
        auto compiled = compile_constraint(context, constraint);
        ASSERT_TRUE(compiled.ok()) << compiled.error().message;
        if (!(*compiled)->native_plan) {
          // Relies on a reason being set whenever there is no native plan.
          ++reasons[*(*compiled)->fallback_reason];
          continue;
        }
        ++lowered;
        for (const auto& focus : nodes) {
          // Both runs share one context, so the switch must be set before each call, or the same
          // executor would answer twice. It stays off after the last focus, and the next query in
          // the file is compiled that way.
          context.set_native_execution(true);
          auto native = eval_sparql_constraint(context, constraint, focus);
          context.set_native_execution(false);
          auto evaluator = eval_sparql_constraint(context, constraint, focus);
          // Both must succeed or both must fail. A shared failure passes without comparing the
          // messages, and still counts as compared.
          ASSERT_EQ(native.ok(), evaluator.ok()) << prepared->text << "\n" << focus.to_ntriples();
          if (native.ok()) {
            EXPECT_EQ(texts(*native), texts(*evaluator)) << prepared->text << "\n" << focus.to_ntriples();
          }
          ++compared;
        }
      }
    }
  }
  std::cout << "suite queries lowered: " << lowered << ", focus runs compared: " << compared << "\n";
  for (const auto& [reason, count] : reasons) std::cout << "  not lowered (" << count << "): " << reason << "\n";
  // Without this, a change that stopped queries from being lowered would leave nothing to compare
  // and the test would still pass. At least six must have a native plan.
  EXPECT_GT(lowered, 5u);
}

}  // namespace
}  // namespace vezuzo::shacl_sparql
