// The lowering frame: diagnostic texts, the error check, an empty graph,
// the schema's names, sources and prefixes, ids that do not follow the
// labels blank nodes drew, and the SPARQL function list.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "lowering_fixture.h"
#include "parse/lower/sparql_functions.h"
#include "sparql/parser/query_parser.h"

namespace vezuzo::parse::lower {
namespace {

using testing::load_turtle;

TEST(LoweringFrame, DiagnosticTextsAndErrorCheck) {
  // The node is optional: when given, it follows the message in parentheses.
  LoweringDiagnostic with_node{"unrecognized sh:nodeKind value", "<urn:ex:S>",
                               DiagnosticKind::Warning};
  LoweringDiagnostic without_node{"something", std::nullopt, DiagnosticKind::Unsupported};
  EXPECT_EQ(with_node.text(), "[warning] unrecognized sh:nodeKind value (<urn:ex:S>)");
  EXPECT_EQ(without_node.text(), "[unsupported] something");

  LoweringOutput out;
  out.diagnostics = {with_node, without_node};
  // Warnings and unsupported features do not make a shapes graph invalid; only the kind Error
  // does.
  EXPECT_EQ(check_shapes_graph_errors(out), std::nullopt);
  out.diagnostics.push_back({"sh:target must reference a resource", "<urn:ex:S>", DiagnosticKind::Error});
  out.diagnostics.push_back({"sh:TripleRule missing subject/predicate/object", "_:r1", DiagnosticKind::Error});
  // The errors are joined with "; " behind a single prefix, and the two milder diagnostics are
  // left out.
  EXPECT_EQ(check_shapes_graph_errors(out),
            "invalid shapes graph: [error] sh:target must reference a resource (<urn:ex:S>); "
            "[error] sh:TripleRule missing subject/predicate/object (_:r1)");
  // Rendering, unlike the error check, keeps diagnostics of every kind.
  EXPECT_EQ(render_lowering_diagnostics(out.diagnostics).size(), 4u);
}

TEST(LoweringFrame, EmptyGraphKeepsItsPrefixes) {
  ParsedRdf doc = load_turtle("");
  LoweringOutput out = lower_shapes(doc);
  EXPECT_TRUE(out.schema.arena.empty());
  EXPECT_TRUE(out.schema.statements.empty());
  EXPECT_TRUE(out.schema.rules.empty());
  EXPECT_TRUE(out.schema.names.empty());
  EXPECT_TRUE(out.schema.sources.empty());
  EXPECT_TRUE(out.diagnostics.empty());
  // The text is empty, so these six declarations come from load_turtle.
  EXPECT_EQ(out.schema.prefixes.decls.size(), 6u);
}

TEST(LoweringFrame, PrefixesLongestNamespaceFirstDuplicatesDropped) {
  ParsedRdf doc;
  doc.prefixes = {{"b", "http://x.org/"}, {"ex2", "http://example.org/"},
                  {"a", "http://y.org/"}, {"ex", "http://example.org/"},
                  {"long", "http://example.org/deeper/"}};
  LoweringOutput out = lower_shapes(doc);
  using Decls = std::vector<std::pair<std::string, std::string>>;
  // The namespaces have 26, 19, 13 and 13 characters. The tie is settled by prefix, a before b,
  // though x.org sorts before y.org. Of the two prefixes for example.org ex is kept, although ex2
  // was declared first.
  EXPECT_EQ(out.schema.prefixes.decls, (Decls{{"long", "http://example.org/deeper/"},
                                              {"ex", "http://example.org/"},
                                              {"a", "http://y.org/"},
                                              {"b", "http://x.org/"}}));
}

TEST(LoweringFrame, NamesAndSourcesCoverEveryLoweredShape) {
  ParsedRdf doc = load_turtle(R"(
    ex:S a sh:NodeShape ; sh:node ex:T ; sh:property [ sh:path ex:p ] .
    ex:T sh:datatype xsd:string .)");
  LoweringOutput out = lower_shapes(doc);
  const auto& s = out.schema;
  // The three are ex:S, ex:T and the blank property shape; the datatype test inside ex:T has no
  // source of its own. Stopping here on a mismatch protects the lookups below.
  ASSERT_EQ(s.sources.size(), 3u);
  EXPECT_EQ(s.shape_names(0), std::vector<std::string>{"http://example.org/S"});
  EXPECT_EQ(s.sources.at(0), rdf::Term::iri("http://example.org/S"));
  // The blank property shape has a source but no name.
  for (const auto& [id, term] : s.sources) {
    if (term.is_blank()) {
      EXPECT_TRUE(s.shape_names(id).empty());
    }
  }
}

// Readers label blank nodes from one counter for the whole process. Two
// reads of one shapes text, one of them with labels that pass a power of
// ten (vzb99 sorts after vzb100 as text), must give the same ids: callers
// take ids from one session to another.
TEST(LoweringFrame, TheSameShapesTextGetsTheSameIdsWhateverLabelsItDrew) {
  // The text has blank nodes at the top level, in a list and as nested property shapes, so an
  // order taken from labels would change ids in several places.
  const std::string_view text = R"(
    ex:B a sh:NodeShape ; sh:targetClass ex:T ; sh:and (
      [ sh:property [ sh:path ex:name ; sh:minCount 1 ] ]
      [ sh:property [ sh:path ex:age ; sh:minCount 1 ] ] ) .
    [] a sh:NodeShape ; sh:targetClass ex:T ; sh:property [ sh:path ex:q ; sh:minCount 1 ] .
    [] a sh:NodeShape ; sh:targetClass ex:T ; sh:property [ sh:path ex:r ; sh:minCount 1 ] ;
       sh:property [ sh:path ex:s ; sh:qualifiedValueShape [ sh:class ex:A ] ; sh:qualifiedMinCount 1 ] ;
       sh:property [ sh:path ex:s ; sh:qualifiedValueShape [ sh:class ex:B ] ; sh:qualifiedMinCount 1 ] .)";
  const std::string reference = testing::dump_lowering(lower_shapes(load_turtle(text)));
  // Each straddle moves the counter to the next power of ten: few of them.
  for (int straddle : {2, 7, 13}) {
    SCOPED_TRACE(straddle);
    // Draw labels until the next power of ten is `straddle` labels away.
    const std::string label(rdf::Term::fresh_blank().value());
    // Skips the three letters vzb; the rest is the counter value of the label just drawn.
    std::uint64_t next = std::stoull(label.substr(3));
    // Becomes the first power of ten above next + straddle. With next at 40 and a straddle of 7
    // that is 100, and drawing stops at 93, so the read below starts at 94 and crosses 100 after
    // six labels. With next at 95 the sum is 102 and the target becomes 1000.
    std::uint64_t power = 10;
    while (power <= next + static_cast<std::uint64_t>(straddle)) power *= 10;
    while (next + static_cast<std::uint64_t>(straddle) < power) {
      rdf::Term::fresh_blank();
      ++next;
    }
    // Equal dumps mean equal ids, since the dump writes shapes and references by id.
    EXPECT_EQ(testing::dump_lowering(lower_shapes(load_turtle(text))), reference);
  }
}

TEST(SparqlFunctions, ParametersQueriesAndDataReads) {
  // In ex:f, sh:name serves as the parameter name where sh:path is absent, and the string "1"
  // counts as an order. The parameter with neither path nor name is dropped, and so is the
  // literal.
  ParsedRdf doc = load_turtle(R"(
    ex:f a sh:SPARQLFunction ;
      sh:parameter [ sh:path ex:b ; sh:order 2 ] , [ sh:path ex:c ] , [ sh:name "a" ; sh:order "1" ] ,
                   [ sh:order 1.5 ; sh:path ex:d ] , [ sh:order 0 ] , "literal" ;
      sh:select "SELECT ($b AS ?result) WHERE { }" .
    ex:g a sh:SPARQLFunction ; sh:ask "ASK { ?s ex:p ?o }" .
    ex:h a sh:SPARQLFunction ; sh:select "SELECT ?r WHERE { FILTER EXISTS { ?s ?p ?o } BIND (1 AS ?r) }" .
    ex:i a sh:SPARQLFunction ; sh:select "SELECT ?r WHERE { VALUES ?r { 1 } }" .
    ex:j a sh:SPARQLFunction ; sh:select "SELECT ?r WHERE {" .
    ex:k a sh:SPARQLFunction ; sh:select ex:notALiteral ; sh:ask "ASK {}" .
    _:blank a sh:SPARQLFunction ; sh:ask "ASK {}" .
    ex:l a sh:SPARQLFunction ; sh:select "SELECT ?a ?b WHERE { BIND (1 AS ?a) BIND (2 AS ?b) }" .
    ex:m a sh:SPARQLFunction ; sh:select "SELECT * WHERE { }" .
    ex:n a sh:SPARQLFunction ; sh:select "SELECT DISTINCT ?y WHERE { BIND (1 AS ?y) } LIMIT 1" .
    ex:o a sh:SPARQLFunction ; sh:select "SELECT ?r FROM ex:g WHERE { ?r ?p ?o }" .)");
  auto defs = lower_sparql_functions(doc);
  // Of the eleven functions f, g, h, i and n are kept; j, k, l, m and o are refused with a
  // diagnostic. The one on a blank node is skipped without any.
  ASSERT_EQ(defs.size(), 5u);
  // The single projected variable may have any name, here ?y, and DISTINCT and LIMIT are accepted.
  EXPECT_EQ(defs[4].iri, "http://example.org/n");
  EXPECT_EQ(defs[0].iri, "http://example.org/f");
  // By order value: c (none, so 0), a (1), d (1.5), b (2).
  EXPECT_EQ(defs[0].parameters, (std::vector<std::string>{"c", "a", "d", "b"}));
  // An empty WHERE touches no triples, and neither does the VALUES block of ex:i.
  EXPECT_FALSE(defs[0].reads_data);
  EXPECT_TRUE(sparql::parse_query(defs[0].query).ok());
  EXPECT_TRUE(defs[1].reads_data);
  EXPECT_TRUE(defs[2].reads_data);  // through EXISTS
  EXPECT_FALSE(defs[3].reads_data);

  LoweringOutput out = lower_shapes(doc);
  std::vector<std::string> texts = render_lowering_diagnostics(out.diagnostics);
  ASSERT_EQ(texts.size(), 5u);
  // The middle of this message is the parser's own wording, so only its two ends are compared.
  EXPECT_TRUE(texts[0].starts_with("[error] invalid SPARQL in function: invalid SPARQL query: "));
  EXPECT_TRUE(texts[0].ends_with("(<http://example.org/j>)"));
  // ex:k has a usable sh:ask as well, but a sh:select that is not a literal is an error rather
  // than a reason to fall back on it.
  EXPECT_EQ(texts[1],
            "[error] sh:SPARQLFunction requires a literal sh:select or sh:ask (<http://example.org/k>)");
  EXPECT_EQ(texts[2],
            "[error] sh:SPARQLFunction must project exactly one result variable; its SELECT projects ?a, ?b "
            "(<http://example.org/l>)");
  // SELECT * over an empty pattern has no variables to project.
  EXPECT_EQ(texts[3],
            "[error] sh:SPARQLFunction must project exactly one result variable; its SELECT projects none "
            "(<http://example.org/m>)");
  // This query is refused for its FROM clause, not its syntax, under the same heading as a parse
  // error.
  EXPECT_EQ(texts[4],
            "[error] invalid SPARQL in function: SHACL-SPARQL queries must not contain FROM (<http://example.org/o>)");
}

// Stored shapes project their parameters beside ?result: the function is
// kept and a warning says which variable answers.
TEST(SparqlFunctions, SeveralProjectedVariablesAnswerWithResult) {
  ParsedRdf doc = load_turtle(R"(
    ex:f a sh:SPARQLFunction ; sh:parameter [ sh:path ex:op1 ] , [ sh:path ex:op2 ] ;
      sh:select "SELECT ?result ?op1 ?op2 WHERE { BIND (CONCAT(?op1, ?op2) AS ?result) }" .
    ex:g a sh:SPARQLFunction ; sh:select "SELECT DISTINCT ?x ?result WHERE { BIND (1 AS ?result) } LIMIT 1" .)");
  auto defs = lower_sparql_functions(doc);
  ASSERT_EQ(defs.size(), 2u);
  EXPECT_EQ(defs[0].iri, "http://example.org/f");
  LoweringOutput out = lower_shapes(doc);
  // Several projected variables are no error as long as one of them is ?result, wherever it stands
  // in the SELECT.
  EXPECT_EQ(check_shapes_graph_errors(out), std::nullopt);
  EXPECT_EQ(render_lowering_diagnostics(out.diagnostics),
            (std::vector<std::string>{
                "[warning] sh:SPARQLFunction projects ?result, ?op1, ?op2; ?result is its answer "
                "(<http://example.org/f>)",
                "[warning] sh:SPARQLFunction projects ?x, ?result; ?result is its answer (<http://example.org/g>)"}));
  // The answer column is that of ?result, here index 1 of a, result, b. A lone variable answers
  // under any name; two without ?result, or an empty list, give no column.
  std::vector<sparql::Variable> names;
  for (const char* n : {"a", "result", "b"}) names.emplace_back(n);
  EXPECT_EQ(function_result_column(names), 1u);
  EXPECT_EQ(function_result_column({sparql::Variable("only")}), 0u);
  EXPECT_EQ(function_result_column({sparql::Variable("a"), sparql::Variable("b")}), std::nullopt);
  EXPECT_EQ(function_result_column({}), std::nullopt);
}

}  // namespace
}  // namespace vezuzo::parse::lower
