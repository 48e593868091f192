/*
 * Turns the engine's projections of one evidence value into new Python lists. Each list function
 * asks the engine for its items, renders terms, triples and paths as text or wraps records in
 * Python objects, and converts the collected vector at the end. An error on any item abandons the
 * whole list, so callers never see part of one. The walk also enforces a size limit, and the path
 * query filters groups with path_matches_request and removes duplicates.
 */
#include "python/findings/projections.h"

#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "algebra/render/compact_notation.h"
#include "base/text.h"
#include "engine/evidence/projection/projection.h"
#include "python/classes/algebra_result.h"
#include "python/classes/evidence_atoms.h"
#include "python/classes/evidence_node.h"
#include "python/classes/path_support.h"
#include "python/frame/field_getters.h"
#include "python/frame/shown_term.h"
#include "rdf/write/ntriples_writer.h"

namespace vezuzo::python::findings {
namespace {

using frame::PyRef;
using frame::Result;

// Gives one text per term in the order received. Nothing is deduplicated here, so repeats from the
// engine would stay.
Result<PyRef> term_texts(const std::vector<rdf::Term>& terms) {
  std::vector<std::string> texts;
  texts.reserve(terms.size());
  for (const rdf::Term& term : terms) texts.push_back(frame::shown_term(term));
  return frame::to_python(texts);
}

Result<PyRef> object_list(const std::vector<PyRef>& objects) { return frame::to_python(objects); }

}  // namespace

Result<PyRef> preorder_list(const evidence::Evidence& evidence, const PreorderLimits& limits) {
  std::vector<PyRef> nodes;
  std::size_t json_bytes = 0;
  for (const evidence::EvidenceNodeRef& ref : evidence::evidence_preorder(evidence)) {
    // Each reference has to carry a failure or a satisfaction: the failure is tested first, and
    // without one the satisfaction is dereferenced untested.
    classes::EvidenceNodeRecord record = ref.failure ? classes::evidence_node_record(*ref.failure)
                                                     : classes::evidence_node_record(*ref.satisfaction);
    // The size is added before the Python object is made, and must be read before the record is
    // moved below. The comparison is strict: with a limit of 100, nodes of 60 and 40 bytes pass,
    // and one more byte ends the walk with a ValueError and no list.
    json_bytes += record.json.size();
    if (json_bytes > limits.max_walk_json_bytes) {
      return frame::CallError::value_error("evidence walk exceeds the limit of " +
                                           std::to_string(limits.max_walk_json_bytes) +
                                           " JSON bytes (max_walk_json_bytes)");
    }
    PY_ASSIGN_OR_RETURN(PyRef node, frame::new_instance(classes::evidence_node_class, std::move(record)));
    nodes.push_back(std::move(node));
  }
  return object_list(nodes);
}

Result<PyRef> supporting_triples_list(const evidence::Evidence& evidence) {
  std::vector<std::string> texts;
  for (const rdf::Triple& triple : evidence::evidence_supporting_triples(evidence)) {
    texts.push_back(rdf::triple_text(triple, rdf::LiteralEscapes::Full));
  }
  return frame::to_python(texts);
}

Result<PyRef> path_supports_list(const evidence::Evidence& evidence) {
  std::vector<PyRef> supports;
  // Taken by mutable reference so that each support can be moved into the renderer instead of
  // copied.
  for (evidence::PathSupport& support : evidence::evidence_path_supports(evidence)) {
    PY_ASSIGN_OR_RETURN(PyRef object, classes::render_path_support(std::move(support)));
    supports.push_back(std::move(object));
  }
  return object_list(supports);
}

Result<PyRef> matched_values_list(const evidence::Evidence& evidence) {
  return term_texts(evidence::evidence_matched_values(evidence));
}

Result<PyRef> offending_values_list(const evidence::Evidence& evidence) {
  return term_texts(evidence::evidence_offending_values(evidence));
}

// Makes one record per deficit. The path text and the qualifier object both depend on `schema`,
// while the counts and the constraint id are carried over unchanged.
Result<PyRef> missing_obligations_list(const evidence::Evidence& evidence, const algebra::Schema& schema) {
  std::vector<PyRef> obligations;
  for (evidence::MissingObligation& deficit : evidence::evidence_missing_obligations(evidence)) {
    classes::MissingObligationRecord record;
    record.node = frame::shown_term(deficit.node);
    record.path = algebra::render_path(deficit.path, schema.prefixes);
    // Converting the qualifier can fail, in which case the error is returned and the obligations
    // collected so far are released.
    PY_ASSIGN_OR_RETURN(record.qualifier, classes::constraint_to_py(schema, deficit.qualifier));
    record.constraint_id = deficit.constraint_id;
    record.observed_count = deficit.observed_count;
    record.required_count = deficit.required_count;
    record.missing = deficit.missing;
    PY_ASSIGN_OR_RETURN(PyRef object, frame::new_instance(classes::missing_obligation_class, std::move(record)));
    obligations.push_back(std::move(object));
  }
  return object_list(obligations);
}

bool path_matches_request(const algebra::Path& path, const algebra::Prefixes& prefixes, std::string_view request) {
  if (request == algebra::render_path(path, prefixes)) return true;
  if (request == algebra::render_path_plain(path)) return true;
  // Only a single predicate step has an IRI to compare, so composite paths such as sequences match
  // by their rendered forms alone, and iri() is not reached for them.
  if (!path.is(algebra::PathKind::Pred)) return false;
  std::string_view iri = path.iri().value();
  if (request == iri) return true;
  // The length test comes first because front() and back() need a non-empty view and size() - 2
  // would wrap around below two. For "<urn:p>", seven characters, substr(1, 5) leaves "urn:p".
  return request.size() >= 2 && request.front() == '<' && request.back() == '>' &&
         request.substr(1, request.size() - 2) == iri;
}

Result<PyRef> values_for_path_list(const evidence::Evidence& evidence, const algebra::Prefixes& prefixes,
                                   std::string_view request) {
  request = base::trim_white_space(request);
  std::vector<std::string> texts;
  // Shared by all matching groups, so a value met under two groups is listed once, at its first
  // position: groups (a, b) and (b, c) give a, b, c.
  std::unordered_set<std::string> seen;
  for (const evidence::PathGroup& group : evidence::evidence_values_for_path(evidence)) {
    if (!path_matches_request(group.path, prefixes, request)) continue;
    for (const rdf::Term& value : group.values) {
      std::string text = frame::shown_term(value);
      // insert copies the text into the set, which leaves the original free to be moved into the
      // result.
      if (seen.insert(text).second) texts.push_back(std::move(text));
    }
  }
  return frame::to_python(texts);
}

// Makes a fresh list on every call, so a caller that changes one does not affect another.
// PyList_New gives null with an exception set when it fails, hence the check.
Result<PyRef> empty_list() { return frame::checked(PyList_New(0)); }

}  // namespace vezuzo::python::findings
