// Hostile input ends in an error, never a crashed process: deep nesting of
// every kind, long chains that make deep trees, huge literals; and trees
// built in code tear down without recursion.
#include <gtest/gtest.h>

#include "sparql/parser/query_parser.h"
#include "sparql/writer/query_writer.h"

namespace vezuzo::sparql {
namespace {

std::string repeat(const std::string& s, int n) {
  std::string out;
  out.reserve(s.size() * static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Each case breaks one limit of the parser and must come back as an error with the right message,
// which also shows that the stack survived.
TEST(SparqlHostileInput, FailsCleanly) {
  // Well beyond the limits, for instance five times the 2000 steps named in the path message.
  const int n = 10000;
  struct Case {
    std::string name;
    std::string text;
    // A part of the expected message, so a case can stop before details it does not want to fix,
    // such as the exact limit after "(more than".
    const char* error;
  };
  const std::vector<Case> cases = {
      {"nested groups", "SELECT * WHERE " + repeat("{", n) + repeat("}", n),
       "query nesting too deep (line 1, column"},
      {"nested parentheses", "ASK { FILTER(" + repeat("(", n) + "1" + repeat(")", n) + ") }",
       "query nesting too deep"},
      {"nested unary minus", "ASK { FILTER(" + repeat("-(", n) + "1" + repeat(")", n) + ") }",
       "query nesting too deep"},
      {"nested EXISTS", "ASK { " + repeat("FILTER EXISTS { ", n) + repeat("}", n) + " }",
       "query nesting too deep"},
      {"nested sub-selects", "ASK { " + repeat("{ SELECT * WHERE { ", n) + repeat("} }", n) + " }",
       "query nesting too deep"},
      {"nested paths", "ASK { ?s " + repeat("(", n) + "<p:p>" + repeat(")", n) + " ?o }",
       "query nesting too deep"},
      {"nested collections", "ASK { ?s <p:p> " + repeat("(", n) + repeat(")", n) + " }",
       "query nesting too deep"},
      {"nested blank nodes", "ASK { ?s <p:p> " + repeat("[ <p:p> ", n) + "1" + repeat(" ]", n) + " }",
       "query nesting too deep"},
      {"long UNION chain", "ASK { {} " + repeat("UNION {} ", n) + "}", "query nesting too deep (more than"},
      {"long OPTIONAL chain", "ASK { " + repeat("OPTIONAL { ?s ?p ?o } ", n) + "}",
       "query nesting too deep (more than"},
      {"long || chain", "ASK { FILTER(?a" + repeat(" || ?a", n) + ") }", "query nesting too deep (more than"},
      {"long path sequence", "ASK { ?s <p:p>" + repeat("/<p:p>", n) + " ?o, ?o2 }",
       "query nesting too deep (path longer than 2000 steps) (line 1, column 10)"},
      {"unterminated huge literal", "ASK { ?s ?p \"" + std::string(10'000'000, 'x') + " }",
       "unterminated string"},
      {"huge LIMIT", "SELECT * {} LIMIT " + std::string(100'000, '9'), "number too large"},
  };
  for (const auto& c : cases) {
    // Traces the short name, since the query texts run up to ten million characters.
    SCOPED_TRACE(c.name);
    auto q = parse_query(c.text);
    ASSERT_FALSE(q.ok());
    // Only the start of the message is printed, in case it quotes the huge input.
    EXPECT_NE(q.error().message.find(c.error), std::string::npos) << q.error().message.substr(0, 200);
  }
}

// The counterpart to the refusals above: limits must not turn away large queries that are still
// within bounds.
TEST(SparqlHostileInput, AcceptsNestingJustInsideTheLimitsAndHugeLiterals) {
  // Stays four levels under the parser's limit, so a lowered limit or a construct that costs more
  // levels shows up here.
  const int depth = static_cast<int>(kMaxNesting) - 4;
  EXPECT_TRUE(parse_query("ASK " + repeat("{", depth) + repeat("}", depth)).ok());
  EXPECT_TRUE(parse_query("ASK { FILTER(" + repeat("(", depth) + "1" + repeat(")", depth) + ") }").ok());
  // Trees this deep still copy, compare and write back on an ordinary stack.
  for (const std::string& text :
       {"ASK { FILTER(?a" + repeat(" || ?a", 1500) + ") }",
        "ASK { " + repeat("OPTIONAL { ?s ?p ?o } ", 1900) + "}",
        "ASK { ?s <p:p>" + repeat("/<p:p>", 1900) + " ?o }"}) {
    auto q = parse_query(text);
    ASSERT_TRUE(q.ok()) << q.error().message;
    // Copying and comparing both walk the whole tree, so they are exercised at this depth along
    // with the parser.
    Query copy = *q;
    EXPECT_TRUE(copy == *q);
    // Writes the copy, parses that text and compares with the first parse, so the writer must
    // neither overflow nor change the meaning of a deep tree.
    auto again = parse_query(write_query(copy));
    ASSERT_TRUE(again.ok()) << again.error().message;
    EXPECT_TRUE(*again == *q);
  }
  std::string huge(5'000'000, 'x');
  // A literal keeps its digits as text, so 100,000 of them are fine here, while LIMIT needs a
  // number that fits and refuses the same length.
  auto q = parse_query("ASK { ?s ?p \"" + huge + "\" . ?s ?p " + std::string(100'000, '7') + " }");
  ASSERT_TRUE(q.ok()) << q.error().message;
  // The length shows that the literal was kept whole and not cut.
  EXPECT_EQ(q->pattern.get<Bgp>().triples[0].object.term().value().size(), huge.size());
}

TEST(SparqlHostileInput, DeepTreesBuiltInCodeTearDownWithoutRecursion) {
  // The trees are built directly because the parser would refuse this depth. At a million levels,
  // one stack frame per level would exhaust an ordinary stack.
  const int n = 1'000'000;
  PropertyPath path = PropertyPath::make_iri(rdf::Term::iri("p:p"));
  Expression expr = Expression::var(Variable("x"));
  GraphPattern pattern;
  for (int i = 0; i < n; ++i) {
    // Moving the old tree into its new root keeps each step cheap; copying it would make the loop
    // quadratic.
    path = PropertyPath::inverse(std::move(path));
    expr = Expression::unary(ExprKind::Not, std::move(expr));
    pattern = GraphPattern::distinct(std::move(pattern));
  }
  // Mixed kinds: a pattern under an expression under a pattern, many times.
  GraphPattern mixed;
  // Each round adds a filter and an EXISTS, so ownership alternates between pattern and
  // expression. A teardown that flattened only one of the two types would still recurse through
  // the other.
  for (int i = 0; i < n / 10; ++i)
    mixed = GraphPattern::filter(Expression::exists(std::move(mixed)), GraphPattern());
  SUCCEED();  // destructors run at scope end; a recursive teardown would overflow
}

}  // namespace
}  // namespace vezuzo::sparql
