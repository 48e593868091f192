#pragma once
// RdfTarget: where a loader puts a document's triples (an RDF graph, or a
// consumer with its own storage such as the engine's interned form). A
// loader that tries one syntax after another restarts the target before
// each further try, so only the triples of the read that succeeded remain.
// GraphTarget fills an rdf::Graph; RdfHead is what a loader reports beside
// the triples (see ParsedRdf).

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "rdf/graph.h"
#include "rdf/read/graph_sink.h"
#include "rdf/read/quad_sink.h"

namespace vezuzo::parse {

class RdfTarget : public rdf::QuadSink {
 public:
  // Drops every triple received so far.
  virtual void restart() = 0;
};

class GraphTarget final : public RdfTarget {
 public:
  explicit GraphTarget(rdf::Graph& graph) : graph_(graph), sink_(graph) {}
  base::Status on_quad(rdf::Quad&& quad) override { return sink_.on_quad(std::move(quad)); }
  void on_document_start() override { sink_.on_document_start(); }
  void on_document_end() override { sink_.on_document_end(); }
  void restart() override { graph_.clear(); }

 private:
  rdf::Graph& graph_;
  rdf::GraphSink sink_;
};

// The prefixes and base of a ParsedRdf, without the graph.
struct RdfHead {
  std::vector<std::pair<std::string, std::string>> prefixes;
  std::optional<std::string> base;
};

}  // namespace vezuzo::parse
