#pragma once
// GraphSink: a QuadSink that inserts default-graph triples into a Graph
// (named-graph quads are dropped unless the read refuses them) and keeps the
// prefixes and the last base a document declared, in document order. Between
// on_document_start and on_document_end it inserts in batches, so the graph
// holds the whole document only once the read has returned.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/flat_hash_table.h"
#include "rdf/graph.h"
#include "rdf/read/quad_sink.h"

namespace vezuzo::rdf {

class GraphSink : public QuadSink {
 public:
  explicit GraphSink(Graph& graph) : graph_(graph) {}
  GraphSink(const GraphSink&) = delete;
  GraphSink& operator=(const GraphSink&) = delete;

  base::Status on_quad(Quad&& quad) override;
  void on_prefix(std::string_view prefix, std::string_view namespace_iri) override;
  void on_base(std::string_view base_iri) override { base_ = std::string(base_iri); }
  void on_document_start() override;
  void on_document_end() override;

  // Each prefix once, with its last namespace, in order of first declaration.
  const std::vector<std::pair<std::string, std::string>>& prefixes() const { return prefixes_; }
  std::vector<std::pair<std::string, std::string>> take_prefixes() { return std::move(prefixes_); }
  // The last base the document declared (not the one the read was given).
  const std::optional<std::string>& base() const { return base_; }

 private:
  static constexpr std::size_t kPendingTriples = 1024;
  void flush();

  Graph& graph_;
  bool buffering_ = false;
  std::vector<Triple> pending_;
  std::vector<std::pair<std::string, std::string>> prefixes_;
  // Position of each prefix in prefixes_: documents may declare very many.
  base::FlatHashMap<std::string, std::size_t> prefix_index_;
  std::optional<std::string> base_;
};

}  // namespace vezuzo::rdf
