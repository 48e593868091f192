/*
 * Parses an optional key path's text and turns the property witnesses of a session into records of
 * display text. witness_records first prepares the session, then lets the evidence collector run
 * over the validator's targets, and finally converts each witness. Each term passes through
 * session.external_term before it is turned into text.
 */
#include "python/session/witnesses.h"

#include "engine/evidence/property_witness/property_witness.h"
#include "parse/sparql_path/path_parser.h"
#include "python/frame/shown_term.h"
#include "rdf/write/ntriples_writer.h"

namespace vezuzo::python::session {

base::Result<algebra::Path> parse_key_path(const shape_eval::CompiledPreparation& preparation, std::string_view text) {
  base::Result<algebra::Path> path = parse::sparql_path::parse_sparql_path(text, preparation.shapes_graph->prefixes);
  // Only the parser's message is kept, behind a fixed lead that tells the caller which argument
  // was wrong.
  if (!path.ok()) return base::fail("invalid key_path: " + path.error().message);
  return path;
}

base::Result<std::vector<classes::PropertyWitnessRecord>> witness_records(
    Session& session, const std::optional<algebra::Path>& key_path) {
  // Every targeted shape; a focus counts as conforming only without a
  // result of any severity.
  report::ReportOptions options;
  options.minimum_severity = algebra::Severity::info();
  options.sort_results = true;
  options.strict = session.options().strict;
  // Has to succeed before prepared_validator is asked for; a failure leaves the function here with
  // its error.
  VZ_TRY(session.prepare());
  auto& validator = session.prepared_validator();
  dataset::DatasetTargetAccess targets = validator.targets();
  VZ_ASSIGN_OR_RETURN(std::vector<evidence::PropertyWitness> found,
                      evidence::collect_property_witnesses(*session.preparation()->shapes_graph, targets,
                                                                   validator.sparql(), key_path, options));
  std::vector<classes::PropertyWitnessRecord> records;
  records.reserve(found.size());
  for (const evidence::PropertyWitness& witness : found) {
    classes::PropertyWitnessRecord record;
    record.focus = frame::shown_term(session.external_term(witness.focus));
    record.shape = frame::shown_term(session.external_term(witness.shape));
    // The key is written by term_text with full literal escapes, whereas focus, shape and values
    // use shown_term, so the same term may look different in the two places.
    record.key = rdf::term_text(session.external_term(witness.key), rdf::LiteralEscapes::Full);
    record.values.reserve(witness.values.size());
    // Values keep the order in which the witness holds them, and repeated ones are not removed.
    for (const rdf::Term& value : witness.values) {
      record.values.push_back(frame::shown_term(session.external_term(value)));
    }
    records.push_back(std::move(record));
  }
  return records;
}

}  // namespace vezuzo::python::session
