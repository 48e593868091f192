/*
 * Rewrites blank-node labels between the session's internal names and the ones the caller sees,
 * driven by the identity's maps. Terms, triples, reasons and violations are changed field by
 * field, while evidence and schemas are turned into JSON, rewritten there by label text and read
 * back. A map is applied to whatever label a value holds at that moment, so a value must go
 * outwards only once: a data node's restored label may also be a shapes node's label that maps on
 * to a fresh one.
 */
#include "engine/session/relabel.h"

#include <algorithm>
#include <utility>

#include "algebra/json/deserialize.h"
#include "algebra/json/serialize.h"
#include "base/result.h"
#include "engine/evidence/json/evidence_json.h"
#include "engine/shape_eval/validation_run.h"

namespace vezuzo::session {

using algebra::json::JsonValue;

rdf::Term external_term(const BlankNodeIdentity& identity, const rdf::Term& term) {
  return dataset::relabel_term(identity.outgoing, term);
}

rdf::Term internal_term(const BlankNodeIdentity& identity, const rdf::Term& term) {
  return dataset::relabel_term(identity.incoming, term);
}

rdf::Triple external_triple(const BlankNodeIdentity& identity, const rdf::Triple& triple) {
  return rdf::Triple{external_term(identity, triple.subject), triple.predicate,
                     external_term(identity, triple.object)};
}

// Takes the internal term, since fresh_to_own is looked up by the fresh name. If data node b0 was
// frozen as f1, the term f1 gives {SeparatedDataNode, b0}, while a shapes node b0 listed in
// restored_labels gives {CollidingShapesNode, b0}. Both keys hold the same term, and only the kind
// keeps them from comparing equal.
ViolationKey violation_key(const BlankNodeIdentity& identity, const rdf::Term& term) {
  using Kind = ViolationKey::Kind;
  if (term.is_iri()) return {Kind::Iri, term};
  if (term.is_literal()) return {Kind::Literal, term};
  if (auto it = identity.fresh_to_own.find(term); it != identity.fresh_to_own.end())
    return {Kind::SeparatedDataNode, it->second};
  if (identity.restored_labels.contains(term)) return {Kind::CollidingShapesNode, term};
  return {Kind::PlainBlank, term};
}

void relabel_diagnostic(const BlankNodeIdentity& identity,
                        shacl_sparql::SparqlDiagnostic& diagnostic) {
  // Only the bound terms change; the first half of the pair stays as it is.
  for (auto& binding : diagnostic.bindings) binding.second = external_term(identity, binding.second);
  for (auto& row : diagnostic.results)
    for (auto& binding : row) binding.second = external_term(identity, binding.second);
}

void relabel_reason(const BlankNodeIdentity& identity, shape_eval::Reason& reason) {
  if (!has_entries(identity)) return;
  // The stack holds pointers into the alternative_reasons vectors. They stay valid because the
  // loop rewrites terms in place and never adds or removes a reason.
  std::vector<shape_eval::Reason*> pending{&reason};
  while (!pending.empty()) {
    shape_eval::Reason* r = pending.back();
    pending.pop_back();
    r->value = external_term(identity, r->value);
    if (r->sparql_diagnostic) relabel_diagnostic(identity, *r->sparql_diagnostic);
    for (auto& nested : r->alternative_reasons) pending.push_back(&nested);
  }
}

void relabel_violation(const BlankNodeIdentity& identity, shape_eval::Violation& violation) {
  if (!has_entries(identity)) return;
  violation.focus_node = external_term(identity, violation.focus_node);
  for (auto& reason : violation.reasons) relabel_reason(identity, reason);
}

void relabel_violations(const BlankNodeIdentity& identity,
                        std::vector<shape_eval::Violation>& violations, bool sort) {
  // Without entries no label changes, so the order the run produced still holds and the sort is
  // skipped too.
  if (!has_entries(identity)) return;
  for (auto& violation : violations) relabel_violation(identity, violation);
  // The run ordered them by internal labels; order again by what is shown.
  if (sort && violations.size() > 1)
    std::stable_sort(violations.begin(), violations.end(), shape_eval::compare_violations);
}

LabelMap label_map_of(const BlankNodeIdentity& identity) {
  LabelMap labels;
  labels.reserve(identity.outgoing.size());
  // Keeps only the label texts, because the JSON form carries labels as plain strings and not as
  // terms.
  for (const auto& [from, to] : identity.outgoing)
    labels.emplace(std::string(from.value()), std::string(to.value()));
  return labels;
}

void relabel_json_blank_nodes(JsonValue& value, const LabelMap& labels) {
  if (labels.empty()) return;
  std::vector<JsonValue*> pending{&value};
  while (!pending.empty()) {
    JsonValue* node = pending.back();
    pending.pop_back();
    if (node->is_array()) {
      // Pushed in reverse so that the children are popped in document order.
      for (auto it = node->rbegin(); it != node->rend(); ++it) pending.push_back(&*it);
      continue;
    }
    if (!node->is_object()) continue;
    auto type = node->find("type");
    auto label = node->find("value");
    if (type != node->end() && label != node->end() && type->is_string() &&
        type->get_ref<const std::string&>() == "bnode" && label->is_string()) {
      // With the labels {f1 to b0, b0 to s1}, an object holding f1 becomes b0 and is left there.
      // An object whose label is not in the map falls through, and its members are walked like
      // those of any other object.
      if (auto hit = labels.find(label->get_ref<const std::string&>()); hit != labels.end()) {
        *label = hit->second;
        continue;
      }
    }
    for (auto it = node->rbegin(); it != node->rend(); ++it) pending.push_back(&it.value());
  }
}

base::Result<std::vector<evidence::StatementEvaluation>> relabel_evidence_blank_nodes(
    const BlankNodeIdentity& identity, std::vector<evidence::StatementEvaluation> statements) {
  if (!has_entries(identity)) return statements;
  JsonValue tree = evidence::json::serialize_value(statements);
  // The tree already holds everything, so the originals are dropped before the read builds a
  // second set; otherwise three copies would be alive at once.
  statements.clear();
  relabel_json_blank_nodes(tree, label_map_of(identity));
  return evidence::json::deserialize_statement_evaluations(
      std::move(tree.get_ref<JsonValue::array_t&>()));
}

base::Result<evidence::EvidenceRun> relabel_evidence_run(const BlankNodeIdentity& identity,
                                                         evidence::EvidenceRun run) {
  if (!has_entries(identity)) return run;
  JsonValue tree = evidence::json::serialize_value(run);
  run = evidence::EvidenceRun();
  relabel_json_blank_nodes(tree, label_map_of(identity));
  return evidence::json::deserialize<evidence::EvidenceRun>(std::move(tree));
}

base::Result<std::shared_ptr<const algebra::Schema>> relabel_schema(
    const BlankNodeIdentity& identity, std::shared_ptr<const algebra::Schema> schema) {
  if (!has_entries(identity)) return schema;
  JsonValue tree = algebra::json::serialize_value(*schema);
  // Gives up this function's reference before the copy is built. Other holders of the shared
  // schema keep theirs, and the original object is not altered.
  schema.reset();
  relabel_json_blank_nodes(tree, label_map_of(identity));
  auto read = algebra::json::deserialize<algebra::Schema>(std::move(tree));
  if (!read.ok()) return base::fail("schema relabelling failed: " + read.error().message);
  return std::make_shared<const algebra::Schema>(std::move(read).value());
}

// An empty result tells the caller to go on using the graph it passed in, which saves a copy when
// nothing would change.
std::optional<rdf::Graph> relabel_graph(const BlankNodeIdentity& identity, const rdf::Graph& graph) {
  if (!has_entries(identity)) return std::nullopt;
  rdf::Graph out;
  out.reserve(graph.size());
  for (const rdf::Triple& triple : graph) out.insert(external_triple(identity, triple));
  return out;
}

}  // namespace vezuzo::session
