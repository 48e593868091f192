#pragma once
// Access analysis: before any data is seen, what every statement, active
// rule and SPARQL function of a (lowered) schema reads in the data graph and
// in the shapes graph, from which end, which predicates rule heads write and
// which custom functions are called. Distinct paths and query texts are
// analysed once and kept in tables the units point into. Whatever cannot be
// bounded (an unparsable query, FROM, SERVICE, another graph, a negated
// property set, an undeclared function) is an opaque read; nothing fails.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "algebra/path.h"
#include "algebra/schema.h"
#include "sparql/algebra/query.h"

namespace vezuzo::opt {

inline constexpr std::string_view kShapesGraphIri = "urn:x-shacl:shapes-graph";
inline constexpr std::string_view kShapesGraphVariable = "shapesGraph";

struct AccessSet {
  std::set<std::string> predicates;
  bool forward = false;
  bool inverse = false;
  bool scan = false;
  bool any_predicate = false;
  bool zero_length = false;
  bool opaque = false;

  // Sets scan, any_predicate and opaque together.
  void mark_opaque();
  void merge(const AccessSet& other);
  friend bool operator==(const AccessSet&, const AccessSet&) = default;
};

struct PathAccess {
  algebra::Path path;
  AccessSet reads;  // walking the path forward from a known node
};

struct QueryAccess {
  std::optional<sparql::Query> parsed;  // absent when the text does not parse
  std::string text;
  AccessSet data;
  AccessSet shapes_graph;
  std::set<std::string> functions;
};

struct AccessOwner {
  enum class Kind { Statement, Rule, Function, Other };
  Kind kind = Kind::Other;
  std::uint64_t index = 0;  // Statement, Rule
  std::string iri;          // Function
  friend bool operator==(const AccessOwner&, const AccessOwner&) = default;
};

struct AccessUnit {
  AccessOwner owner;
  std::vector<std::uint64_t> query_indices;
  std::vector<std::uint64_t> path_indices;
  std::set<std::string> writes;
  bool writes_any = false;
  AccessSet data;
  AccessSet shapes_graph;
  std::set<std::string> functions;
};

struct AccessSummary {
  // Statements, active rules, SPARQL functions, then one Other unit.
  std::vector<AccessUnit> units;
  std::vector<QueryAccess> queries;
  std::vector<PathAccess> paths;
};

// What the analysis reads of one sh:SPARQLFunction declaration.
struct SparqlFunctionSource {
  std::string iri;
  std::string query;
};

AccessSummary analyze_access(const algebra::Schema& schema,
                             const std::vector<SparqlFunctionSource>& functions);

// Adds the reads of walking the path forward (or, with inverse, backward).
void collect_path_access(const algebra::Path& path, bool inverse, AccessSet& into);

}  // namespace vezuzo::opt
