/*
 * Inline helpers that turn Turtle text into parsed graphs and compiled preparations, and render
 * values as JSON. Each body goes through turtle, which puts the shared prefixes in front of it,
 * and compile passes that result on to the compiler, so shapes and data can use the same short
 * names. Failures are recorded as non-fatal expectations, so the calling test runs on.
 */
#pragma once
// Turtle in, the authored schema of a compiled preparation and a data graph
// out, for the witness tests.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "engine/compiled/preparation.h"
#include "engine/evidence/json/evidence_json.h"
#include "parse/rdf_loader.h"

namespace vezuzo::witness::testing {

inline constexpr std::string_view kPrologue =
    "@prefix ex: <http://example.org/> .\n"
    "@prefix sh: <http://www.w3.org/ns/shacl#> .\n"
    "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
    "@prefix xsd: <http://www.w3.org/2001/XMLSchema#> .\n";

inline rdf::Term ex(std::string_view local) {
  return rdf::Term::iri("http://example.org/" + std::string(local));
}

inline parse::ParsedRdf turtle(std::string_view body) {
  std::string text(kPrologue);
  text += body;
  auto parsed = parse::parse_turtle(text, std::nullopt);
  EXPECT_TRUE(parsed.ok()) << (parsed.ok() ? "" : parsed.error().message);
  // After a failed parse the caller gets a default-constructed result instead of an abort.
  return parsed.ok() ? std::move(parsed).value() : parse::ParsedRdf{};
}

inline compiled::SharedPreparation compile(std::string_view shapes) {
  compiled::CompileResult compiled = compiled::compile_preparation(turtle(shapes));
  EXPECT_TRUE(compiled.ok()) << (compiled.ok() ? "" : compiled.error->display());
  return compiled.preparation;
}

template <class T>
std::string json_of(const T& value) {
  std::string out;
  evidence::json::serialize_json(value, out);
  return out;
}

}  // namespace vezuzo::witness::testing
