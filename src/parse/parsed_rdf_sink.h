#pragma once
// ParsedRdfSink: the sink every loader reads into. Triples go to a Graph
// through rdf::GraphSink; prefixes are kept here, each once with its last
// namespace, found by hash so a document declaring very many prefixes loads
// in linear time; the last base a document declared is kept too.

#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "rdf/graph.h"
#include "rdf/graph_sink.h"

namespace vezuzo::parse {

class ParsedRdfSink : public rdf::QuadSink {
 public:
  explicit ParsedRdfSink(rdf::Graph& graph) : graph_sink_(graph) {}

  base::Status on_quad(rdf::Quad&& quad) override { return graph_sink_.on_quad(std::move(quad)); }
  void on_prefix(std::string_view prefix, std::string_view namespace_iri) override;
  void on_base(std::string_view base_iri) override { base_ = std::string(base_iri); }
  void on_document_start() override { graph_sink_.on_document_start(); }
  void on_document_end() override { graph_sink_.on_document_end(); }

  // In order of first declaration.
  std::vector<std::pair<std::string, std::string>> take_prefixes() { return std::move(prefixes_); }
  const std::optional<std::string>& base() const { return base_; }

 private:
  rdf::GraphSink graph_sink_;
  std::vector<std::pair<std::string, std::string>> prefixes_;
  std::unordered_map<std::string, std::size_t> prefix_index_;
  std::optional<std::string> base_;
};

}  // namespace vezuzo::parse
