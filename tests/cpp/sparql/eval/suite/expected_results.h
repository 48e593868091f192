#pragma once
// Readers for the expected results of the W3C query tests: SPARQL XML
// (.srx, a small non-validating reader that never loads external entities),
// SPARQL JSON (.srj), TSV, CSV and result sets written in RDF (rs: vocabulary
// in Turtle or RDF/XML). Graph results (CONSTRUCT, DESCRIBE) are plain RDF.

#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "rdf/graph.h"
#include "rdf/term.h"

namespace vezuzo::sparql::suite {

struct ResultTable {
  bool is_boolean = false;
  bool boolean = false;
  bool ordered = false;      // rs:index gave an order
  bool from_csv = false;     // values are CSV texts: IRIs and literals both plain strings
  std::vector<std::string> variables;
  std::vector<std::vector<rdf::Term>> rows;  // null Term: unbound
};

base::Result<ResultTable> read_srx(const std::string& text);
base::Result<ResultTable> read_srj(const std::string& text);
base::Result<ResultTable> read_tsv(const std::string& text);
base::Result<ResultTable> read_csv(const std::string& text);
// A result set described with the rs: vocabulary inside a graph.
base::Result<ResultTable> read_rdf_result_set(const rdf::Graph& graph);

base::Result<std::string> read_text_file(const std::string& path);
// Reads Turtle, N-Triples or RDF/XML by extension; named-graph quads are dropped.
base::Status load_graph(const std::string& path, const std::string& base, rdf::Graph& graph);

}  // namespace vezuzo::sparql::suite
