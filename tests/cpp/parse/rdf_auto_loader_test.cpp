/*
 * Checks how a syntax is chosen for RDF text: a known media type comes first, then the file name's
 * extension, then the look of the opening text, and last a trial of the readers in turn. A syntax
 * named by a hint is tried alone, while text that merely looks like N-Triples gets a second
 * reading as Turtle. The table tests go through parse_rdf_auto, which reports the syntax it
 * settled on. The streaming entry point hands triples to a target while reading, so the target
 * must be restarted between attempts or it would keep triples of a failed one.
 */
#include "parse/rdf_auto_loader.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vezuzo::parse {
namespace {

// Has no XML declaration. One row puts a declaration in front so that the text is recognised by
// its opening, and another uses it bare to reach RDF/XML through the trial of readers.
constexpr const char* kRdfXml =
    "<rdf:Description xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" xmlns:ex=\"http://e/\" "
    "rdf:about=\"http://e/s\"><ex:p>o</ex:p></rdf:Description>";

// One call and its expected outcome. An absent optional means that the hint is not given.
// error_prefix is read only when syntax is absent.
struct Choice {
  std::string name;
  std::string text;
  std::optional<std::string> media_type;
  std::optional<std::string> file_name;
  std::optional<std::string> base;
  std::optional<RdfSyntax> syntax;  // expected syntax, or none when an error is expected
  std::string error_prefix = {};
};

void check(const Choice& row) {
  SCOPED_TRACE(row.name);
  // The views borrow from the strings in row, which outlives the call.
  auto view = [](const std::optional<std::string>& text) -> std::optional<std::string_view> {
    if (!text) return std::nullopt;
    return std::string_view(*text);
  };
  base::Result<DetectedRdf> result = parse_rdf_auto(row.text, view(row.media_type), view(row.file_name), view(row.base));
  // A failed ASSERT leaves only this function, so the caller's loop still goes on to the remaining
  // rows.
  if (row.syntax) {
    ASSERT_TRUE(result.ok()) << result.error().message;
    EXPECT_EQ(display_name(result->syntax), display_name(*row.syntax));
  } else {
    ASSERT_FALSE(result.ok()) << "parsed as " << display_name(result->syntax);
    // rfind with position 0 can match only at the start, so this is a prefix test; the rest of the
    // message is free to change.
    EXPECT_EQ(result.error().message.rfind(row.error_prefix, 0), 0u) << result.error().message;
  }
}

const std::string kNTriples = "<http://e/s> <http://e/p> <http://e/o> .\n";
// Valid N-Triples, but the tabs between the terms keep it from being recognised by its opening, so
// it goes to the trial of readers, where Turtle comes first.
const std::string kTabbed = "<http://e/s>\t<http://e/p>\t<http://e/o> .\n";
// Sniffs as N-Triples but is Turtle.
const std::string kTurtleOpeningWithIris =
    "<http://e/s> <http://e/p> <http://e/o> .\n@prefix ex: <http://e/> .\nex:s ex:p ex:o2 .\n";

TEST(RdfAutoLoader, ChoosesTheSyntax) {
  // The rows follow the order of precedence. In the relative base row, Turtle and RDF/XML refuse
  // "not/absolute" while N-Triples takes no notice of the base, so the third reader wins. A
  // directory such as "dir.ttl/data" decides nothing because the extension found is "ttl/data",
  // which names no syntax. When text taken for N-Triples fails as Turtle too, the N-Triples error
  // is the one reported.
  const Choice rows[] = {
      {"empty input falls back to Turtle", "", {}, {}, {}, RdfSyntax::Turtle},
      {"sniffed N-Triples", kNTriples, {}, {}, {}, RdfSyntax::NTriples},
      {"sniffed RDF/XML", std::string("<?xml version=\"1.0\"?>\n") + kRdfXml, {}, {}, "http://e/", RdfSyntax::RdfXml},
      {"sniffed Turtle", "  # hi\n\t@prefix ex: <http://e/> .\nex:s ex:p ex:o .", {}, {}, {}, RdfSyntax::Turtle},
      {"media type beats extension", kRdfXml, "application/rdf+xml", "data.ttl", "http://e/", RdfSyntax::RdfXml},
      {"unknown media type leaves the extension", kNTriples, "application/ld+json", "data.NT", {},
       RdfSyntax::NTriples},
      {"extension beats sniffing", "<?xml version=\"1.0\"?>\n<rdf:RDF/>", {}, "shapes.ttl", {}, std::nullopt,
       "turtle syntax error: "},
      {"upper-case extension", "<s> <p> <o> .", {}, "DATA.TTL", "http://e/", RdfSyntax::Turtle},
      {"query part is cut", kNTriples, {}, "http://host/data.nt?download=1#frag", {}, RdfSyntax::NTriples},
      {"json extension decides nothing", kNTriples, {}, "data.json", {}, RdfSyntax::NTriples},
      {"dot in a directory decides nothing", kNTriples, {}, "dir.ttl/data", {}, RdfSyntax::NTriples},
      {"decided syntax is the only one tried", "<s> <p> <o> .", {}, "data.nt", "http://e/", std::nullopt,
       "N-Triples syntax error: "},
      {"lower-case prefix falls back to Turtle", "prefix ex: <http://e/>\nex:s ex:p ex:o .", {}, {}, {},
       RdfSyntax::Turtle},
      {"tab-separated triple falls back to Turtle", kTabbed, {}, {}, {}, RdfSyntax::Turtle},
      {"relative base: N-Triples after Turtle and RDF/XML fail", kTabbed, {}, {}, "not/absolute",
       RdfSyntax::NTriples},
      {"fallback reaches RDF/XML", kRdfXml, {}, {}, "http://e/", RdfSyntax::RdfXml},
      {"fallback reaches TriG", "{ <http://e/s> <http://e/p> <http://e/o> }", {}, {}, {}, RdfSyntax::TriG},
      {"fallback reaches N3", "<http://e/s> = <http://e/o> .", {}, {}, {}, RdfSyntax::N3},
      {"sniffed N-Triples that is Turtle", kTurtleOpeningWithIris, {}, {}, {}, RdfSyntax::Turtle},
      {"sniffed N-Triples that is neither keeps the N-Triples error", kNTriples + "<http://e/s> <http://e/p> .",
       {}, {}, {}, std::nullopt, "N-Triples syntax error: "},
      {"named graph fails its syntax only", "<http://e/g> { <http://e/s> <http://e/p> <http://e/o> }", {},
       "data.trig", {}, std::nullopt, "TriG syntax error: "},
  };
  for (const Choice& row : rows) check(row);
}

TEST(RdfAutoLoader, DocumentSniffedAsNTriplesKeepsTurtleResult) {
  base::Result<ParsedRdf> parsed = parse_rdf_input(kTurtleOpeningWithIris, std::nullopt, std::nullopt, std::nullopt);
  ASSERT_TRUE(parsed.ok()) << parsed.error().message;
  // One triple comes from the first line and one from the line after the prefix. The declared
  // prefix must survive too, which shows that the result is the Turtle reading, as N-Triples has
  // no prefixes.
  EXPECT_EQ(parsed->graph.size(), 2u);
  ASSERT_EQ(parsed->prefixes.size(), 1u);
  EXPECT_EQ(parsed->prefixes[0].second, "http://e/");

  // A file the caller named .nt is still read strictly as N-Triples.
  EXPECT_FALSE(parse_rdf_input(kTurtleOpeningWithIris, std::nullopt, "data.nt", std::nullopt).ok());
}

// Records every triple it is given, repeats included.
class RecordingTarget final : public RdfTarget {
 public:
  // Keeps the triples in a vector and not in a graph, because a graph would merge repeats and hide
  // triples left over from an earlier attempt. The graph name of the quad is dropped.
  base::Status on_quad(rdf::Quad&& quad) override {
    triples.push_back(std::move(quad).triple());
    return {};
  }
  // Forgets what the abandoned attempt delivered. The count lets the test see that a restart took
  // place.
  void restart() override {
    triples.clear();
    ++restarts;
  }
  std::vector<rdf::Triple> triples;
  int restarts = 0;
};

// Readers that fail part-way have already handed over triples; a target
// must end up with the successful read's triples alone.
TEST(RdfAutoLoader, TargetHoldsOnlyTheReadThatSucceeded) {
  struct Row {
    std::string name;
    std::string text;
    RdfSyntax syntax;
    std::size_t triples;
  };
  // In the first row, several readers deliver the first line's triple before they fail on "=".
  // Without the clear in restart(), that triple would be counted again for each of them and the
  // total would exceed 2.
  const Row rows[] = {
      {"Turtle, N-Triples and TriG stop at the second line; N3 reads both",
       "<http://e/s>\t<http://e/p>\t<http://e/o> .\n<http://e/s> = <http://e/o2> .\n", RdfSyntax::N3, 2},
      {"sniffed N-Triples read again as Turtle", kTurtleOpeningWithIris, RdfSyntax::Turtle, 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    RecordingTarget target;
    base::Result<DetectedHead> read = read_rdf_auto_into(row.text, std::nullopt, std::nullopt, std::nullopt, target);
    ASSERT_TRUE(read.ok()) << read.error().message;
    EXPECT_EQ(display_name(read->syntax), display_name(row.syntax));
    EXPECT_EQ(target.triples.size(), row.triples);
    // The exact number of restarts is left open; it must only be above zero, since both rows need
    // more than one attempt.
    EXPECT_GT(target.restarts, 0);
  }
}

TEST(RdfAutoLoader, AllSixFailuresAreListedInTrialOrder) {
  base::Result<DetectedRdf> result = parse_rdf_auto("<http://e/s> is not RDF", std::nullopt, std::nullopt, std::nullopt);
  ASSERT_FALSE(result.ok());
  const std::string& message = result.error().message;
  const std::string records[] = {
      "failed to parse RDF using common formats: Turtle: turtle syntax error: ",
      "; RdfXml: RdfXml syntax error: ",
      "; NTriples: N-Triples syntax error: ",
      "; NQuads: NQuads syntax error: ",
      "; TriG: TriG syntax error: ",
      "; N3: N3 syntax error: ",
  };
  // Each search starts where the previous record ended, so the records must appear in this order
  // and not merely be present. The first one must also open the message.
  std::size_t at = 0;
  for (const std::string& record : records) {
    SCOPED_TRACE(record);
    std::size_t found = message.find(record, at);
    ASSERT_NE(found, std::string::npos) << message;
    if (at == 0) {
      EXPECT_EQ(found, 0u);
    }
    at = found + record.size();
  }
}

// A query or fragment is cut off before the last dot is looked for, so "x.nt#a.b" gives "nt" and
// "x?y.ttl" gives nothing. Slashes are not treated as separators, hence "d/file" for "dir.d/file".
// A trailing dot gives an empty extension, which is not the same as none. Case is kept as written.
TEST(RdfAutoLoader, FileNameExtension) {
  struct Row {
    std::string name;
    std::optional<std::string> extension;
  };
  for (const Row& row : {Row{"a.ttl", "ttl"}, Row{"a.b.TTL", "TTL"}, Row{"noext", std::nullopt},
                         Row{"x.nt?download=1", "nt"}, Row{"x.nt#a.b", "nt"}, Row{"x?y.ttl", std::nullopt},
                         Row{"dir.d/file", "d/file"}, Row{"trailing.", ""}}) {
    SCOPED_TRACE(row.name);
    std::optional<std::string_view> extension = file_name_extension(row.name);
    EXPECT_EQ(extension ? std::optional<std::string>(std::string(*extension)) : std::nullopt, row.extension);
  }
}

}  // namespace
}  // namespace vezuzo::parse
