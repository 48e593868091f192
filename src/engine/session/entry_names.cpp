/*
 * Resolves the shape names a caller gives and finds those that would select nothing. A name is
 * first expanded with the prefixes of the shapes graph, then looked up among the names in the
 * source schema, and last among the subjects of the shapes graph. What neither place knows is
 * collected in the caller's spelling and order, and a non-empty collection becomes one error text.
 * No state is kept between calls.
 */
#include "engine/session/entry_names.h"

#include <string_view>

#include "base/text.h"
#include "engine/shape_eval/validation_run.h"
#include "base/quoted_text.h"

namespace vezuzo::session {
namespace {

bool names_a_schema_shape(const algebra::Schema& schema, const std::string& entry) {
  for (const auto& [id, names] : schema.names) {
    for (const std::string& name : names) {
      if (shape_eval::entry_name_matches(entry, name)) return true;
    }
  }
  return false;
}

// Being the subject of one triple is enough; a node that occurs solely as an object is not found.
// White space and one pair of angle brackets are taken off first, and an entry that is then empty
// counts as no match.
bool names_a_described_node(const rdf::Graph& shapes, const std::string& entry) {
  std::string_view iri = base::trim_white_space(entry);
  if (iri.size() >= 2 && iri.front() == '<' && iri.back() == '>') iri = iri.substr(1, iri.size() - 2);
  if (iri.empty()) return false;
  return !shapes.with_subject(rdf::Term::iri(iri)).empty();
}

// Letters, digits, '_', '-' and '.', as a Turtle prefix label is made of
// (ASCII is enough to find the declared label).
bool is_prefix_label(std::string_view label) {
  for (char c : label) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
              c == '-' || c == '.';
    if (!ok) return false;
  }
  // An empty label gets here as well, so ":S" can resolve through a declared empty prefix.
  return true;
}

}  // namespace

std::string resolve_entry_shape_name(const parse::ParsedRdf& shapes, const std::string& name) {
  std::string_view text = base::trim_white_space(name);
  std::size_t colon = text.find(':');
  // The name goes back untrimmed here, which does no harm to the node lookup, since that trims
  // again.
  if (colon == std::string_view::npos || text.starts_with('<')) return name;
  std::string_view label = text.substr(0, colon);
  std::string_view local = text.substr(colon + 1);
  // "http://..." is an IRI: a local name never starts with '/'.
  if (!is_prefix_label(label) || local.starts_with('/')) return name;
  // With prefix "ex" declared as "urn:x:", the name " ex:S " is trimmed, split at its first colon
  // and returned as "urn:x:S". Later colons stay in the local part.
  for (const auto& [prefix, namespace_iri] : shapes.prefixes) {
    if (prefix == label) return namespace_iri + std::string(local);
  }
  return name;
}

std::vector<std::string> resolve_entry_shape_names(const shape_eval::CompiledPreparation& preparation,
                                                   const std::vector<std::string>& names) {
  if (names.empty() || !preparation.shapes_graph) return names;
  std::vector<std::string> out;
  out.reserve(names.size());
  for (const std::string& name : names) out.push_back(resolve_entry_shape_name(*preparation.shapes_graph, name));
  return out;
}

std::vector<std::string> unmatched_entry_shape_names(const shape_eval::CompiledPreparation& preparation,
                                                     const std::vector<std::string>& names) {
  std::vector<std::string> unmatched;
  for (const std::string& given : names) {
    std::string name = preparation.shapes_graph ? resolve_entry_shape_name(*preparation.shapes_graph, given) : given;
    // Either lookup settles the name. A preparation without a schema or without a shapes graph
    // skips that lookup, and with neither of them each name given is reported.
    if (preparation.source_schema && names_a_schema_shape(*preparation.source_schema, name)) continue;
    if (preparation.shapes_graph && names_a_described_node(preparation.shapes_graph->graph, name)) continue;
    unmatched.push_back(given);
  }
  return unmatched;
}

std::string unmatched_entry_names_text(const std::vector<std::string>& unmatched) {
  std::string listed;
  for (const std::string& name : unmatched) {
    if (!listed.empty()) listed += ", ";
    listed += base::quote_text(name);
  }
  return "entry_shape_names " + listed + " match no shape in the shapes graph";
}

base::Status check_entry_shape_names(const shape_eval::CompiledPreparation& preparation,
                                     const std::vector<std::string>& names) {
  std::vector<std::string> unmatched = unmatched_entry_shape_names(preparation, names);
  if (unmatched.empty()) return {};
  return base::fail(unmatched_entry_names_text(unmatched));
}

}  // namespace vezuzo::session
