/*
 * Turns a read's quads into graph insertions: one at a time outside a document, in batches of 1024
 * within it. on_document_end() must follow the last quad, as it inserts the remainder.
 */
#include "rdf/read/graph_sink.h"

namespace vezuzo::rdf {

base::Status GraphSink::on_quad(Quad&& quad) {
  if (!quad.in_default_graph()) return {};
  if (!buffering_) {
    graph_.insert(std::move(quad).triple());
    return {};
  }
  pending_.push_back(std::move(quad).triple());
  if (pending_.size() >= kPendingTriples) flush();
  return {};
}

void GraphSink::on_document_start() {
  buffering_ = true;
  pending_.reserve(kPendingTriples);
}

void GraphSink::on_document_end() {
  flush();
  buffering_ = false;
}

void GraphSink::flush() {
  graph_.insert_all(pending_);
  pending_.clear();
}

void GraphSink::on_prefix(std::string_view prefix, std::string_view namespace_iri) {
  auto [slot, added] = prefix_index_.try_emplace(absl::string_view(prefix.data(), prefix.size()), prefixes_.size());
  if (added) {
    prefixes_.emplace_back(std::string(prefix), std::string(namespace_iri));
  } else {
    // A repeated prefix keeps its first position: declaring p, q, p leaves two entries, p with its
    // newer namespace.
    prefixes_[slot->second].second = std::string(namespace_iri);
  }
}

}  // namespace vezuzo::rdf
