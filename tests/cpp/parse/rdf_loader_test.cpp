/*
 * Checks the loader when the caller names the syntax, for text in memory and for files. Each
 * reader fills one graph and reports a base, and Turtle also reports its prefixes. Errors come
 * back as text that starts with the reader's name, the base IRI problem or the file problem, and
 * error_of turns a result into that text so it can be compared. The file tests create their input
 * in a directory of their own, which is removed after the test.
 */
#include "parse/rdf_loader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace vezuzo::parse {
namespace {

using Prefixes = std::vector<std::pair<std::string, std::string>>;

// Gives a fixed text for a success, so that a comparison with an expected error fails readably and
// error() is never called on a good result.
std::string error_of(const base::Result<ParsedRdf>& result) {
  return result.ok() ? std::string("<no error>") : result.error().message;
}

// Counts are taken after merging: the Turtle and N-Triples rows state the same triple twice and
// yield 1. The RDF/XML row needs the base to resolve "rel". In TriG, triples inside unnamed braces
// and outside braces both belong to the default graph, giving 2. In N3, "=" gives one triple and
// "is ex:p of ex:x" gives a second with ex:x as its subject.
TEST(RdfLoader, EachSyntaxLoadsIntoOneGraph) {
  struct Row {
    RdfSyntax syntax;
    std::string text;
    std::size_t triples;
  };
  const Row rows[] = {
      {RdfSyntax::Turtle, "@prefix ex: <http://e/> . ex:s ex:p ex:o, ex:o .", 1},
      {RdfSyntax::NTriples, "<http://e/s> <http://e/p> \"o\" .\n<http://e/s> <http://e/p> \"o\" .\n", 1},
      {RdfSyntax::RdfXml,
       "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" xmlns:ex=\"http://e/\">"
       "<rdf:Description rdf:about=\"http://e/s\"><ex:p>o</ex:p><ex:q rdf:resource=\"rel\"/></rdf:Description>"
       "</rdf:RDF>",
       2},
      {RdfSyntax::NQuads, "<http://e/s> <http://e/p> <http://e/o> .\n", 1},
      {RdfSyntax::TriG, "@prefix ex: <http://e/> . { ex:s ex:p ex:o } ex:s ex:p ex:o2 .", 2},
      {RdfSyntax::N3, "@prefix ex: <http://e/> . ex:s = ex:o; is ex:p of ex:x .", 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(display_name(row.syntax));
    base::Result<ParsedRdf> parsed = parse_rdf_with_format(row.text, row.syntax, "http://base.example/doc");
    ASSERT_TRUE(parsed.ok()) << error_of(parsed);
    EXPECT_EQ(parsed->graph.size(), row.triples);
    // N-Triples has no relative IRIs, and its result reports no base even when the caller gave
    // one.
    if (row.syntax == RdfSyntax::NTriples) {
      EXPECT_EQ(parsed->base, std::nullopt);
    } else {
      EXPECT_EQ(parsed->base, "http://base.example/doc");
    }
    // The TriG and N3 rows declare ex as well, yet only the Turtle result is expected to carry
    // prefixes.
    if (row.syntax != RdfSyntax::Turtle) {
      EXPECT_TRUE(parsed->prefixes.empty());
    }
  }
}

TEST(RdfLoader, BaseThatIsNotAbsoluteIsRefusedBeforeReading) {
  // The content is broken too: the base error must come first.
  for (std::string base : {"", "relative/path.ttl"}) {
    // These are the syntaxes that resolve relative IRIs, so a base that is not absolute stops them
    // at once.
    for (RdfSyntax syntax : {RdfSyntax::Turtle, RdfSyntax::RdfXml, RdfSyntax::TriG, RdfSyntax::N3}) {
      SCOPED_TRACE(std::string(display_name(syntax)) + " with base \"" + base + "\"");
      base::Result<ParsedRdf> parsed = parse_rdf_with_format("this is not RDF", syntax, base);
      EXPECT_EQ(error_of(parsed).rfind("invalid base IRI: ", 0), 0u) << error_of(parsed);
    }
    SCOPED_TRACE("base \"" + base + "\"");
    std::string quad = "<http://e/s> <http://e/p> <http://e/o> .\n";
    // N-Quads does not check the base, so even an empty one is accepted and handed back. N-Triples
    // accepts it as well.
    base::Result<ParsedRdf> nquads = parse_rdf_with_format(quad, RdfSyntax::NQuads, base);
    ASSERT_TRUE(nquads.ok()) << error_of(nquads);
    EXPECT_EQ(nquads->base, base);  // the caller's text, unchanged
    EXPECT_TRUE(parse_rdf_with_format(quad, RdfSyntax::NTriples, base).ok());
  }
}

// The result has a single graph, so a triple in any other graph is an error and is not silently
// merged. N3 has no graph names, but a formula in braces counts as one here.
TEST(RdfLoader, NamedGraphsAreRefused) {
  struct Row {
    RdfSyntax syntax;
    std::string text;
    std::string prefix;
  };
  const Row rows[] = {
      {RdfSyntax::TriG, "<http://e/g> { <http://e/s> <http://e/p> <http://e/o> }", "TriG syntax error: "},
      {RdfSyntax::NQuads, "<http://e/s> <http://e/p> <http://e/o> <http://e/g> .\n", "NQuads syntax error: "},
      {RdfSyntax::N3, "{ <http://e/s> <http://e/p> <http://e/o> } => { } .", "N3 syntax error: "},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(display_name(row.syntax));
    std::string error = error_of(parse_rdf_with_format(row.text, row.syntax, std::nullopt));
    // The message must start with the reader's own name and contain the shared wording somewhere
    // after it.
    EXPECT_EQ(error.rfind(row.prefix, 0), 0u) << error;
    EXPECT_NE(error.find("Named graphs are not allowed"), std::string::npos) << error;
  }
}

TEST(RdfLoader, TurtleKeepsLastPrefixAndBase) {
  base::Result<ParsedRdf> parsed = parse_turtle(
      "@prefix ex: <http://one/> .\n@prefix ex: <two/> .\n@base <http://other/dir/> .\nex:s ex:p <o> .",
      "http://first/");
  ASSERT_TRUE(parsed.ok()) << error_of(parsed);
  EXPECT_EQ(parsed->prefixes, (Prefixes{{"ex", "http://first/two/"}}));
  // The base reported is the last one declared, and it replaces the caller's. Without a
  // declaration the caller's base is kept, as the next case shows.
  EXPECT_EQ(parsed->base, "http://other/dir/");

  base::Result<ParsedRdf> given = parse_turtle("<s> <p> <o> .", "http://given/");
  ASSERT_TRUE(given.ok()) << error_of(given);
  EXPECT_EQ(given->base, "http://given/");
  // Empty text is a valid document: no base, no triples and no error.
  base::Result<ParsedRdf> none = parse_turtle("", std::nullopt);
  ASSERT_TRUE(none.ok()) << error_of(none);
  EXPECT_EQ(none->base, std::nullopt);
  EXPECT_TRUE(none->graph.empty());
}

// A prefix table kept as a list searched per declaration made this quadratic.
TEST(RdfLoader, VeryManyPrefixesKeepTheirLastNamespace) {
  constexpr int kPrefixes = 100000;
  std::string text;
  for (int i = 0; i < kPrefixes; ++i) text += "@prefix p" + std::to_string(i) + ": <http://e/" + std::to_string(i) + "/> .\n";
  // Declares p0 a second time, after all the others, and then uses three of the prefixes in one
  // triple.
  text += "@prefix p0: <http://again/> .\np0:s p1:p p2:o .\n";
  base::Result<ParsedRdf> parsed = parse_turtle(text, std::nullopt);
  ASSERT_TRUE(parsed.ok()) << error_of(parsed);
  // The repeated p0 must not add an entry, so the size stays at 100000 and not 100001.
  ASSERT_EQ(parsed->prefixes.size(), static_cast<std::size_t>(kPrefixes));
  std::size_t again = 0;
  for (const auto& [prefix, namespace_iri] : parsed->prefixes) {
    if (prefix == "p0") {
      EXPECT_EQ(namespace_iri, "http://again/");
    }
    if (namespace_iri == "http://again/") ++again;
  }
  // Together with the check inside the loop, this shows that exactly one entry, p0, took the new
  // namespace. The order of the entries is not tested.
  EXPECT_EQ(again, 1u);
  EXPECT_EQ(parsed->graph.size(), 1u);
}

TEST(RdfLoader, SyntaxErrorsNameTheirReader) {
  struct Row {
    RdfSyntax syntax;
    std::string text;
    std::string prefix;
  };
  // The inputs break at different places: Turtle ends before an object, N-Triples meets a prefixed
  // name, RDF/XML ends inside a tag and N3 lacks an object. Turtle, N-Triples and N3 give a line
  // right after the name; for RDF/XML only the name is required.
  const Row rows[] = {
      {RdfSyntax::Turtle, "@prefix ex: <http://e/> .\nex:s ex:p", "turtle syntax error: line "},
      {RdfSyntax::NTriples, "<http://e/s> <http://e/p> ex:o .", "N-Triples syntax error: line "},
      {RdfSyntax::RdfXml, "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n<oops",
       "RdfXml syntax error: "},
      {RdfSyntax::N3, "<http://e/s> <http://e/p> .", "N3 syntax error: line 1, column "},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(display_name(row.syntax));
    std::string error = error_of(parse_rdf_with_format(row.text, row.syntax, "http://e/"));
    EXPECT_EQ(error.rfind(row.prefix, 0), 0u) << error;
  }
}

// Gives each test a directory under the system's temporary path. The test name is part of the
// directory name, so two tests of this fixture do not share files within a run.
class RdfFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("vezuzo_loader_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  // The stream is a temporary that is destroyed at the end of its statement, so the content is
  // flushed and the file closed before the path is returned. Binary mode keeps the bytes exactly
  // as given.
  std::filesystem::path write(const std::string& name, const std::string& content) {
    std::filesystem::path path = dir_ / name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  std::filesystem::path dir_;
};

TEST_F(RdfFileTest, ReadsEachSyntaxFromAFile) {
  // Larger than the 8192-byte buffer, so the stream refills mid-document.
  std::string turtle = "@prefix ex: <http://e/> .\n";
  // The lines are 14 to 17 bytes long, about 32900 bytes in all, or roughly four buffers. The
  // numbers differ, so 2000 separate triples must come out, and one lost or split at a refill
  // would show in the count.
  for (int i = 0; i < 2000; ++i) turtle += "ex:s ex:p " + std::to_string(i) + " .\n";
  base::Result<ParsedRdf> parsed = read_rdf_file(write("big.ttl", turtle), RdfSyntax::Turtle, std::nullopt);
  ASSERT_TRUE(parsed.ok()) << error_of(parsed);
  EXPECT_EQ(parsed->graph.size(), 2000u);
  EXPECT_EQ(parsed->prefixes, (Prefixes{{"ex", "http://e/"}}));

  // The base "rel" is not absolute, but N-Triples makes no use of it, from a file as from memory.
  base::Result<ParsedRdf> nt =
      read_rdf_file(write("a.nt", "<http://e/s> <http://e/p> <http://e/o> .\n"), RdfSyntax::NTriples, "rel");
  ASSERT_TRUE(nt.ok()) << error_of(nt);
  EXPECT_EQ(nt->graph.size(), 1u);

  // The relative IRIs <s> and <o> can be resolved only if the base reaches the N3 reader.
  base::Result<ParsedRdf> n3 =
      read_rdf_file(write("a.n3", "<s> = <o> ."), RdfSyntax::N3, "http://e/");
  ASSERT_TRUE(n3.ok()) << error_of(n3);
  EXPECT_EQ(n3->graph.size(), 1u);
  EXPECT_EQ(n3->base, "http://e/");
}

TEST_F(RdfFileTest, FileErrors) {
  std::filesystem::path missing = dir_ / "missing.ttl";
  EXPECT_EQ(error_of(read_rdf_file(missing, RdfSyntax::Turtle, std::nullopt)),
            "failed to open " + missing.string() + ": No such file or directory");

  // The name holds bytes that are not valid UTF-8. The message must still be valid, so the stray
  // byte becomes one replacement character and the cut-off sequence of two bytes before "name"
  // becomes another.
  std::filesystem::path odd = dir_ / "bad\xFF\xE2\x82name.ttl";
  EXPECT_EQ(error_of(read_rdf_file(odd, RdfSyntax::Turtle, std::nullopt)),
            "failed to open " + dir_.string() + "/bad\xEF\xBF\xBD\xEF\xBF\xBDname.ttl: No such file or directory");

  // Once the file is open, syntax and base errors read the same as for text in memory, with no
  // file name in front.
  std::string turtle_error = error_of(read_rdf_file(write("bad.ttl", "<s> <p> ."), RdfSyntax::Turtle, "http://e/"));
  EXPECT_EQ(turtle_error.rfind("turtle syntax error: ", 0), 0u) << turtle_error;
  std::string base_error = error_of(read_rdf_file(write("ok.ttl", "<s> <p> <o> ."), RdfSyntax::Turtle, "rel"));
  EXPECT_EQ(base_error.rfind("invalid base IRI: ", 0), 0u) << base_error;

  // A directory opens but cannot be read.
  EXPECT_EQ(error_of(read_rdf_file(dir_, RdfSyntax::RdfXml, std::nullopt)),
            "failed to read RDF input: Is a directory");
  // Here the failed read surfaces through the N-Triples reader, so it carries that reader's prefix
  // and not the plain read error of the RDF/XML case above.
  std::string stream_error = error_of(read_rdf_file(dir_, RdfSyntax::NTriples, std::nullopt));
  EXPECT_EQ(stream_error.rfind("N-Triples syntax error: ", 0), 0u) << stream_error;
}

}  // namespace
}  // namespace vezuzo::parse
