#pragma once
// The state of one lowering run, which every lowering step writes into: the
// arena under construction, statements, rules, diagnostics (in creation
// order), the shapes document (read only) and the map from shape node to
// ShapeId (one entry per lowered shape, never changed once made). Also the
// limits the caller may set on input-driven nesting.

#include <cstddef>
#include <deque>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "algebra/schema.h"
#include "parse/lower/diagnostics.h"
#include "parse/lower/sh_path.h"
#include "parse/parsed_rdf.h"
#include "rdf/term.h"

namespace vezuzo::parse::lower {

struct LoweringLimits {
  // Nested shape references followed on the call stack; a shape met deeper
  // is given its id at once and lowered after the current outermost shape
  // (so a chain of any length lowers, its ids past this depth in that order).
  std::size_t shape_recursion_depth = 128;
  // Deepest sh:path expression; deeper ones are an error.
  std::size_t max_path_depth = kDefaultMaxPathDepth;
  // Deepest node expression (filters, lists, function arguments); deeper
  // ones are an error.
  std::size_t max_expression_depth = 256;
};

struct LoweringContext {
  LoweringContext(const ParsedRdf& doc, LoweringLimits lim) : document(doc), limits(lim) {}

  const ParsedRdf& document;
  LoweringLimits limits;
  algebra::ShapeArena arena;
  std::vector<algebra::Statement> statements;
  std::vector<algebra::Rule> rules;
  std::vector<LoweringDiagnostic> diagnostics;
  std::unordered_map<rdf::Term, algebra::ShapeId, rdf::TermHash> shape_ids;
  // The shape-id entries in the order they were made (ascending ids).
  std::vector<rdf::Term> lowered_shapes;

  // Working state of the recursive steps.
  std::size_t shape_depth = 0;
  std::size_t expression_depth = 0;
  std::deque<std::pair<rdf::Term, algebra::ShapeId>> deferred_shapes;
};

// Appends a diagnostic naming node ("<iri>" or "_:label").
void push_lowering_diagnostic(LoweringContext& ctx, DiagnosticKind kind, std::string message,
                              const rdf::Term& node);

}  // namespace vezuzo::parse::lower
