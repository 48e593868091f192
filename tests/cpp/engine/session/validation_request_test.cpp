/*
 * Takes validation requests from raw Turtle text to a report and checks what comes back when a
 * step fails. The helpers wrap text as document sources; open_validation, or prepare_shapes
 * followed by open_prepared, turns them into a session, and run_w3c evaluates that session under
 * the given options. A failure is a RequestError: its load record is filled when a document could
 * not be read, and its unmatched names when entry shapes are not found. The shapes and data
 * constants are shared by most tests and fix the result counts they expect.
 */
#include "engine/session/validation_request.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/session/entry_names.h"

namespace vezuzo::session {
namespace {

// Both shapes target the same subjects and want a property that the data never gives, so each
// focus node fails twice: once as a violation through ex:S and once as a warning through ex:T.
constexpr std::string_view kShapes =
    "@prefix ex: <http://example.org/> .\n"
    "@prefix sh: <http://www.w3.org/ns/shacl#> .\n"
    "ex:S a sh:NodeShape ; sh:targetSubjectsOf ex:p ; sh:property [ sh:path ex:q ; sh:minCount 1 ] .\n"
    "ex:T a sh:NodeShape ; sh:targetSubjectsOf ex:p ;\n"
    "  sh:property [ sh:path ex:r ; sh:minCount 1 ; sh:severity sh:Warning ] .\n";
// Three subjects of ex:p times two failing shapes give the six results of a full report.
constexpr std::string_view kData =
    "@prefix ex: <http://example.org/> .\n"
    "ex:a ex:p 1 . ex:b ex:p 2 . ex:c ex:p 3 .\n";
// The bracket on line 3 closes nothing.
constexpr std::string_view kBroken = "@prefix ex: <http://example.org/> .\nex:a ex:p 1 .\nex:b ex:p ] .\n";

// The type stored in content matters: a string_view is document text, while a std::string is a
// path, as the load error records test uses it.
parse::DocumentSource bytes(std::string_view text) {
  parse::DocumentSource source;
  source.content = text;
  return source;
}

// Leaving shapes out means that the data document holds its own shapes, which is not the same as
// passing a shapes document with nothing in it.
RequestSources sources(std::string_view data, std::optional<std::string_view> shapes) {
  RequestSources out;
  out.data = bytes(data);
  if (shapes) out.shapes = bytes(*shapes);
  return out;
}

TEST(ValidationRequest, LoadErrorsNameTheirInputAndKeepTheirText) {
  for (InputRole role : {InputRole::Data, InputRole::Shapes}) {
    // One input is broken at a time, so the role in the error can come from that input alone.
    RequestSources request = role == InputRole::Data ? sources(kBroken, kShapes) : sources(kData, kBroken);
    RequestResult<SessionPtr> opened = open_validation(request, RequestOptions{});
    ASSERT_FALSE(opened.ok());
    const RequestError& error = opened.error();
    // Loading the same text directly gives the reference message. The request must not change it;
    // which input failed is told by the load record instead.
    base::Result<parse::ParsedRdf> plain = parse::load_document(bytes(kBroken), std::nullopt);
    ASSERT_FALSE(plain.ok());
    EXPECT_EQ(error.message, plain.error().message);
    ASSERT_TRUE(error.load.has_value());
    EXPECT_EQ(error.load->input, role);
    EXPECT_EQ(error.load->error.path, std::nullopt);
    EXPECT_EQ(error.load->error.line, 3u);
    ASSERT_TRUE(error.load->error.column.has_value());
    // The message is rebuilt from the record's fields, so line, column and reason must be exactly
    // the pieces the text was made of.
    EXPECT_EQ(error.message, "parse error: turtle syntax error: line 3, column " +
                                 std::to_string(*error.load->error.column) + ": " + error.load->error.reason);
    EXPECT_TRUE(error.unmatched_entry_names.empty());
  }
}

TEST(ValidationRequest, TheSessionKeepsThePrefixesTheDataDocumentDeclared) {
  using Prefixes = std::vector<std::pair<std::string, std::string>>;
  constexpr std::string_view kPrefixed =
      "@prefix ex: <http://example.org/> .\n@prefix d: <http://data.example/> .\nd:a ex:p 1 .\n";
  // Compared as a vector, so the order of declaration counts, and the sh prefix of the separate
  // shapes document must not appear.
  const Prefixes data{{"ex", "http://example.org/"}, {"d", "http://data.example/"}};
  RequestResult<SessionPtr> separate = open_validation(sources(kPrefixed, kShapes), RequestOptions{});
  ASSERT_TRUE(separate.ok());
  EXPECT_EQ(separate.value()->data_prefixes(), data);
  RequestResult<shape_eval::SharedPreparation> prepared = prepare_shapes(bytes(kShapes), std::nullopt);
  ASSERT_TRUE(prepared.ok());
  // The second road to a session: the shapes are prepared beforehand and the data arrives later,
  // with the same prefixes expected.
  RequestResult<SessionPtr> again = open_prepared(prepared.value(), bytes(kPrefixed), std::nullopt, RequestOptions{});
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again.value()->data_prefixes(), data);
  // The data graph holds its shapes: one document declared them all.
  std::string both = std::string(kShapes) + "@prefix d: <http://data.example/> .\nd:a ex:p 1 .\n";
  RequestResult<SessionPtr> embedded = open_validation(sources(both, std::nullopt), RequestOptions{});
  ASSERT_TRUE(embedded.ok());
  EXPECT_EQ(embedded.value()->data_prefixes(),
            (Prefixes{{"ex", "http://example.org/"}, {"sh", "http://www.w3.org/ns/shacl#"}, data[1]}));
}

TEST(ValidationRequest, ErrorsThatAreNotLoadsCarryNoInput) {
  RequestResult<SessionPtr> empty = open_validation(sources(kData, ""), RequestOptions{});
  ASSERT_FALSE(empty.ok());
  EXPECT_EQ(empty.error().message, kEmptyShapesText);
  EXPECT_FALSE(empty.error().load.has_value());
}

TEST(ValidationRequest, LoadErrorRecords) {
  struct Case {
    std::string message;
    std::optional<std::uint64_t> line, column;
    std::string reason;
  };
  // The reason is what follows the syntax label and the position. A position needs a line of at
  // least 1 directly after the label; otherwise line and column stay empty and the text remains in
  // the reason.
  const Case cases[] = {
      {"parse error: N-Triples syntax error: line 2, column 17: unterminated string", 2, 17, "unterminated string"},
      {"parse error: RDF/XML syntax error: line 9: unexpected element", 9, std::nullopt, "unexpected element"},
      // A reason that mentions a line later on is no position.
      {"parse error: turtle syntax error: bad line 4, column 2: x", std::nullopt, std::nullopt,
       "bad line 4, column 2: x"},
      {"parse error: turtle syntax error: line 0, column 2: x", std::nullopt, std::nullopt, "line 0, column 2: x"},
      {"parse error: failed to parse RDF using common formats: Turtle: turtle syntax error: line 1, column 1: x",
       std::nullopt, std::nullopt,
       "failed to parse RDF using common formats: Turtle: turtle syntax error: line 1, column 1: x"},
      {"failed to open /tmp/a: b.ttl: No such file or directory", std::nullopt, std::nullopt,
       "No such file or directory"},
      {"parse error: invalid base IRI: relative", std::nullopt, std::nullopt, "invalid base IRI: relative"},
  };
  parse::DocumentSource path_source;
  // The path contains a colon and a space itself. Cutting the open failure at the first such pair
  // would give "b.ttl: No such file or directory" as the reason, so the known path has to be
  // skipped as a whole.
  path_source.content = std::string("/tmp/a: b.ttl");
  for (const Case& c : cases) {
    parse::LoadError error = parse::load_error(path_source, base::fail(c.message));
    EXPECT_EQ(error.message, c.message);
    // The path comes from the source, so it is set even for messages that do not mention it.
    EXPECT_EQ(error.path, "/tmp/a: b.ttl");
    EXPECT_EQ(error.line, c.line) << c.message;
    EXPECT_EQ(error.column, c.column) << c.message;
    EXPECT_EQ(error.reason, c.reason) << c.message;
  }
}

TEST(ValidationRequest, MaxResultsCutsTheReportNotTheVerdict) {
  RequestOptions options;
  RequestResult<SessionPtr> full_session = open_validation(sources(kData, kShapes), options);
  ASSERT_TRUE(full_session.ok());
  RequestResult<report::ReportOutcome> full = run_w3c(*full_session.value(), options);
  ASSERT_TRUE(full.ok());
  ASSERT_EQ(full.value().results.size(), 6u);
  // The limits cover none, one, just below, exactly and just above the six results.
  for (std::size_t limit : {0u, 1u, 5u, 6u, 7u}) {
    for (const char* severity : {"info", "violation"}) {
      RequestOptions cut = options;
      cut.max_results = limit;
      // Raising the minimum severity does not remove the warnings from the report: the size stays
      // the same for both severities. The violations of ex:S keep the verdict false either way.
      cut.minimum_severity = std::string_view(severity) == "info" ? algebra::Severity::info()
                                                                  : algebra::Severity::violation();
      RequestResult<SessionPtr> opened = open_validation(sources(kData, kShapes), cut);
      ASSERT_TRUE(opened.ok());
      RequestResult<report::ReportOutcome> run = run_w3c(*opened.value(), cut);
      ASSERT_TRUE(run.ok());
      EXPECT_FALSE(run.value().conforms);
      const auto& results = run.value().results;
      // A limit of 7 still gives six results, and a limit of 0 gives none while conforms stays
      // false.
      ASSERT_EQ(results.size(), std::min<std::size_t>(limit, 6));
      // Each load labels the shapes' blank nodes afresh: compare what stays.
      for (std::size_t i = 0; i < results.size(); ++i) {
        const report::ReportResult& expected = full.value().results[i];
        EXPECT_EQ(results[i].focus, expected.focus);
        EXPECT_EQ(results[i].component, expected.component);
        EXPECT_EQ(results[i].severity, expected.severity);
      }
    }
  }
}

TEST(ValidationRequest, EntryNamesResolvePrefixesAndReportTheUnmatchedAsGiven) {
  RequestOptions options;
  RequestResult<SessionPtr> opened = open_validation(sources(kData, kShapes), options);
  ASSERT_TRUE(opened.ok());
  const shape_eval::CompiledPreparation& preparation = *opened.value()->preparation();
  const parse::ParsedRdf& shapes = *preparation.shapes_graph;
  EXPECT_EQ(resolve_entry_shape_name(shapes, "ex:S"), "http://example.org/S");
  EXPECT_EQ(resolve_entry_shape_name(shapes, " ex:S "), "http://example.org/S");
  EXPECT_EQ(resolve_entry_shape_name(shapes, "sh:NodeShape"), "http://www.w3.org/ns/shacl#NodeShape");
  // These come back unchanged: the part before the colon is no declared prefix, or there is no
  // colon at all.
  for (const char* kept : {"zz:S", "<ex:S>", "http://example.org/S", "urn:x:S", "ex", "a b:c"}) {
    EXPECT_EQ(resolve_entry_shape_name(shapes, kept), kept);
  }
  // The bracketed IRI is matched here although the resolver returns bracketed names as they are.
  RequestResult<std::monostate> known = check_entry_names(preparation, {"ex:S", "<http://example.org/T>"});
  EXPECT_TRUE(known.ok());
  RequestResult<std::monostate> unknown = check_entry_names(preparation, {"ex:S", "zz:S", " ex:U "});
  ASSERT_FALSE(unknown.ok());
  // The spaces around ex:U are kept, so callers can find the name in their own input; ex:S matched
  // and is left out.
  EXPECT_EQ(unknown.error().unmatched_entry_names, (std::vector<std::string>{"zz:S", " ex:U "}));
  EXPECT_EQ(unknown.error().message, "entry_shape_names \"zz:S\", \" ex:U \" match no shape in the shapes graph");

  RequestOptions only_t = options;
  // The names are read from the options of the run: the session was opened without them and is
  // used again here.
  only_t.entry_shape_names = {"ex:T"};
  RequestResult<report::ReportOutcome> run = run_w3c(*opened.value(), only_t);
  ASSERT_TRUE(run.ok());
  ASSERT_EQ(run.value().results.size(), 3u);
  for (const report::ReportResult& result : run.value().results) {
    EXPECT_EQ(result.severity, "http://www.w3.org/ns/shacl#Warning");
  }
}

}  // namespace
}  // namespace vezuzo::session
