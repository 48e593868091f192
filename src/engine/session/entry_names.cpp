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

bool names_a_described_node(const rdf::Graph& shapes, const std::string& entry) {
  std::string_view iri = base::trim_white_space(entry);
  if (iri.size() >= 2 && iri.front() == '<' && iri.back() == '>') iri = iri.substr(1, iri.size() - 2);
  if (iri.empty()) return false;
  return !shapes.with_subject(rdf::Term::iri(iri)).empty();
}

}  // namespace

base::Status check_entry_shape_names(const shape_eval::CompiledPreparation& preparation,
                                     const std::vector<std::string>& names) {
  std::string unmatched;
  for (const std::string& name : names) {
    if (preparation.source_schema && names_a_schema_shape(*preparation.source_schema, name)) continue;
    if (preparation.shapes_graph && names_a_described_node(preparation.shapes_graph->graph, name)) continue;
    if (!unmatched.empty()) unmatched += ", ";
    unmatched += base::quote_text(name);
  }
  if (unmatched.empty()) return {};
  return base::fail("entry_shape_names " + unmatched + " match no shape in the shapes graph");
}

}  // namespace vezuzo::session
