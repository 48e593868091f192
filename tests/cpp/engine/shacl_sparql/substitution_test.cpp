/*
 * Checks the rewrites that put a term, a new name or a property path into a parsed SPARQL query,
 * and the questions asked of a query's pattern. A typical test parses a query, applies one
 * function to its tree and compares the written result with the expected text, itself parsed and
 * written, so layout and prefixes never cause a difference. Cases that text would not settle look
 * into the tree or compare whole trees. Variable names are passed without their sign, so "this"
 * covers both $this and ?this.
 */
#include "engine/shacl_sparql/substitution.h"

#include <gtest/gtest.h>

#include "engine/shacl_sparql/path_binding.h"
#include "engine/shacl_sparql/pattern_tests.h"
#include "sparql/parser/query_parser.h"
#include "sparql/writer/query_writer.h"

namespace vezuzo::shacl_sparql {
namespace {

// Put before every query text, with the same namespace as ex(), so that ex:a in a query and
// ex("a") in C++ are equal terms.
const std::string kEx = "PREFIX ex: <http://ex/>\n";
rdf::Term ex(std::string_view local) { return rdf::Term::iri("http://ex/" + std::string(local)); }

// Returns a value, so it can't use ASSERT_TRUE, which needs a void function. A text that does not
// parse fails the test and gives an empty query, and the caller runs on.
sparql::Query parse(std::string_view text) {
  auto query = sparql::parse_query(kEx + std::string(text));
  EXPECT_TRUE(query.ok()) << query.error().message << "\n" << text;
  return query.ok() ? std::move(query).value() : sparql::Query();
}

TEST(Substitution, IriAndLiteralValuesReplaceTheVariableWhereTheyMayStand) {
  struct Case {
    const char* query;
    rdf::Term value;
    const char* expected;
  };
  rdf::Term lit = rdf::Term::literal("v");
  std::vector<Case> cases = {
      {"SELECT ?o WHERE { $this ex:p ?o }", ex("a"), "SELECT ?o WHERE { ex:a ex:p ?o }"},
      {"SELECT ?o WHERE { ?s $this ?o }", ex("a"), "SELECT ?o WHERE { ?s ex:a ?o }"},
      // A literal never stands as a predicate; a subject takes it and matches nothing.
      {"SELECT ?o WHERE { ?s $this ?o }", lit, "SELECT ?o WHERE { ?s ?this ?o }"},
      {"SELECT ?o WHERE { $this ex:p ?o }", lit, "SELECT ?o WHERE { \"v\" ex:p ?o }"},
      {"SELECT ?o WHERE { ?s ex:p ?o FILTER (?o = $this) }", lit,
       "SELECT ?o WHERE { ?s ex:p ?o FILTER (?o = \"v\") }"},
      {"SELECT ?o WHERE { ?s ex:p ?o FILTER (BOUND($this)) }", lit,
       "SELECT ?o WHERE { ?s ex:p ?o FILTER (true) }"},
      {"SELECT ?o WHERE { ?s ex:p ?o FILTER NOT EXISTS { $this ex:q ?o } }", ex("a"),
       "SELECT ?o WHERE { ?s ex:p ?o FILTER NOT EXISTS { ex:a ex:q ?o } }"},
      // A sub-select keeps its projection list; its pattern takes the value.
      {"SELECT ?o WHERE { { SELECT $this ?o WHERE { $this ex:p ?o } } }", ex("a"),
       "SELECT ?o WHERE { { SELECT ?this ?o WHERE { ex:a ex:p ?o } } }"},
      {"SELECT $this WHERE { VALUES $this { ex:b } }", ex("a"),
       "SELECT $this WHERE { VALUES $this { ex:b } }"},
      {"SELECT ?o WHERE { GRAPH $this { ?s ex:p ?o } }", ex("g"),
       "SELECT ?o WHERE { GRAPH ex:g { ?s ex:p ?o } }"},
      {"SELECT ?o WHERE { ?s ex:p ?x BIND (STR($this) AS ?o) }", ex("a"),
       "SELECT ?o WHERE { ?s ex:p ?x BIND (STR(ex:a) AS ?o) }"},
      {"SELECT ?s WHERE { ?s ex:p ?o } ORDER BY (?o = $this)", lit,
       "SELECT ?s WHERE { ?s ex:p ?o } ORDER BY (?o = \"v\")"},
      {"ASK { $this ex:p/ex:q ?o }", ex("a"), "ASK { ex:a ex:p/ex:q ?o }"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    sparql::Query query = parse(c.query);
    // Edits the query in place, so each case parses a fresh one.
    substitute_in_query(query, "this", c.value);
    EXPECT_EQ(sparql::write_query(query), sparql::write_query(parse(c.expected)));
  }
}

// The template follows the same rule as the pattern: the literal goes in as subject, while the
// predicate of the second triple stays a variable.
TEST(Substitution, ConstructTemplatePredicatesTakeOnlyIris) {
  sparql::Query query = parse("CONSTRUCT { $this ex:q ?o . ?o $this ex:a } WHERE { $this ex:p ?o }");
  substitute_in_query(query, "this", rdf::Term::literal("v"));
  EXPECT_EQ(sparql::write_query(query),
            sparql::write_query(parse(
                "CONSTRUCT { \"v\" ex:q ?o . ?o ?this ex:a } WHERE { \"v\" ex:p ?o }")));
}

TEST(Substitution, BlankNodeValuesStayOutOfPredicatesAndExpressions) {
  rdf::Term blank = rdf::Term::blank("b0");
  // Both spellings name one variable, here in each position that matters: subject, predicate, a
  // comparison and BOUND.
  sparql::Query query =
      parse("SELECT ?o WHERE { $this ?this ?o FILTER (?o != $this && BOUND($this)) }");
  substitute_in_query(query, "this", blank);
  // The tree is walked from the outside in: the projection holds the filter, which holds the
  // triples.
  const auto& filter = query.pattern.get<sparql::Project>().inner->get<sparql::Filter>();
  const auto& triple = filter.inner->get<sparql::Bgp>().triples[0];
  EXPECT_EQ(triple.subject, sparql::TermPattern(blank));
  EXPECT_TRUE(triple.predicate.is_variable());
  const auto& conjunction = filter.expression;
  // From the conjunction, the steps lead to the != test, to the comparison nested in it, and to
  // that comparison's right side, where $this must still be a variable.
  EXPECT_EQ(conjunction.operand(0).operand(0).operand(1).kind, sparql::ExprKind::Variable);
  // BOUND asks only whether there is a value, so it folds to a constant even for a blank node that
  // can't be written into the expression.
  EXPECT_EQ(conjunction.operand(1).kind, sparql::ExprKind::Constant);
}

TEST(Substitution, RenameReachesBindTargetsProjectionsAndExists) {
  sparql::Query query = parse(
      "SELECT $value ?x WHERE { ?s ex:p $value FILTER EXISTS { $value ex:q ?z } "
      "BIND ($value AS ?x) } GROUP BY $value ?x");
  // Only the pattern is passed, yet the SELECT list and GROUP BY change too, since the tree holds
  // them as well.
  rename_variable(query.pattern, "value", "this");
  EXPECT_EQ(sparql::write_query(query),
            sparql::write_query(parse("SELECT $this ?x WHERE { ?s ex:p $this FILTER EXISTS { "
                                      "$this ex:q ?z } BIND ($this AS ?x) } GROUP BY $this ?x")));
  // Here the variable occurs only as the target of a BIND, so a rename that visits just triples
  // and expressions would miss it.
  sparql::Query bind = parse("SELECT * WHERE { BIND (ex:a AS ?value) }");
  rename_variable(bind.pattern, "value", "this");
  EXPECT_EQ(sparql::write_query(bind), sparql::write_query(parse("SELECT * WHERE { BIND (ex:a AS ?this) }")));
}

TEST(PathBinding, ShaclPathsBecomePropertyPaths) {
  using algebra::Path;
  Path p = Path::pred(ex("p")), q = Path::pred(ex("q"));
  struct Case {
    Path path;
    const char* expected;  // written path, or "" when not expressible
  };
  // Path::id() is the zero-length step. It can be written only as a choice beside another path,
  // which gives "?"; alone, in a sequence, or under an inverse or a star it has no written form. A
  // sequence of one is just its member.
  std::vector<Case> cases = {
      {p, "<http://ex/p>"},
      {Path::make_inverse(p), "^<http://ex/p>"},
      {Path::make_seq({p, q, p}), "<http://ex/p>/<http://ex/q>/<http://ex/p>"},
      {Path::make_alt({p, q}), "<http://ex/p>|<http://ex/q>"},
      {Path::make_alt({Path::id(), p}), "(<http://ex/p>)?"},
      {Path::make_star(p), "(<http://ex/p>)*"},
      {Path::make_seq({p}), "<http://ex/p>"},
      {Path::id(), ""},
      {Path::make_alt({Path::id()}), ""},
      {Path::make_seq({}), ""},
      {Path::make_seq({Path::id(), p}), ""},
      {Path::make_inverse(Path::id()), ""},
      {Path::make_star(Path::id()), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.debug_text());
    auto converted = shacl_path_to_property_path(c.path);
    // An empty expected text marks a path that must be refused; there is then no converted value
    // to read below.
    if (std::string(c.expected).empty()) {
      EXPECT_FALSE(converted.has_value());
      continue;
    }
    ASSERT_TRUE(converted.has_value());
    // Compare through the parser: the written form may add parentheses.
    auto expected = parse(std::string("ASK { ?s ") + c.expected + " ?o }");
    auto written = parse("ASK { ?s " + sparql::write_path(*converted) + " ?o }");
    EXPECT_EQ(written, expected) << sparql::write_path(*converted);
  }
}

TEST(PathBinding, EveryPathKindReplacesPathInPatternsSubSelectsAndExists) {
  using algebra::Path;
  Path p = Path::pred(ex("p")), q = Path::pred(ex("q"));
  // $PATH stands in three places: the outer pattern, the NOT EXISTS and the sub-select.
  const char* text =
      "SELECT $this ?v WHERE { $this $PATH ?v . ?v ex:r ?w "
      "FILTER NOT EXISTS { $this $PATH ?w } "
      "{ SELECT $this ?v WHERE { $this $PATH ?v } } }";
  struct Case {
    Path path;
    // Serves only as the trace label; the checks below don't compare against it.
    const char* written;
  };
  std::vector<Case> cases = {
      {p, "ex:p"},
      {Path::make_inverse(p), "^ex:p"},
      {Path::make_seq({p, q}), "ex:p/ex:q"},
      {Path::make_alt({p, q}), "ex:p|ex:q"},
      {Path::make_star(p), "ex:p*"},
      {Path::make_alt({Path::id(), p}), "ex:p?"},
      {Path::one_or_more(p), "ex:p/ex:p*"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.written);
    auto bound = substitute_path_binding(parse(text), c.path);
    ASSERT_TRUE(bound.ok()) << bound.error().message;
    std::string written = sparql::write_query(*bound);
    // One missed place out of the three would leave the name in the text.
    EXPECT_EQ(written.find("PATH"), std::string::npos) << written;
    // Answers are compared with the path written in place in the constraint tests.
    EXPECT_NE(written.find("<http://ex/p>"), std::string::npos) << written;
  }
  // The refusal comes back as an error that names the path, not as a query with $PATH left in it.
  auto refused = substitute_path_binding(parse(text), Path::make_seq({Path::id(), p}));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message,
            "SHACL path cannot be expressed as a SPARQL property path: " +
                Path::make_seq({Path::id(), p}).debug_text());
}

TEST(PathBinding, ConstructQueriesKeepPathForComplexPaths) {
  sparql::Query query = parse("CONSTRUCT { ?s ex:q ?o } WHERE { ?s $PATH ?o }");
  // An inverse path on a CONSTRUCT is no error: the result is the same query, with $PATH still a
  // variable.
  auto bound = substitute_path_binding(query, algebra::Path::make_inverse(algebra::Path::pred(ex("p"))));
  ASSERT_TRUE(bound.ok());
  EXPECT_EQ(*bound, query);
}

TEST(PatternTests, AlwaysBindsThis) {
  struct Case {
    const char* query;
    bool binds;
  };
  // True needs a value in every solution, so an UNDEF row, an OPTIONAL or a single UNION branch is
  // enough for false. The predicate position and BIND also give false, so false does not prove the
  // variable unbound.
  std::vector<Case> cases = {
      {"SELECT * WHERE { ?this ex:p ?o }", true},
      {"SELECT * WHERE { VALUES ?this { ex:a ex:b } }", true},
      {"SELECT * WHERE { VALUES ?this { ex:a UNDEF } }", false},
      {"SELECT * WHERE { ?s ex:p ?o OPTIONAL { ?this ex:p ?o } }", false},
      {"SELECT * WHERE { { ?s ex:p ?this } UNION { ?s ex:q ?o } }", false},
      {"SELECT * WHERE { { ?s ex:p ?this } UNION { ?this ex:q ?o } }", true},
      {"SELECT * WHERE { ?s ?this ?o }", false},
      {"SELECT * WHERE { BIND (ex:a AS ?this) }", false},
      {"SELECT * WHERE { ?this ex:p/ex:q ?o FILTER (?o > 1) }", true},
      // A sub-select binds only what it projects.
      {"SELECT ?o WHERE { { SELECT ?o WHERE { ?this ex:p ?o } } }", false},
      {"SELECT ?this WHERE { { SELECT ?this WHERE { ?this ex:p ?o } } }", true},
      {"SELECT ?this WHERE { ?this ex:p ?o } GROUP BY ?this", true},
      {"SELECT (COUNT(*) AS ?n) WHERE { ?this ex:p ?o }", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    EXPECT_EQ(pattern_always_binds(parse(c.query).pattern, "this"), c.binds);
  }
}

TEST(PatternTests, SliceGroupAndProjection) {
  EXPECT_TRUE(has_slice_or_group(parse("SELECT * WHERE { ?s ?p ?o } LIMIT 5").pattern));
  EXPECT_TRUE(has_slice_or_group(parse("SELECT * WHERE { { SELECT ?s WHERE { ?s ?p ?o } OFFSET 1 } }").pattern));
  // An aggregate without GROUP BY counts as a group too, whereas DISTINCT and ORDER BY below do
  // not.
  EXPECT_TRUE(has_slice_or_group(parse("SELECT (COUNT(*) AS ?n) WHERE { ?s ?p ?o }").pattern));
  EXPECT_FALSE(has_slice_or_group(parse("SELECT DISTINCT ?s WHERE { ?s ?p ?o } ORDER BY ?s").pattern));

  auto limited = parse("SELECT ?o WHERE { ?this ex:p ?o } LIMIT 5");
  // With a LIMIT, extend_projection gives nothing and leaves the pattern alone; the in-place form
  // adds the variable after ?o regardless.
  EXPECT_FALSE(extend_projection(limited.pattern, "this").has_value());
  extend_projection_in_place(limited.pattern, "this");
  EXPECT_EQ(sparql::write_query(limited),
            sparql::write_query(parse("SELECT ?o ?this WHERE { ?this ex:p ?o } LIMIT 5")));

  // Grouping does not stop the extension, even though ?this is not a group key. Only the kind of
  // the root node is checked.
  auto grouped = parse("SELECT ?o WHERE { ?this ex:p ?o } GROUP BY ?o");
  auto extended = extend_projection(grouped.pattern, "this");
  ASSERT_TRUE(extended.has_value());
  EXPECT_TRUE(extended->is<sparql::Project>());

  // ?this is already projected, so the pattern must come back equal, without a second copy of the
  // variable.
  auto ordered = parse("SELECT DISTINCT ?this ?o WHERE { ?this ex:p ?o } ORDER BY ?o");
  auto same = extend_projection(ordered.pattern, "this");
  ASSERT_TRUE(same.has_value());
  EXPECT_EQ(*same, ordered.pattern);
}

TEST(PatternTests, ProfileLabel) {
  EXPECT_EQ(query_profile_label("  \n SELECT  ?x\n\tWHERE {\n}  "), "SELECT ?x WHERE { }");
  std::string long_text;
  // 60 words of five characters make 300, well over the limit of 160.
  for (int i = 0; i < 60; ++i) long_text += "word\n";
  std::string label = query_profile_label(long_text);
  // The 160th character is a space (32 times 5), so the bound admits a label with or without it.
  EXPECT_LE(label.size(), 160u);
  EXPECT_EQ(label.find('\n'), std::string::npos);
  EXPECT_EQ(label.substr(0, 10), "word word ");
  // Characters, not bytes: 200 two-byte letters give 160 of them.
  std::string wide;
  for (int i = 0; i < 200; ++i) wide += "\xC3\xA9";
  EXPECT_EQ(query_profile_label(wide).size(), 320u);
}

}  // namespace
}  // namespace vezuzo::shacl_sparql
