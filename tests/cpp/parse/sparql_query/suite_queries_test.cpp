// Every SPARQL text in the W3C SHACL suite prepares, stands alone once
// written, and meets the pre-binding restrictions unless its test expects a
// failure.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "parse/rdf_loader.h"
#include "parse/sparql_query/prebound_variables.h"
#include "parse/sparql_query/prepared_query.h"
#include "sparql/parser/query_parser.h"
#include "support/testsuites.h"

namespace vezuzo::parse::sparql_query {
namespace {

TEST(SuiteQueries, PrepareStandAloneAndMeetThePrebindingRules) {
  // Introduces the name root that the directory walk below uses, so it has to come first.
  VZ_REQUIRE_TESTSUITES(root);
  // All four names are passed for every query, whether or not the query mentions them.
  const std::vector<std::string> prebound = {"this", "value", "currentShape", "shapesGraph"};
  std::size_t prepared_count = 0;
  std::size_t refused_count = 0;
  for (const auto& entry :
       std::filesystem::recursive_directory_iterator(root + "/shacl-w3c/sparql")) {
    if (entry.path().extension() != ".ttl") continue;
    SCOPED_TRACE(entry.path().string());
    // Binary mode keeps the bytes as they are on disk, without line-end translation.
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    // The file's own location serves as the base, so relative IRIs in it resolve against that
    // file.
    auto doc = parse_turtle(bytes.str(), "file://" + entry.path().string());
    ASSERT_TRUE(doc.ok()) << doc.error().message;
    // Each file is its own test; the suite's failing SPARQL tests are exactly
    // those whose queries break the restrictions.
    const bool expects_refusal =
        !doc->graph
             .with_predicate_object(
                 rdf::Term::iri("http://www.w3.org/2001/sw/DataAccess/tests/test-manifest#result"),
                 rdf::Term::iri("http://www.w3.org/ns/shacl-test#Failure"))
             .empty();
    for (std::string_view predicate :
         {"http://www.w3.org/ns/shacl#select", "http://www.w3.org/ns/shacl#ask"}) {
      // The subject is the node where the search for sh:prefixes starts, and the object's text is
      // the query.
      for (const rdf::Triple& t : doc->graph.with_predicate(rdf::Term::iri(predicate))) {
        auto prepared = collect_sparql_prefixes(*doc, t.subject, t.object.value());
        ASSERT_TRUE(prepared.ok()) << prepared.error().message << "\n" << t.object.value();
        auto again = sparql::parse_query(prepared->text);
        ASSERT_TRUE(again.ok()) << again.error().message << "\n" << prepared->text;
        EXPECT_EQ(*again, prepared->query) << prepared->text;
        ++prepared_count;
        base::Status status = check_prebound_variables(prepared->query, prebound);
        // Compares both directions: a refusal in an ordinary file fails just as an acceptance does
        // in a failure file.
        EXPECT_EQ(status.ok(), !expects_refusal)
            << (status.ok() ? "accepted" : status.error().message) << "\n" << prepared->text;
        if (!status.ok()) ++refused_count;
      }
    }
  }
  std::cout << "suite queries: " << prepared_count << " prepared, " << refused_count
            << " refused by the pre-binding rules\n";
  // Without a lower bound the test would pass even if the walk found no query at all.
  EXPECT_GT(prepared_count, 20u);
}

}  // namespace
}  // namespace vezuzo::parse::sparql_query
