#pragma once
// Turtle fixtures for engine tests: a body read after the usual prefixes
// (ex: is http://example.org/), and example-namespace IRIs.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "parse/rdf_loader.h"
#include "rdf/term.h"

namespace vezuzo::test_support {

inline constexpr std::string_view kPrologue =
    "@prefix ex: <http://example.org/> .\n"
    "@prefix sh: <http://www.w3.org/ns/shacl#> .\n"
    "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
    "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
    "@prefix xsd: <http://www.w3.org/2001/XMLSchema#> .\n";

inline rdf::Term ex(std::string_view local) {
  return rdf::Term::iri("http://example.org/" + std::string(local));
}

inline parse::ParsedRdf turtle(std::string_view body) {
  std::string text(kPrologue);
  text += body;
  auto parsed = parse::parse_turtle(text, std::nullopt);
  EXPECT_TRUE(parsed.ok()) << (parsed.ok() ? "" : parsed.error().message);
  return parsed.ok() ? std::move(parsed).value() : parse::ParsedRdf{};
}

}  // namespace vezuzo::test_support
