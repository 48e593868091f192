#pragma once
// A parsed query: its form, the whole algebra of its pattern (for SELECT the
// query's own Project and modifiers included; other forms carry only the
// modifiers they wrote), the CONSTRUCT template, the DESCRIBE targets, the
// dataset clause and the base IRI in force at the end of the prologue.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sparql/algebra/graph_pattern.h"

namespace vezuzo::sparql {

enum class QueryForm : std::uint8_t { Select, Construct, Ask, Describe };

struct Dataset {
  std::vector<rdf::Term> default_graphs;  // FROM
  std::vector<rdf::Term> named_graphs;    // FROM NAMED
  friend bool operator==(const Dataset&, const Dataset&) = default;
};

struct Query {
  QueryForm form = QueryForm::Select;
  GraphPattern pattern;
  std::vector<TriplePattern> construct_template;
  std::vector<TermPattern> describe_targets;  // empty for DESCRIBE *
  std::optional<Dataset> dataset;
  std::optional<std::string> base_iri;
  friend bool operator==(const Query&, const Query&) = default;
};

}  // namespace vezuzo::sparql
