#include "rdf/graph_sink.h"

#include <system_error>

namespace vezuzo::rdf {
namespace {

// Triples per batch; documents smaller than one batch never start a thread.
constexpr std::size_t kBatchSize = 16384;

}  // namespace

GraphSink::~GraphSink() {
  // Only reached without the reader's end call on an exception path; the
  // graph is abandoned then, so a failure here is not reported twice.
  if (!batching_) return;
  batching_ = false;
  try {
    drain();
  } catch (...) {
  }
}

base::Status GraphSink::on_quad(Quad&& quad) {
  if (!quad.in_default_graph()) return {};
  if (!batching_) {
    graph_.insert(std::move(quad).triple());
    return {};
  }
  filling_.push_back(std::move(quad).triple());
  if (filling_.size() >= kBatchSize) hand_over();
  return {};
}

void GraphSink::on_prefix(std::string_view prefix, std::string_view namespace_iri) {
  for (auto& [name, iri] : prefixes_) {
    if (name == prefix) {
      iri = std::string(namespace_iri);
      return;
    }
  }
  prefixes_.emplace_back(std::string(prefix), std::string(namespace_iri));
}

void GraphSink::on_document_start() {
  batching_ = true;
  filling_.reserve(kBatchSize);
}

void GraphSink::hand_over() {
  if (!worker_.joinable()) {
    stop_ = false;
    try {
      worker_ = std::thread([this] { work(); });
    } catch (const std::system_error&) {
      // No thread to be had: insert on this one from now on.
      graph_.insert_all(filling_);
      filling_.clear();
      batching_ = false;
      return;
    }
  }
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return !busy_; });
  handed_.swap(filling_);
  busy_ = true;
  lock.unlock();
  changed_.notify_all();
  filling_.clear();
}

void GraphSink::work() {
  std::unique_lock lock(mutex_);
  while (true) {
    changed_.wait(lock, [this] { return busy_ || stop_; });
    if (!busy_) return;
    lock.unlock();
    try {
      graph_.insert_all(handed_);
    } catch (...) {
      if (!failure_) failure_ = std::current_exception();
    }
    // The batch is emptied by the reading thread when it swaps batches, so
    // term nodes are freed by the thread that allocated them.
    lock.lock();
    busy_ = false;
    changed_.notify_all();
  }
}

void GraphSink::drain() {
  if (worker_.joinable()) {
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return !busy_; });
      stop_ = true;
    }
    changed_.notify_all();
    worker_.join();
    handed_.clear();
  }
  // What is left goes in on this thread, after every earlier batch.
  for (const Triple& t : filling_) graph_.insert(t);
  filling_.clear();
}

void GraphSink::on_document_end() {
  if (!batching_) return;
  batching_ = false;
  drain();
  if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
}

}  // namespace vezuzo::rdf
