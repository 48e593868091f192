#pragma once
// SparqlDiagnostic: what happened when a SPARQL-based constraint failed at a
// focus node: the query that ran (written back as SPARQL text, every static
// substitution applied, the focus left free), the values bound before it ran,
// the rows it returned and why it did not run on the native executor.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "rdf/term.h"

namespace vezuzo::shacl_sparql {

// A variable name (without ? or $) and the term bound to it.
using VariableBinding = std::pair<std::string, rdf::Term>;

struct SparqlDiagnostic {
  // The executed query text.
  std::string query;
  // Pre-bound values in the order applied; the focus (`this`) comes first.
  std::vector<VariableBinding> bindings;
  // One list per solution row, in row order; each row sorted by variable
  // name. Empty for an ASK query.
  std::vector<std::vector<VariableBinding>> results;
  // Why no native plan was used; none when the query ran natively.
  std::optional<std::string> fallback_reason;

  friend bool operator==(const SparqlDiagnostic&, const SparqlDiagnostic&) = default;
};

// The number of terms the diagnostic holds (bindings plus every row's
// pairs): a measure of its size for callers that budget their output.
std::size_t term_count(const SparqlDiagnostic& diagnostic);

}  // namespace vezuzo::shacl_sparql
