/*
 * Answers Python's questions about an open evidence session: the evidence for a constraint at one
 * focus, the names, owners and values behind a constraint id, and the terms a path reaches. Each
 * entry point at the bottom passes an argument spec and a worker function to a shared call
 * wrapper; the worker converts its slots, reads the session record and returns a new Python object
 * or an error. For names and values, the authored schema's sources lead from an id to a node of
 * the shapes graph, where the path or the names are read.
 */
#include "python/evidence_session/introspection.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "base/flat_hash_table.h"
#include "engine/dataset/graph_copies.h"
#include "engine/session/evidence_runs.h"
#include "parse/lower/reading.h"
#include "parse/lower/sh_path.h"
#include "parse/lower/shacl_vocabulary.h"
#include "parse/sparql_path/path_parser.h"
#include "python/classes/evidence_node.h"
#include "python/delta/term_argument.h"
#include "engine/session/owner_map.h"
#include "engine/checks/path_walker.h"
#include "python/evidence_session/session_record.h"
#include "python/frame/conversions.h"
#include "python/frame/field_getters.h"
#include "python/inputs/input_arguments.h"
#include "python/frame/shown_term.h"
#include "rdf/write/ntriples_writer.h"

namespace vezuzo::python::evidence_session {

// Chooses the graph for walks that start at a caller's term: the evaluated graph in Data mode,
// else the data joined with the shapes graph. The joined graph is stored in the record, so it is
// built at most once while it stays set there.
const rdf::Graph& EvidenceSessionRecord::walk_graph() {
  if (graph_mode == vezuzo::session::GraphMode::Data) return *evaluated_graph();
  if (!merged_graph) {
    // Taken only now: the relabelling needs the session's frozen dataset.
    merged_graph = engine().data_with_shapes_graph();
  }
  return *merged_graph;
}

namespace {

using algebra::ShapeId;
using frame::PyRef;
using frame::Result;

// Names stand in slot order: a worker reads slots[0] as the first name and slots[1] as the second.
// Reordering an array without its worker would swap the arguments.
constexpr const char* kFocusConstraint[] = {"focus", "constraint_id"};
const frame::ArgumentSpec kEvidenceFor{"_evidence_for", "EvidenceSession", kFocusConstraint, 2};
const frame::ArgumentSpec kBindingValues{"_binding_values", "EvidenceSession", kFocusConstraint, 2};
constexpr const char* kNamePath[] = {"name_path"};
// The trailing 0 goes with name_path being optional; binding_names then falls back to sh:name.
const frame::ArgumentSpec kBindingNames{"_binding_names", "EvidenceSession", kNamePath, 0};
constexpr const char* kConstraint[] = {"constraint_id"};
const frame::ArgumentSpec kShapeNameOf{"_shape_name_of", "EvidenceSession", kConstraint, 1};
constexpr const char* kNodesPath[] = {"nodes", "path"};
const frame::ArgumentSpec kResolvePath{"_resolve_path", "EvidenceSession", kNodesPath, 2};

// A path text over the shapes document's prefixes ("sh" always resolves).
Result<algebra::Path> parse_path_text(const EvidenceSessionRecord& record, const std::string& text,
                                      std::string_view what) {
  base::Result<algebra::Path> path = parse::sparql_path::parse_sparql_path(text, record.shapes_document->prefixes);
  // The label leads the message, so the same parser error tells the caller which argument was
  // wrong.
  if (!path.ok()) return frame::CallError::value_error(std::string(what) + ": " + path.error().message);
  return std::move(path).value();
}

// N-Triples texts in ascending byte order, each once.
std::vector<std::string> sorted_texts(const checks::NodeSet& terms) {
  std::vector<std::string> texts;
  texts.reserve(terms.size());
  for (const rdf::Term& term : terms) texts.push_back(frame::shown_term(term));
  // Sorting has to come first because unique only drops equal neighbours: b, a, b becomes a, b, b
  // and then a, b.
  std::sort(texts.begin(), texts.end());
  texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
  return texts;
}

// PyDict_New gives null on failure, so the result goes through checked and callers test it before
// filling the dict.
Result<PyRef> new_dict() { return frame::checked(PyDict_New()); }

// PyDict_SetItem takes its own references to key and value, so the caller keeps ownership of both.
// An equal key already present has its value replaced.
frame::Status set_item(PyObject* dict, const PyRef& key, const PyRef& value) {
  if (PyDict_SetItem(dict, key.get(), value.get()) < 0) return frame::CallError::fetch();
  return frame::Unit{};
}

// The evidence record of the tree's root (the first node of its walk).
classes::EvidenceNodeRecord root_record(const evidence::Evidence& found) {
  // Once Failure is ruled out, std::get expects Satisfaction and throws on anything else, so a
  // further kind of verdict would need its own branch here.
  if (const auto* failure = std::get_if<evidence::Failure>(&found.verdict)) {
    return classes::evidence_node_record(*failure);
  }
  return classes::evidence_node_record(std::get<evidence::Satisfaction>(found.verdict));
}

// The focus goes in under the dataset's own name and the evidence comes
// back under the labels the caller sees, as explain does, so a blank-node
// focus taken from a run names the same node here.
base::Result<std::optional<evidence::Evidence>> relabelled_evidence(EvidenceSessionRecord& record,
                                                                    const rdf::Term& focus, ShapeId id) {
  vezuzo::session::EvaluationSession& engine = record.engine();
  rdf::Term internal = engine.internal_term(focus);
  VZ_ASSIGN_OR_RETURN(std::optional<evidence::Evidence> found,
                      vezuzo::session::evidence_for_constraint(engine.prepared_validator(), internal, id));
  // Two cases leave early with the result as it is: no evidence, which evidence_for turns into an
  // error, and an identity without entries, where there are no labels to map back.
  if (!found || !vezuzo::session::has_entries(engine.identity())) return found;
  // The relabelling takes whole statement evaluations, so the one piece of evidence travels inside
  // a single evaluation with a single focus and is taken out again from the same position, index 0
  // in both.
  std::vector<evidence::StatementEvaluation> carrier(1);
  carrier[0].selected_foci.push_back(evidence::FocusEvaluation{internal, std::move(*found), std::nullopt});
  VZ_ASSIGN_OR_RETURN(carrier,
                      vezuzo::session::relabel_evidence_blank_nodes(engine.identity(), std::move(carrier)));
  return std::optional<evidence::Evidence>(std::move(carrier[0].selected_foci[0].evidence));
}

// The smallest id whose source node is the term.
std::optional<ShapeId> shape_with_node(const algebra::Schema& schema, const rdf::Term& node) {
  std::optional<ShapeId> found;
  for (const auto& [id, source] : schema.sources) {
    // The map is keyed by id, so finding a term means scanning it all. Several ids may share a
    // node; the comparison makes the answer independent of map order, so ids 7 and 3 for one node
    // give 3 either way.
    if (source == node && (!found || id < *found)) found = id;
  }
  return found;
}

// The property shape behind a shape: itself, or the first one along its
// chain of Annotated wrappers; none when the chain ends elsewhere or loops.
std::optional<std::pair<ShapeId, rdf::Term>> property_shape_behind(const EvidenceSessionRecord& record,
                                                                    ShapeId start) {
  const algebra::Schema& schema = *record.source_schema;
  base::FlatHashSet<ShapeId> visited;
  ShapeId id = start;
  // The bounds check guards arena.at for the start id and for each wrapped id, and a failed insert
  // means the chain has looped. For example, if 5 wraps 2 and only 2 has a property shape node,
  // the walk tests 5, steps to 2 and returns 2 with its node.
  while (id < schema.arena.size() && visited.insert(id).second) {
    if (auto source = schema.sources.find(id); source != schema.sources.end()) {
      // Having a source node is not enough: one that is no property shape falls through to the
      // wrapper step below.
      if (vezuzo::session::is_property_shape_node(*record.shapes_document, source->second)) {
        return std::pair{id, source->second};
      }
    }
    const auto* annotated = schema.arena.at(id).get<algebra::Shape::Annotated>();
    if (!annotated) return std::nullopt;
    id = annotated->shape;
  }
  return std::nullopt;
}

// The shapes of a property shape's sh:qualifiedValueShape values that the
// authored schema has; literals and unknown nodes are dropped.
std::vector<ShapeId> qualifier_shapes(const EvidenceSessionRecord& record, const rdf::Term& node) {
  std::vector<ShapeId> qualifiers;
  const rdf::Term& predicate = parse::lower::vocabulary().qualified_value_shape;
  for (const rdf::Term& value : parse::lower::object_list(*record.shapes_document, node, predicate)) {
    if (value.is_literal()) continue;
    if (std::optional<ShapeId> qualifier = shape_with_node(*record.source_schema, value)) {
      qualifiers.push_back(*qualifier);
    }
  }
  return qualifiers;
}

// The values that conform to every qualifier; each is judged under the
// dataset's own name for it.
checks::NodeSet conforming_values(EvidenceSessionRecord& record, checks::NodeSet values,
                                  const std::vector<ShapeId>& qualifiers) {
  vezuzo::session::EvaluationSession& engine = record.engine();
  vezuzo::session::PreparedEvidenceValidator& validator = engine.prepared_validator();
  checks::NodeSet kept;
  for (const rdf::Term& value : values) {
    rdf::Term internal = engine.internal_term(value);
    // A value must pass every qualifier, and the test stops at the first miss. A check that yields
    // no answer counts as not conforming, so it drops the value instead of failing the call.
    bool conforms = std::all_of(qualifiers.begin(), qualifiers.end(), [&](ShapeId qualifier) {
      return validator.node_conforms_to_shape(internal, qualifier).value_or(false);
    });
    // The term from the walk is kept, not its internal form, so the texts returned carry the
    // labels of the walked graph.
    if (conforms) kept.insert(value);
  }
  return kept;
}

Result<PyRef> evidence_for(EvidenceSessionRecord& record, Slots<2>& slots) {
  PY_ASSIGN_OR_RETURN(std::string focus_text, frame::text_argument("focus", slots[0], ""));
  PY_ASSIGN_OR_RETURN(std::uint32_t id, frame::u32_argument("constraint_id", slots[1]));
  // The focus is parsed before the engine is asked for anything, so a malformed text fails without
  // an evaluation.
  PY_ASSIGN_OR_RETURN(rdf::Term focus, delta::parse_term_text(focus_text));
  PY_ASSIGN_OR_RETURN(std::optional<evidence::Evidence> found,
                      inputs::or_value_error(relabelled_evidence(record, focus, id)));
  // Evaluation errors have already left through or_value_error; an empty result here means only
  // that the id was not found.
  if (!found) {
    return frame::CallError::value_error("constraint id " + std::to_string(id) +
                                         " is not in the normalized schema");
  }
  return frame::new_instance(classes::evidence_node_class, root_record(*found));
}

Result<PyRef> shape_name_of(EvidenceSessionRecord& record, Slots<1>& slots) {
  PY_ASSIGN_OR_RETURN(std::uint32_t id, frame::u32_argument("constraint_id", slots[0]));
  // The id is read against the authored schema, whereas evidence_for reads its id against the
  // normalized one.
  return frame::to_python(record.source_schema->shape_name(id));
}

Result<PyRef> binding_source_ids(EvidenceSessionRecord& record) {
  // The owner map is computed afresh on each call. Keys and values of the resulting dict are both
  // shape ids.
  vezuzo::session::PropertyShapeOwners owners =
      vezuzo::session::property_shape_owners(*record.source_schema, *record.shapes_document);
  PY_ASSIGN_OR_RETURN(PyRef dict, new_dict());
  for (const auto& [id, owner] : owners) {
    PY_ASSIGN_OR_RETURN(PyRef key, frame::to_python(id));
    PY_ASSIGN_OR_RETURN(PyRef value, frame::to_python(owner));
    // A failed insertion ends the call at once, so Python does not receive a half-filled dict.
    PY_TRY(set_item(dict.get(), key, value));
  }
  return dict;
}

Result<PyRef> binding_names(EvidenceSessionRecord& record, Slots<1>& slots) {
  PY_ASSIGN_OR_RETURN(std::optional<std::string> name_path, frame::optional_text_argument("name_path", slots[0]));
  PY_ASSIGN_OR_RETURN(algebra::Path path,
                      parse_path_text(record, name_path.value_or("sh:name"), "invalid name_path"));
  const algebra::Schema& schema = *record.source_schema;
  vezuzo::session::PropertyShapeOwners owners =
      vezuzo::session::property_shape_owners(schema, *record.shapes_document);
  PY_ASSIGN_OR_RETURN(PyRef dict, new_dict());
  // Tries each id in the arena. Ids with no source node or no names are left out, so the caller
  // meets a missing key, not an empty list.
  for (ShapeId id = 0; id < schema.arena.size(); ++id) {
    auto owner = owners.find(id);
    // An owned id borrows its owner's node: if 4 owns 9, the names are read at 4's node but stored
    // under key 9. Without an owner, 9 uses its own node.
    auto source = schema.sources.find(owner == owners.end() ? id : owner->second);
    if (source == schema.sources.end()) continue;
    // Names are walked in the shapes document's graph, where the source nodes live, whatever the
    // session's graph mode.
    std::vector<std::string> names =
        sorted_texts(checks::walk_path(record.shapes_document->graph, source->second, path));
    if (names.empty()) continue;
    PY_ASSIGN_OR_RETURN(PyRef key, frame::to_python(id));
    PY_ASSIGN_OR_RETURN(PyRef value, frame::to_python(names));
    PY_TRY(set_item(dict.get(), key, value));
  }
  return dict;
}

Result<PyRef> binding_values(EvidenceSessionRecord& record, Slots<2>& slots) {
  PY_ASSIGN_OR_RETURN(std::string focus_text, frame::text_argument("focus", slots[0], ""));
  PY_ASSIGN_OR_RETURN(std::uint32_t id, frame::u32_argument("constraint_id", slots[1]));
  PY_ASSIGN_OR_RETURN(rdf::Term focus, delta::parse_term_text(focus_text));
  // An id past the authored schema has no property shape behind it.
  std::optional<std::pair<ShapeId, rdf::Term>> property = property_shape_behind(record, id);
  // Having no property shape is an ordinary answer, given as an empty list and not as an error.
  if (!property) return frame::to_python(std::vector<std::string>());

  const parse::ParsedRdf& document = *record.shapes_document;
  // This reference points into property, which has to stay alive and unchanged while node is used.
  const rdf::Term& node = property->second;
  std::optional<rdf::Term> path_value = parse::lower::single_object(document, node, parse::lower::vocabulary().path);
  PY_ASSIGN_OR_RETURN(algebra::Path path,
                      inputs::or_value_error(parse::lower::lower_sh_path(document, *path_value)));
  checks::NodeSet reached = checks::walk_path(record.walk_graph(), focus, path);
  std::vector<ShapeId> qualifiers = qualifier_shapes(record, node);
  // With no qualifiers the filter would keep everything, as all_of over an empty list is true;
  // skipping it avoids asking for the prepared validator.
  if (!qualifiers.empty()) reached = conforming_values(record, std::move(reached), qualifiers);
  return frame::to_python(sorted_texts(reached));
}

Result<PyRef> resolve_path(EvidenceSessionRecord& record, Slots<2>& slots) {
  Result<std::vector<std::string>> nodes_value = frame::text_sequence_value(slots[0]);
  // Unpacked by hand so that a conversion error gains a note naming the argument before it is
  // returned.
  if (!nodes_value.ok()) return frame::add_argument_note("nodes", nodes_value.take_error());
  std::vector<std::string> nodes = std::move(nodes_value).value();
  PY_ASSIGN_OR_RETURN(std::string path_text, frame::text_argument("path", slots[1], ""));
  PY_ASSIGN_OR_RETURN(algebra::Path path, parse_path_text(record, path_text, "invalid path"));
  // Fetched after the path has parsed, so a bad path fails before a merged graph is built, and
  // once for the whole loop.
  const rdf::Graph& graph = record.walk_graph();
  PY_ASSIGN_OR_RETURN(PyRef dict, new_dict());
  for (const std::string& text : nodes) {
    // One malformed text fails the whole call, even when earlier nodes have been resolved.
    PY_ASSIGN_OR_RETURN(rdf::Term node, delta::parse_term_text(text));
    // The key is the caller's own text, not a rewritten term, so results can be looked up with the
    // strings passed in. A repeated text lands on the same entry.
    PY_ASSIGN_OR_RETURN(PyRef key, frame::to_python(text));
    PY_ASSIGN_OR_RETURN(PyRef value, frame::to_python(sorted_texts(checks::walk_path(graph, node, path))));
    PY_TRY(set_item(dict.get(), key, value));
  }
  return dict;
}

}  // namespace

// The template count has to agree with the spec's name array and the worker's Slots size, here 2.
PyObject* evidence_for_method(PyObject* self, PyObject* args, PyObject* kwargs) {
  return session_call<2>(self, kEvidenceFor, args, kwargs, evidence_for);
}

PyObject* shape_name_of_method(PyObject* self, PyObject* args, PyObject* kwargs) {
  return session_call<1>(self, kShapeNameOf, args, kwargs, shape_name_of);
}

// Takes no arguments, so it needs no spec or slots and ignores the second pointer.
PyObject* binding_source_ids_method(PyObject* self, PyObject*) {
  return with_session(self, binding_source_ids);
}

PyObject* binding_names_method(PyObject* self, PyObject* args, PyObject* kwargs) {
  return session_call<1>(self, kBindingNames, args, kwargs, binding_names);
}

PyObject* binding_values_method(PyObject* self, PyObject* args, PyObject* kwargs) {
  return session_call<2>(self, kBindingValues, args, kwargs, binding_values);
}

PyObject* resolve_path_method(PyObject* self, PyObject* args, PyObject* kwargs) {
  return session_call<2>(self, kResolvePath, args, kwargs, resolve_path);
}

}  // namespace vezuzo::python::evidence_session
