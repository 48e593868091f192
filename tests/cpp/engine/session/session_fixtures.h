/*
 * Builds the inputs of session tests from short Turtle texts: a preparation compiled from shapes,
 * then a session opened on it with separate data. Both texts go through the same reader, which
 * adds the ex: and sh: prefixes and carries blank node names past the parser as IRIs. A failed
 * parse, compile or open is recorded as a test failure without ending the test.
 */
#pragma once
// Small shapes and data graphs for session tests, written in Turtle.

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>

#include "engine/shape_eval/preparation.h"
#include "engine/session/session.h"
#include "parse/rdf_loader.h"

namespace vezuzo::session::testing {

// ex:A and ex:B normalise to one statement; ex:C has its own.
inline constexpr std::string_view kMerged =
    "ex:A a sh:NodeShape ; sh:targetSubjectsOf ex:p ; sh:property [ sh:path ex:q ; sh:minCount 1 ] .\n"
    "ex:B a sh:NodeShape ; sh:targetSubjectsOf ex:p ; sh:property [ sh:path ex:q ; sh:minCount 1 ] .\n"
    "ex:C a sh:NodeShape ; sh:targetSubjectsOf ex:p ; sh:property [ sh:path ex:r ; sh:maxCount 0 ] .\n";

// The reader gives every document's blank nodes fresh labels; tests that
// need two graphs to share a label write _:name and get it back as is.
inline rdf::Term named_blank(const rdf::Term& t) {
  constexpr std::string_view kPrefix = "urn:x-blank:";
  if (t.is_iri() && t.value().starts_with(kPrefix))
    return rdf::Term::blank(t.value().substr(kPrefix.size()));
  return t;
}

// Turns _:b0 into <urn:x-blank:b0>. A name ends at the first character that is no letter or digit.
// The scan does not recognise literals, so "_:" inside a string is rewritten too.
inline std::string blank_names_as_iris(std::string_view body) {
  std::string out;
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (body[i] == '_' && i + 1 < body.size() && body[i + 1] == ':') {
      std::size_t end = i + 2;
      while (end < body.size() && std::isalnum(static_cast<unsigned char>(body[end]))) ++end;
      out += "<urn:x-blank:" + std::string(body.substr(i + 2, end - i - 2)) + ">";
      // The loop's own increment then moves to end, the first character after the name.
      i = end - 1;
    } else {
      out += body[i];
    }
  }
  return out;
}

inline parse::ParsedRdf turtle(std::string_view source) {
  std::string body = blank_names_as_iris(source);
  std::string text =
      "@prefix ex: <http://example.org/> .\n"
      "@prefix sh: <http://www.w3.org/ns/shacl#> .\n";
  text += body;
  auto parsed = parse::parse_turtle(text, std::nullopt);
  EXPECT_TRUE(parsed.ok()) << (parsed.ok() ? "" : parsed.error().message);
  if (!parsed.ok()) return parse::ParsedRdf{};
  parse::ParsedRdf out = std::move(parsed).value();
  rdf::Graph named;
  // Predicates are copied unchanged, since RDF allows no blank node there. Equal names within one
  // text become the same node again.
  for (const rdf::Triple& t : out.graph)
    named.insert({named_blank(t.subject), t.predicate, named_blank(t.object)});
  out.graph = std::move(named);
  return out;
}

inline shape_eval::SharedPreparation prepare(std::string_view shapes) {
  shape_eval::CompileResult r = shape_eval::compile_preparation(turtle(shapes));
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error->text());
  return r.preparation;
}

inline rdf::Term iri(std::string_view local) {
  return rdf::Term::iri(std::string("http://example.org/") + std::string(local));
}

inline SessionPtr open_session(const shape_eval::SharedPreparation& prep, std::string_view data,
                               SessionOptions options = {}) {
  Opened opened =
      EvaluationSession::open(prep, SessionInput::separate(turtle(data).graph), options);
  EXPECT_TRUE(opened.ok()) << (opened.ok() ? "" : opened.error->text());
  return std::move(opened.session);
}

}  // namespace vezuzo::session::testing
