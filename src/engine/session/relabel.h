#pragma once
// How a session shows blank nodes outside. The dataset's identity says which
// internal nodes stand for data-graph nodes and which shapes-graph nodes got
// fresh labels; these operations apply it to terms, triples, violation
// records, evidence and schemas (through their JSON form) and the shapes
// graph, and key violations so that one finding matches across sessions.
// With an empty identity every operation hands its input back unchanged.
// Nothing here fails but reading deep evidence back (below); a schema
// whose JSON form does not read back is a broken invariant.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/flat_hash_table.h"
#include "algebra/json/json_value.h"
#include "algebra/schema.h"
#include "base/result.h"
#include "engine/dataset/blank_node_identity.h"
#include "engine/evidence/run.h"
#include "engine/shacl_sparql/diagnostic.h"
#include "engine/shape_eval/violations.h"
#include "rdf/graph.h"

namespace vezuzo::session {

using dataset::BlankNodeIdentity;

inline bool has_entries(const BlankNodeIdentity& identity) { return !identity.outgoing.empty(); }

rdf::Term external_term(const BlankNodeIdentity& identity, const rdf::Term& term);
rdf::Term internal_term(const BlankNodeIdentity& identity, const rdf::Term& term);
// Subject and object mapped out; the predicate unchanged.
rdf::Triple external_triple(const BlankNodeIdentity& identity, const rdf::Triple& triple);

// Identifies a term across sessions: a separated data node by its data-graph
// node (its internal name differs from freeze to freeze), a colliding
// shapes-graph node by itself, every other term by itself.
struct ViolationKey {
  enum class Kind : std::uint8_t { Iri, PlainBlank, Literal, SeparatedDataNode, CollidingShapesNode };
  Kind kind = Kind::Iri;
  rdf::Term term;

  bool plain() const { return kind <= Kind::Literal; }
  friend bool operator==(const ViolationKey& a, const ViolationKey& b) {
    if (a.plain() && b.plain()) return a.term == b.term;
    return a.kind == b.kind && a.term == b.term;
  }
  template <class H>
  friend H AbslHashValue(H h, const ViolationKey& k) {
    return H::combine(std::move(h), k.plain() ? 0 : static_cast<int>(k.kind),
                      rdf::TermHash{}(k.term));
  }
};

ViolationKey violation_key(const BlankNodeIdentity& identity, const rdf::Term& term);

// In place; nested reasons are walked with an explicit stack.
void relabel_diagnostic(const BlankNodeIdentity& identity, shacl_sparql::SparqlDiagnostic& diagnostic);
void relabel_reason(const BlankNodeIdentity& identity, shape_eval::Reason& reason);
void relabel_violation(const BlankNodeIdentity& identity, shape_eval::Violation& violation);
// Relabels every violation, then (when asked) orders them by the texts the
// caller sees: severity rank descending, focus text, statement.
void relabel_violations(const BlankNodeIdentity& identity, std::vector<shape_eval::Violation>& violations,
                        bool sort);

// Label text to label text, from the identity's outgoing map.
using LabelMap = base::FlatHashMap<std::string, std::string>;
LabelMap label_map_of(const BlankNodeIdentity& identity);

// Rewrites every {"type": "bnode", "value": L} object whose L the map holds;
// each object at most once, so a data node mapped back to its own label is
// never mapped on again. Any depth (explicit stack).
void relabel_json_blank_nodes(algebra::json::JsonValue& value, const LabelMap& labels);

// Evidence goes out through its JSON form. Its trees may nest deeper than
// the JSON reader takes (their depth follows chains in the data); that
// read's error is returned instead of the evidence.
base::Result<std::vector<evidence::StatementEvaluation>> relabel_evidence_blank_nodes(
    const BlankNodeIdentity& identity, std::vector<evidence::StatementEvaluation> statements);
base::Result<evidence::EvidenceRun> relabel_evidence_run(const BlankNodeIdentity& identity,
                                                         evidence::EvidenceRun run);

// The same shared object without entries; else a relabelled copy, read back
// through the JSON form: a schema nested deeper than that reader takes (a
// deeply nested path) returns the reader's error.
base::Result<std::shared_ptr<const algebra::Schema>> relabel_schema(
    const BlankNodeIdentity& identity, std::shared_ptr<const algebra::Schema> schema);

// None without entries; else every triple of the graph mapped out.
std::optional<rdf::Graph> relabel_graph(const BlankNodeIdentity& identity, const rdf::Graph& graph);

}  // namespace vezuzo::session
