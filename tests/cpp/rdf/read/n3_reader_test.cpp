/*
 * Feeds documents to read_n3 and checks the quads, prefixes, bases and error messages that come
 * out. The tests on expected lines, error positions, refused formulas and nesting go through
 * read(), which collects quads in a CollectingSink and renders them as short lines. Those lines
 * are compared as vectors, so the order in which the reader delivers quads is part of the
 * expectation. The tests on prefixes, raw terms and sink failures call read_n3 with a sink of
 * their own. The last test walks the Turtle suite's manifest, itself read as Turtle, and compares
 * graphs up to blank-node renaming.
 */
#include "rdf/read/n3_reader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "rdf/read/collecting_sink.h"
#include "rdf/isomorphism.h"
#include "support/testsuites.h"

namespace vezuzo::rdf {
namespace {

using testing::CollectingSink;

// Writes "<http://e/x>" as "ex:x" (and likewise for rdf, owl, log, xsd) so
// expected lines stay readable.
std::string compact(std::string text) {
  const std::pair<std::string, std::string> namespaces[] = {
      {"http://e/", "ex:"},
      {"http://www.w3.org/1999/02/22-rdf-syntax-ns#", "rdf:"},
      {"http://www.w3.org/2002/07/owl#", "owl:"},
      {"http://www.w3.org/2000/10/swap/log#", "log:"},
      {"http://www.w3.org/2001/XMLSchema#", "xsd:"},
  };
  // Each replacement removes one "<" plus namespace from the text, so the inner loop ends when
  // none is left. The match may start anywhere in the text, which is how the datatype in "7"^^ex:t
  // gets shortened along with its literal.
  for (const auto& [ns, prefix] : namespaces) {
    std::size_t at;
    while ((at = text.find("<" + ns)) != std::string::npos) {
      std::size_t end = text.find('>', at);
      // Joins what precedes "<", the prefix, the local part and what follows ">". In the example
      // above, at is 0, the namespace has 9 characters and end is 11, so the local part is the 11
      // - 0 - 1 - 9 = 1 character at index 10, "x".
      text = text.substr(0, at) + prefix + text.substr(at + 1 + ns.size(), end - at - 1 - ns.size()) +
             text.substr(end + 1);
    }
  }
  return text;
}

// Names the blank nodes by first appearance through render_quads and shortens the other terms, so
// an expected line can be written by hand.
std::vector<std::string> render(const std::vector<Quad>& quads) {
  return testing::render_quads(quads, [](const Term& t) { return compact(t.to_ntriples()); });
}

// Relative IRIs in the text resolve against the fixed document base. On a failed read the error is
// returned and the quads collected before it are dropped, so a caller sees either all the lines or
// the message.
base::Result<std::vector<std::string>> read(std::string_view text, bool allow_graphs = true) {
  CollectingSink sink;
  ReadOptions options{"http://e/doc", allow_graphs};
  VZ_TRY(read_n3(text, options, sink));
  return render(sink.quads);
}

using Lines = std::vector<std::string>;

// Expected lines stand in delivery order, with inner structures before the triple that uses them.
// In the "blank nodes" row the bracket's own triple comes first, so the bracket is _:b0 and _:x,
// met second, is _:b1. In "collections" the inner list (1) is complete before the outer list
// starts, and () is plain rdf:nil. Numbers keep their spelling: .5e3 stays ".5e3" and only gains a
// datatype.
TEST(N3Reader, ReadsTurtleAndTheN3Additions) {
  struct Row {
    std::string name;
    std::string text;
    Lines expected;
  };
  const std::string ex = "@prefix ex: <http://e/> .\n";
  // Some rows turn on one character. In "1." the dot ends the statement, while in "1.E2" it
  // belongs to the double; in "ex:a.b" it is part of the name, and the last "ex:." is an empty
  // local name followed by the final dot. "<=" and "is ... of" swap subject and object, so "ex:a
  // is ex:p of ex:b" gives ex:b ex:p ex:a.
  const Row rows[] = {
      {"keyword a and object lists", ex + "ex:s a ex:C; ex:p ex:o1, ex:o2 ;.",
       {"ex:s rdf:type ex:C", "ex:s ex:p ex:o1", "ex:s ex:p ex:o2"}},
      {"literals", ex + "ex:s ex:p \"x\", 'y'@en-GB, \"\"\"a\"\"b\"\"\", 1, -2.5, .5e3, 1.E2, true, \"7\"^^ex:t .",
       {"ex:s ex:p \"x\"", "ex:s ex:p \"y\"@en-GB", "ex:s ex:p \"a\\\"\\\"b\"",
        "ex:s ex:p \"1\"^^xsd:integer", "ex:s ex:p \"-2.5\"^^xsd:decimal", "ex:s ex:p \".5e3\"^^xsd:double",
        "ex:s ex:p \"1.E2\"^^xsd:double", "ex:s ex:p \"true\"^^xsd:boolean", "ex:s ex:p \"7\"^^ex:t"}},
      {"escapes", ex + "ex:s ex:p \"t\\tq\\\"\\u00e9\\U0001F600\", <a\\u0062c> .",
       {"ex:s ex:p \"t\tq\\\"\xC3\xA9\xF0\x9F\x98\x80\"", "ex:s ex:p ex:abc"}},
      {"integer before the final dot", ex + "ex:s ex:p 1.", {"ex:s ex:p \"1\"^^xsd:integer"}},
      {"local names", ex + "ex:s ex:p ex:a.b, ex:c\\.d, ex:e%20f, ex:1x, ex:.",
       {"ex:s ex:p ex:a.b", "ex:s ex:p ex:c.d", "ex:s ex:p ex:e%20f", "ex:s ex:p ex:1x", "ex:s ex:p ex:"}},
      {"sameAs and implication", ex + "ex:a = ex:b; => ex:c; <= ex:d .",
       {"ex:a owl:sameAs ex:b", "ex:a log:implies ex:c", "ex:d log:implies ex:a"}},
      {"is ... of and has", ex + "ex:a is ex:p of ex:b, ex:c; has ex:q ex:d; @is ex:r @of ex:e .",
       {"ex:b ex:p ex:a", "ex:c ex:p ex:a", "ex:a ex:q ex:d", "ex:e ex:r ex:a"}},
      {"blank nodes", ex + "_:x ex:p [ ex:q _:x ], [] . [ ex:r ex:o ] .",
       {"_:b0 ex:q _:b1", "_:b1 ex:p _:b0", "_:b1 ex:p _:b2", "_:b3 ex:r ex:o"}},
      {"collections", ex + "ex:s ex:p (ex:a (1) ()) .",
       {"_:b0 rdf:first \"1\"^^xsd:integer", "_:b0 rdf:rest rdf:nil", "_:b1 rdf:first ex:a",
        "_:b1 rdf:rest _:b2", "_:b2 rdf:first _:b0", "_:b2 rdf:rest _:b3", "_:b3 rdf:first rdf:nil",
        "_:b3 rdf:rest rdf:nil", "ex:s ex:p _:b1"}},
      {"paths", ex + "ex:a!ex:p^ex:q ex:r ex:o .",
       {"ex:a ex:p _:b0", "_:b1 ex:q _:b0", "_:b1 ex:r ex:o"}},
      {"formulas are named graphs", ex + "{ ex:a ex:p ex:b . ex:c ex:q ex:d } => { ex:a ex:r ex:b }.",
       {"ex:a ex:p ex:b _:b0", "ex:c ex:q ex:d _:b0", "ex:a ex:r ex:b _:b1", "_:b0 log:implies _:b1"}},
      {"base and relative IRIs", "@base <http://e/dir/> . <s> <../p> <#o> . BASE <sub/> PREFIX x: <x#> <a> x:b <>.",
       {"ex:dir/s ex:p ex:dir/#o", "ex:dir/sub/a ex:dir/sub/x#b ex:dir/sub/"}},
      {"comments and white space", ex + "# comment\nex:s\n\tex:p # more\n ex:o # end\n.",
       {"ex:s ex:p ex:o"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    base::Result<Lines> lines = read(row.text);
    // A rejected row ends the whole test, since there are no lines to look at; a mere difference
    // in the lines lets the later rows run.
    ASSERT_TRUE(lines.ok()) << lines.error().message;
    EXPECT_EQ(*lines, row.expected);
  }
}

// Prefix IRIs reach the sink already resolved, against the base in force at that point: "rel#"
// against the base from the options, "z" against the later @base. Only the base declared in the
// text is reported, not the one from the options.
TEST(N3Reader, ReportsPrefixesAndBases) {
  CollectingSink sink;
  ASSERT_TRUE(read_n3("@prefix ex: <rel#> . @base <http://x/y/> . PREFIX : <z> ", ReadOptions{"http://e/", true}, sink).ok());
  EXPECT_EQ(sink.prefixes, (std::vector<std::pair<std::string, std::string>>{{"ex", "http://e/rel#"}, {"", "http://x/y/z"}}));
  EXPECT_EQ(sink.bases, (std::vector<std::string>{"http://x/y/"}));
}

// Columns count from 1. A missing "." is reported just past the input: three IRIs of 12 characters
// and two spaces make 38, hence column 39. An unterminated string is reported at its opening
// quote, column 27, but a line end inside a short string at the line end itself, column 29.
TEST(N3Reader, ErrorsCarryPositionAndCause) {
  struct Row {
    std::string text;
    std::string fragment;
  };
  const Row rows[] = {
      {"@prefix ex: <http://e/> .\nex:s ex:p nope:o .", "line 2, column 11: undeclared prefix \"nope\""},
      {"<http://e/s> <http://e/p> <http://e/o>", "line 1, column 39: expected \".\" at end of input"},
      {"<http://e/s> <http://e/p> \"open .", "line 1, column 27: unterminated string"},
      {"<http://e/s> <http://e/p> \"a\nb\" .", "line 1, column 29: line end in short string"},
      {"<http://e/s> <http://e/p> \"\\q\" .", "bad escape in string"},
      {"<http://e/s> <http://e/p> <a b> .", "character not allowed in an IRI"},
      {"<http://e/s> <http://e/p> <\\u00ZZ> .", "bad hexadecimal digit"},
      {"<http://e/s> <http://e/p> \"\\uD800\" .", "not a Unicode scalar value"},
      {"@keywords a .", "@keywords is not supported"},
      {"@forAll <http://e/x> .", "@forAll is not supported"},
      {"@forSome <http://e/x> .", "@forSome is not supported"},
      {"<http://e/s> <http://e/p> ?x .", "variables (\"?name\") are not supported"},
      {"\"lit\" <http://e/p> <http://e/o> .", "a literal cannot be the subject of a triple"},
      {"<http://e/s> _:p <http://e/o> .", "a predicate must be an IRI"},
      {"<http://e/s> <http://e/p> bare .", "unexpected word \"bare\""},
      {"<http://e/s> <http://e/p> <http://e/o> ; ex .", "unexpected word \"ex\""},
      {"<http://e/s> <http://e/p> \xFF .", "line 1, column 27: invalid UTF-8"},
      {"{ <http://e/s> <http://e/p> <http://e/o> ", "unterminated formula"},
      {"<http://e/s> <http://e/p> \"x\"@1 .", "bad language tag"},
      {"<http://e/s> <http://e/p> ( <http://e/o> .", "line 1, column 42: unexpected character \".\""},
      {"<http://e/s> <http://e/p> ( <http://e/o>", "unexpected end of input"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    base::Result<Lines> lines = read(row.text);
    ASSERT_FALSE(lines.ok());
    // Looks for a fragment, so rows without a position pin the cause alone.
    EXPECT_NE(lines.error().message.find(row.fragment), std::string::npos) << lines.error().message;
  }
}

// The default options hold no base, so the first relative IRI fails. The second read has an empty
// document: the base itself is checked even when no IRI needs it.
TEST(N3Reader, RelativeIriNeedsABase) {
  CollectingSink sink;
  base::Status status = read_n3("<s> <http://e/p> <http://e/o> .", ReadOptions{}, sink);
  ASSERT_FALSE(status.ok());
  EXPECT_NE(status.error().message.find("relative IRI <s> with no base IRI"), std::string::npos)
      << status.error().message;
  base::Status bad_base = read_n3("", ReadOptions{"no scheme", true}, sink);
  ASSERT_FALSE(bad_base.ok());
  EXPECT_NE(bad_base.error().message.find("invalid base IRI"), std::string::npos);
}

TEST(N3Reader, FormulasAreRefusedWithoutNamedGraphs) {
  base::Result<Lines> lines = read("<http://e/a> <http://e/p> <http://e/b> .\n  { <http://e/a> <http://e/p> <http://e/b> } .", false);
  ASSERT_FALSE(lines.ok());
  EXPECT_EQ(lines.error().message, "line 2, column 3: Named graphs are not allowed");
}

// Nesting this deep has to come back as an ordinary error at the limit, whatever construct does
// the nesting. Each kind is tried because each opens a level in its own way.
TEST(N3Reader, DeepNestingFailsCleanly) {
  const std::size_t depth = 100000;
  struct Row {
    std::string name;
    std::string open;
    std::string close;
  };
  for (const Row& row : {Row{"property lists", "[ <http://e/p> ", "]"}, Row{"collections", "(", ")"},
                         Row{"formulas", "{ <http://e/s> <http://e/p> ", "}"}}) {
    SCOPED_TRACE(row.name);
    std::string text = "<http://e/s> <http://e/p> ";
    // Every level is closed again, so the text is balanced and depth is the only reason to refuse
    // it.
    for (std::size_t i = 0; i < depth; ++i) text += row.open;
    text += "<http://e/o>";
    for (std::size_t i = 0; i < depth; ++i) text += row.close;
    text += " .";
    base::Result<Lines> lines = read(text);
    ASSERT_FALSE(lines.ok());
    EXPECT_NE(lines.error().message.find("nesting deeper than " + std::to_string(kMaxNestingDepth) + " levels"),
              std::string::npos)
        << lines.error().message;
  }
  // Right at the limit is still fine.
  std::string text = "<http://e/s> <http://e/p> ";
  // The limit is inclusive: exactly kMaxNestingDepth open brackets are accepted. The innermost
  // pair is empty, which is a valid collection.
  for (std::size_t i = 0; i < kMaxNestingDepth; ++i) text += "(";
  for (std::size_t i = 0; i < kMaxNestingDepth; ++i) text += ")";
  EXPECT_TRUE(read(text + " .").ok());
}

// Within one document the label _:a names one node, so subject and object are equal. The same
// label in a second document must give another node, or merging two graphs would join unrelated
// nodes.
TEST(N3Reader, BlankNodesAreFreshPerDocument) {
  CollectingSink first;
  CollectingSink second;
  ASSERT_TRUE(read_n3("_:a <http://e/p> _:a .", ReadOptions{}, first).ok());
  ASSERT_TRUE(read_n3("_:a <http://e/p> _:a .", ReadOptions{}, second).ok());
  EXPECT_EQ(first.quads[0].subject, first.quads[0].object);
  EXPECT_NE(first.quads[0].subject, second.quads[0].subject);
}

// An error from the sink ends the read and comes out with a position put before it, here that of
// the object of the refused triple, column 27.
TEST(N3Reader, SinkErrorStopsTheRead) {
  class Refusing : public QuadSink {
   public:
    base::Status on_quad(Quad&&) override { return base::fail("sink is full"); }
  } sink;
  base::Status status = read_n3("<http://e/s> <http://e/p> <http://e/o> .", ReadOptions{}, sink);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().message, "line 1, column 27: sink is full");
}

// Binary mode hands the reader the bytes as stored, line ends included. A file that cannot be
// opened gives an empty string, not an error.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// N3 is a superset of Turtle, so every Turtle test holds for the N3 reader,
// except the negative tests that use N3's own forms.
TEST(N3Reader, PassesTheTurtleSuite) {
  VZ_REQUIRE_TESTSUITES(root);
  const std::string dir = root + "/rdf-syntax/turtle/";
  const std::string test_base = "https://w3c.github.io/rdf-tests/rdf/rdf11/rdf-turtle/";
  const std::string mf = "http://www.w3.org/2001/sw/DataAccess/tests/test-manifest#";
  const std::string rdft = "http://www.w3.org/ns/rdftest#";
  // Turtle refuses these; N3 reads them (formulas, "=", "=>", "is ... of", paths).
  const std::set<std::string> n3_forms = {
      "turtle-syntax-bad-n3-extras-01", "turtle-syntax-bad-n3-extras-02", "turtle-syntax-bad-n3-extras-04",
      "turtle-syntax-bad-n3-extras-05", "turtle-syntax-bad-n3-extras-09", "turtle-syntax-bad-n3-extras-10",
      "turtle-syntax-bad-struct-02",
  };

  Graph manifest;
  GraphSink manifest_sink(manifest);
  // Read under the suite's public base, so the entries' actions and results become IRIs starting
  // with test_base. Cutting that prefix off later gives the file name below dir.
  ASSERT_TRUE(read_document(ReadSyntax::Turtle, slurp(dir + "manifest.ttl"), ReadOptions{test_base + "manifest.ttl", true},
                            manifest_sink)
                  .ok());
  Term rdf_first = Term::iri("http://www.w3.org/1999/02/22-rdf-syntax-ns#first");
  Term rdf_rest = Term::iri("http://www.w3.org/1999/02/22-rdf-syntax-ns#rest");
  Term list = manifest.object(Term::iri(test_base + "manifest.ttl"), Term::iri(mf + "entries"));
  std::size_t passed = 0;
  std::size_t failed = 0;
  // Follows the RDF list of entries. Its cells are blank nodes and its end, rdf:nil, is an IRI, so
  // is_blank() stops the walk there.
  for (; list.is_blank(); list = manifest.object(list, rdf_rest)) {
    Term entry = manifest.object(list, rdf_first);
    std::string name(manifest.object(entry, Term::iri(mf + "name")).value());
    std::string type(manifest.object(entry, Term::iri("http://www.w3.org/1999/02/22-rdf-syntax-ns#type")).value());
    std::string action(manifest.object(entry, Term::iri(mf + "action")).value());
    Term result = manifest.object(entry, Term::iri(mf + "result"));
    bool negative = type == rdft + "TestTurtleNegativeSyntax" || type == rdft + "TestTurtleNegativeEval";
    // Skipped entries count as neither passed nor failed.
    if (negative && n3_forms.contains(name)) continue;

    Graph graph;
    GraphSink sink(graph);
    // The document's own IRI is its base, because the expected results hold IRIs resolved against
    // it.
    base::Status status = read_n3(slurp(dir + action.substr(test_base.size())), ReadOptions{action, true}, sink);
    std::string problem;
    if (negative && status.ok()) problem = "accepted a bad document";
    if (!negative && !status.ok()) problem = "rejected: " + status.error().message;
    // Only evaluation tests have a graph to compare; for positive syntax tests being accepted is
    // enough. The expected file is N-Triples, whose IRIs are absolute, so it is read without a
    // base.
    if (problem.empty() && type == rdft + "TestTurtleEval") {
      Graph expected;
      GraphSink expected_sink(expected);
      std::string result_iri(result.value());
      base::Status read = read_document(ReadSyntax::NTriples, slurp(dir + result_iri.substr(test_base.size())),
                                        ReadOptions{}, expected_sink);
      if (!read.ok() || !isomorphic(graph, expected)) problem = "graph differs from the expected result";
    }
    if (problem.empty()) {
      ++passed;
    } else {
      ++failed;
      ADD_FAILURE() << name << ": " << problem;
    }
  }
  std::cout << "turtle suite through the N3 reader: " << passed << " passed, " << failed << " failed\n";
  // Guards against a manifest that is empty or cut short, which would otherwise pass with no
  // failures.
  EXPECT_GT(passed, 290u);
}

}  // namespace
}  // namespace vezuzo::rdf
