/*
 * Feeds collect_sparql_prefixes a Turtle document, a node in it and a query text, and inspects the
 * PreparedQuery or the error that comes back. Documents come mostly from load, which puts a fixed
 * prologue in front of the body, so the prefixes of that prologue are known to each document made
 * this way. Successful results are checked in two forms: the written text must contain the
 * expanded IRIs, and expect_self_contained parses that text again and compares it with the stored
 * query. The failure tests compare the start of the message or all of it.
 */
#include "parse/sparql_query/prepared_query.h"

#include <gtest/gtest.h>

#include "parse/rdf_loader.h"
#include "sparql/parser/query_parser.h"

namespace vezuzo::parse::sparql_query {
namespace {

// The prefixes declared here also matter for what is absent: rdf is not among them, and the
// "unknown prefix" case below relies on that.
constexpr std::string_view kPrologue =
    "@prefix sh: <http://www.w3.org/ns/shacl#> .\n"
    "@prefix owl: <http://www.w3.org/2002/07/owl#> .\n"
    "@prefix ex: <http://example.org/doc#> .\n";

// Without a base argument the document is parsed with none. The check uses EXPECT because gtest's
// ASSERT macros only work in functions that return void.
ParsedRdf load(std::string_view body, std::optional<std::string_view> base = std::nullopt) {
  auto doc = parse_turtle(std::string(kPrologue) + std::string(body), base);
  EXPECT_TRUE(doc.ok()) << (doc.ok() ? "" : doc.error().message);
  return std::move(doc).value();
}

// Spells out the namespace that the prologue binds to ex, so ex("C") names the same node as ex:C
// in a document body.
rdf::Term ex(std::string_view local) {
  return rdf::Term::iri("http://example.org/doc#" + std::string(local));
}

// The written text stands alone: it parses with no prefixes or base to the same query.
void expect_self_contained(const PreparedQuery& prepared) {
  auto again = sparql::parse_query(prepared.text);
  // ASSERT leaves only this helper; the calling test goes on with its next statement.
  ASSERT_TRUE(again.ok()) << again.error().message << "\n" << prepared.text;
  // Compares the parsed queries and not their texts, so spacing or the way a term is written
  // cannot make this fail.
  EXPECT_EQ(*again, prepared.query) << prepared.text;
  // Expanded IRIs need no declarations, so none may be left. A BASE line is not ruled out here:
  // the test with a base expects one and still calls this helper.
  EXPECT_EQ(prepared.text.find("PREFIX"), std::string::npos) << prepared.text;
}

TEST(CollectSparqlPrefixes, UsesTheDocumentsOwnPrefixesWithoutShPrefixes) {
  // The node has no sh:prefixes value, so ex and owl in the query can only be resolved through the
  // prefixes of the document itself.
  ParsedRdf doc = load("ex:C a sh:SPARQLConstraint .\n");
  auto prepared =
      collect_sparql_prefixes(doc, ex("C"), "SELECT $this WHERE { $this ex:p owl:Thing }");
  ASSERT_TRUE(prepared.ok()) << prepared.error().message;
  EXPECT_EQ(prepared->query.form, sparql::QueryForm::Select);
  EXPECT_NE(prepared->text.find("<http://example.org/doc#p>"), std::string::npos);
  EXPECT_NE(prepared->text.find("<http://www.w3.org/2002/07/owl#Thing>"), std::string::npos);
  expect_self_contained(*prepared);
}

TEST(CollectSparqlPrefixes, FollowsShPrefixesAndImportsThroughCycles) {
  // ex:C names only ex:A, and b is declared on ex:B, so b:o resolves only if owl:imports is
  // followed. The two nodes import each other, so the walk must remember where it has been in
  // order to end. The literal among the sh:prefixes values must be skipped without an error.
  ParsedRdf doc = load(
      "ex:C sh:prefixes ex:A, \"ignored literal\" .\n"
      "ex:A owl:imports ex:B ; sh:declare [ sh:prefix \"a\" ; sh:namespace \"urn:a:\" ] .\n"
      "ex:B owl:imports ex:A ; sh:declare [ sh:prefix \"b\" ; sh:namespace \"urn:b:\" ] .\n");
  auto prepared = collect_sparql_prefixes(doc, ex("C"), "ASK { ?s a:p b:o }");
  ASSERT_TRUE(prepared.ok()) << prepared.error().message;
  EXPECT_EQ(prepared->query.form, sparql::QueryForm::Ask);
  EXPECT_NE(prepared->text.find("<urn:a:p>"), std::string::npos) << prepared->text;
  EXPECT_NE(prepared->text.find("<urn:b:o>"), std::string::npos) << prepared->text;
  expect_self_contained(*prepared);
}

// Declarations override the document's prefixes; among declarations the node
// popped last (the first sh:prefixes value) wins, and within a node the later one.
TEST(CollectSparqlPrefixes, LaterDeclarationsOverrideEarlierOnes) {
  // The bindings of ex are applied in this order: the document's own, then urn:third: from ex:B,
  // then urn:first: and urn:second: from ex:A. The last one stays, so ex:p becomes urn:second:p.
  ParsedRdf doc = load(
      "ex:C sh:prefixes ex:A, ex:B .\n"
      "ex:A sh:declare [ sh:prefix \"ex\" ; sh:namespace \"urn:first:\" ],"
      "                [ sh:prefix \"ex\" ; sh:namespace \"urn:second:\" ] .\n"
      "ex:B sh:declare [ sh:prefix \"ex\" ; sh:namespace \"urn:third:\" ] .\n");
  auto prepared = collect_sparql_prefixes(doc, ex("C"), "ASK { ?s ex:p ?o }");
  ASSERT_TRUE(prepared.ok()) << prepared.error().message;
  EXPECT_NE(prepared->text.find("<urn:second:p>"), std::string::npos) << prepared->text;
}

TEST(CollectSparqlPrefixes, PassesOverDeclarationsThatAreNotTwoLiterals) {
  // The namespace of z is an IRI instead of a literal, and y has no namespace at all. Both are
  // passed over without an error of their own, so z stays undeclared and the failure appears only
  // when the query is parsed.
  ParsedRdf doc = load(
      "ex:C sh:prefixes ex:A .\n"
      "ex:A sh:declare [ sh:prefix \"z\" ; sh:namespace <urn:z:> ], [ sh:prefix \"y\" ] .\n");
  auto prepared = collect_sparql_prefixes(doc, ex("C"), "ASK { ?s z:p ?o }");
  ASSERT_FALSE(prepared.ok());
  // Calling rfind with position 0 can match only at the start, which makes this a "starts with"
  // test.
  EXPECT_EQ(prepared.error().message.rfind("invalid SPARQL query: ", 0), 0u)
      << prepared.error().message;
}

TEST(CollectSparqlPrefixes, WritesTheBaseAndResolvesRelativeIris) {
  // The relative reference replaces the last segment of the base path: rel against /dir/doc gives
  // /dir/rel. The BASE line is written even though the IRI in the text is already absolute.
  ParsedRdf doc = load("ex:C a sh:SPARQLConstraint .\n", "http://base.example/dir/doc");
  auto prepared = collect_sparql_prefixes(doc, ex("C"), "SELECT * WHERE { ?s <rel> ?o }");
  ASSERT_TRUE(prepared.ok()) << prepared.error().message;
  EXPECT_EQ(prepared->text.rfind("BASE <http://base.example/dir/doc>\n", 0), 0u) << prepared->text;
  EXPECT_NE(prepared->text.find("<http://base.example/dir/rel>"), std::string::npos);
  expect_self_contained(*prepared);
}

TEST(CollectSparqlPrefixes, ReportsEachKindOfFailure) {
  struct Case {
    std::string_view name;
    ParsedRdf doc;
    std::string_view query;
    std::string_view error_start;
  };
  // These two documents are filled in by hand, so their base and prefixes reach the function
  // exactly as written here, without passing through the Turtle parser.
  ParsedRdf bad_base;
  bad_base.base = "not-absolute";
  ParsedRdf bad_prefix;
  // The first entry is acceptable and the second is not, so the message has to name rel as the
  // culprit.
  bad_prefix.prefixes = {{"ok", "urn:ok:"}, {"rel", "relative/ns#"}};
  ParsedRdf bad_declare = load(
      "ex:C sh:prefixes ex:A .\n"
      "ex:A sh:declare [ sh:prefix \"r\" ; sh:namespace \"relative#\" ] .\n");
  // The first three rows use the valid query ASK {}, so their failure can come only from the base
  // or a declaration. The last two use a sound document, so there the query text is at fault.
  Case cases[] = {
      {"base", std::move(bad_base), "ASK {}", "invalid SPARQL base IRI: "},
      {"document prefix", std::move(bad_prefix), "ASK {}", "invalid SPARQL prefix declaration rel: "},
      {"sh:namespace", std::move(bad_declare), "ASK {}", "invalid SHACL SPARQL prefix declaration: "},
      {"syntax", load(""), "SELECT WHERE {", "invalid SPARQL query: "},
      {"unknown prefix", load(""), "ASK { ?s rdf:type ?o }", "invalid SPARQL query: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto prepared = collect_sparql_prefixes(c.doc, ex("C"), c.query);
    ASSERT_FALSE(prepared.ok());
    const std::string& message = prepared.error().message;
    EXPECT_EQ(message.rfind(c.error_start, 0), 0u) << message;
    // Being longer than the expected start means that something follows the colon.
    EXPECT_GT(message.size(), c.error_start.size()) << "the cause is missing";
  }
}

// A dataset clause would run the query over graphs nobody loads.
TEST(CollectSparqlPrefixes, RefusesDatasetClauses) {
  ParsedRdf doc = load("");
  // The third query has both kinds of clause; the plain FROM is the one reported.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"SELECT ?s FROM ex:g WHERE { ?s ?p ?o }", "SHACL-SPARQL queries must not contain FROM"},
      {"ASK FROM NAMED ex:g { GRAPH ?g { ?s ?p ?o } }", "SHACL-SPARQL queries must not contain FROM NAMED"},
      {"CONSTRUCT { ?s ?p ?o } FROM ex:a FROM NAMED ex:g WHERE { ?s ?p ?o }",
       "SHACL-SPARQL queries must not contain FROM"},
  };
  for (const auto& [query, error] : cases) {
    SCOPED_TRACE(query);
    auto prepared = collect_sparql_prefixes(doc, ex("C"), query);
    ASSERT_FALSE(prepared.ok());
    EXPECT_EQ(prepared.error().message, error);
  }
  // GRAPH inside the pattern stays allowed, since only the dataset clause is refused.
  EXPECT_TRUE(collect_sparql_prefixes(doc, ex("C"), "SELECT ?s WHERE { GRAPH ex:g { ?s ?p ?o } }").ok());
}

}  // namespace
}  // namespace vezuzo::parse::sparql_query
