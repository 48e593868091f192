#pragma once
// The SHACL-SPARQL records the algebra carries: SparqlConstraint (a prepared
// query with its pre-bound values), SparqlQueryKind, SparqlTarget and
// SparqlConstruct. The query texts are opaque here; subsystems that run them
// parse them.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "algebra/path.h"
#include "rdf/term.h"

namespace vezuzo::algebra {

enum class SparqlQueryKind : std::uint8_t { Ask = 0, Select = 1 };

struct SparqlConstraint {
  SparqlQueryKind kind = SparqlQueryKind::Select;
  std::string query;
  // Substituted for $PATH on a property shape; absent on a node shape.
  std::optional<Path> path;
  // The shape node, pre-bound as $currentShape.
  std::optional<rdf::Term> shape;
  std::vector<rdf::Term> messages;
  // Further pre-bound variables (name without '?' or '$', value), in order.
  std::vector<std::pair<std::string, rdf::Term>> extra_bindings;
  // When set, the query's variable value stands for the focus node.
  bool bind_value_to_this = false;

  friend bool operator==(const SparqlConstraint&, const SparqlConstraint&) = default;
  std::size_t hash() const;
};

struct SparqlTarget {
  std::string query;
  friend bool operator==(const SparqlTarget&, const SparqlTarget&) = default;
};

struct SparqlConstruct {
  std::string query;
  friend bool operator==(const SparqlConstruct&, const SparqlConstruct&) = default;
};

}  // namespace vezuzo::algebra
