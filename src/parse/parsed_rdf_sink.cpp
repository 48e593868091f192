/*
 * Records prefix declarations in first-seen order, one entry per prefix; a redeclared prefix keeps
 * its place and takes the newer namespace.
 */
#include "parse/parsed_rdf_sink.h"

namespace vezuzo::parse {

void ParsedRdfSink::on_prefix(std::string_view prefix, std::string_view namespace_iri) {
  auto [slot, added] = prefix_index_.try_emplace(std::string(prefix), prefixes_.size());
  if (added) {
    prefixes_.emplace_back(std::string(prefix), std::string(namespace_iri));
  } else {
    prefixes_[slot->second].second = std::string(namespace_iri);
  }
}

}  // namespace vezuzo::parse
