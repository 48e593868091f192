#pragma once
// Small helpers for the optimiser tests: IRIs under http://ex/, a schema with
// the ex prefix, and a one-line-per-shape dump of an arena in compact notation.

#include <string>
#include <string_view>

#include "algebra/render/compact_notation.h"
#include "algebra/schema.h"
#include "algebra/shape_arena.h"
#include "rdf/term.h"

namespace vezuzo::opt::testing {

inline rdf::Term ex(std::string_view local) { return rdf::Term::iri("http://ex/" + std::string(local)); }
inline algebra::Path pred(std::string_view local) { return algebra::Path::pred(ex(local)); }

inline algebra::Prefixes ex_prefixes() {
  algebra::Prefixes p;
  p.decls.push_back({"ex", "http://ex/"});
  return p;
}

inline algebra::Schema ex_schema() {
  algebra::Schema s;
  s.prefixes = ex_prefixes();
  return s;
}

// Appends a statement (built member by member: brace-initialising the
// selector variant in place trips a false maybe-uninitialized warning).
inline void add_statement(algebra::Schema& s, algebra::Selector selector, algebra::ShapeId shape) {
  algebra::Statement statement;
  statement.selector = std::move(selector);
  statement.shape = shape;
  s.statements.push_back(std::move(statement));
}

// "0: ⊤\n1: ¬@0\n..." for every shape of the arena.
inline std::string dump(const algebra::ShapeArena& arena) {
  std::string out;
  algebra::Prefixes prefixes = ex_prefixes();
  for (std::size_t i = 0; i < arena.size(); ++i) {
    out += std::to_string(i) + ": " +
           algebra::render_shape(arena, static_cast<algebra::ShapeId>(i), prefixes) + "\n";
  }
  return out;
}

}  // namespace vezuzo::opt::testing
