#pragma once
// What an EvidenceSession object holds: one open engine session over a
// compiled shapes graph and a data graph, the handles its calls read, and
// the thread that made it. The object is bound to that thread and works
// with the interpreter lock held throughout, so nothing here is locked
// but the label counter, which the holes it hands out share.
// with_session and session_call run a call body on the record: arguments
// bound first, then the thread check (a call from another thread is the
// panic exception), then a shared borrow for the rest of the call, run in
// the session's label scope.

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "algebra/schema.h"
#include "engine/session/graph_mode.h"
#include "engine/session/session.h"
#include "parse/parsed_rdf.h"
#include "python/frame/adapters.h"
#include "python/frame/arguments.h"
#include "python/frame/borrow.h"
#include "python/frame/class_table.h"
#include "python/frame/thread_binding.h"
#include "python/labels/session_labels.h"
#include "rdf/graph.h"

namespace vezuzo::python::evidence_session {

inline constexpr std::string_view kEvidenceSessionPath = "_vezuzo::repair::EvidenceSession";

struct EvidenceSessionRecord {
  std::unique_ptr<vezuzo::session::EvaluationSession> engine_session;
  std::vector<std::string> diagnostics;
  std::shared_ptr<const algebra::Schema> source_schema;
  std::shared_ptr<const algebra::Schema> normalized_schema;
  std::shared_ptr<const parse::ParsedRdf> shapes_document;
  // The evaluated graph and the shapes graph (under the session's labels),
  // built on the first walk that needs it (a union graph mode), then kept.
  std::optional<rdf::Graph> merged_graph;
  bool run_infer = true;
  vezuzo::session::GraphMode graph_mode = vezuzo::session::GraphMode::Union;
  unsigned long owner = 0;
  // Every call draws its blank-node labels from here (see on_session).
  labels::Shared labels;

  EvidenceSessionRecord() = default;
  EvidenceSessionRecord(EvidenceSessionRecord&&) noexcept = default;
  EvidenceSessionRecord& operator=(EvidenceSessionRecord&&) = delete;
  ~EvidenceSessionRecord() {
    if (engine_session) frame::report_foreign_drop(owner, kEvidenceSessionPath);
  }

  vezuzo::session::EvaluationSession& engine() { return *engine_session; }
  // The graph evaluated, made from the session's identifiers on the first
  // call: a data graph is read into identifiers only, so the runs that
  // need no RDF graph (conformance, find_failures) never pay for one.
  const std::shared_ptr<const rdf::Graph>& evaluated_graph() {
    if (!evaluated_graph_) evaluated_graph_ = engine_session->evaluated_graph();
    return evaluated_graph_;
  }
  // The graph the path walks read: the evaluated graph, or in a union mode
  // that graph merged with the shapes graph (made once).
  const rdf::Graph& walk_graph();

 private:
  std::shared_ptr<const rdf::Graph> evaluated_graph_;
};

extern frame::ClassDef evidence_session_class;

// Thread check and borrow, inside a frame that already bound the arguments.
template <class Fn>
frame::Result<frame::PyRef> on_session(PyObject* self, Fn&& fn) {
  auto& record = frame::record_of<EvidenceSessionRecord>(self);
  frame::check_thread(record.owner, kEvidenceSessionPath);
  PY_ASSIGN_OR_RETURN(frame::Borrow borrow,
                      frame::Borrow::shared(frame::borrow_flag_of<EvidenceSessionRecord>(self)));
  return labels::in_scope(record.labels, [&] { return fn(record); });
}

// fn: (EvidenceSessionRecord&) -> frame::Result<frame::PyRef>; no arguments.
template <class Fn>
PyObject* with_session(PyObject* self, Fn&& fn) {
  return frame::object_frame([&]() -> frame::Result<frame::PyRef> { return on_session(self, fn); });
}

template <std::size_t N>
using Slots = std::array<PyObject*, N>;

// fn: (EvidenceSessionRecord&, Slots<N>&) -> frame::Result<frame::PyRef>.
template <std::size_t N, class Fn>
PyObject* session_call(PyObject* self, const frame::ArgumentSpec& spec, PyObject* args, PyObject* kwargs,
                       Fn&& fn) {
  return frame::object_frame([&]() -> frame::Result<frame::PyRef> {
    Slots<N> slots{};
    PY_TRY(frame::bind_arguments(spec, args, kwargs, slots));
    return on_session(self, [&](EvidenceSessionRecord& record) { return fn(record, slots); });
  });
}

}  // namespace vezuzo::python::evidence_session
