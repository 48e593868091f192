#pragma once
// GraphSink: a QuadSink that inserts default-graph triples into a Graph
// (named-graph quads are dropped unless the read refuses them) and keeps the
// prefixes and the last base a document declared. Between the reader's
// document start and end it hands triples in batches to a second thread, so
// parsing and insertion overlap; the order of insertion stays the document's.
// The graph is complete once the read returns; do not touch it during a read.

#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "rdf/graph.h"
#include "rdf/quad_sink.h"

namespace vezuzo::rdf {

class GraphSink : public QuadSink {
 public:
  explicit GraphSink(Graph& graph) : graph_(graph) {}
  ~GraphSink() override;
  GraphSink(const GraphSink&) = delete;
  GraphSink& operator=(const GraphSink&) = delete;

  base::Status on_quad(Quad&& quad) override;
  void on_prefix(std::string_view prefix, std::string_view namespace_iri) override;
  void on_base(std::string_view base_iri) override { base_ = std::string(base_iri); }
  void on_document_start() override;
  void on_document_end() override;

  // Each prefix once, with its last namespace, in order of first declaration.
  const std::vector<std::pair<std::string, std::string>>& prefixes() const { return prefixes_; }
  // The last base the document declared (not the one the read was given).
  const std::optional<std::string>& base() const { return base_; }

 private:
  void hand_over();
  void drain();
  void work();

  Graph& graph_;
  std::vector<std::pair<std::string, std::string>> prefixes_;
  std::optional<std::string> base_;

  // Batching, active between document start and end.
  bool batching_ = false;
  std::vector<Triple> filling_;
  std::thread worker_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Triple> handed_;  // guarded by mutex_
  bool busy_ = false;           // the worker holds a batch; guarded by mutex_
  bool stop_ = false;           // guarded by mutex_
  std::exception_ptr failure_;  // set by the worker, read after join
};

}  // namespace vezuzo::rdf
