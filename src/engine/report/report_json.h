#pragma once
// The report as the command line's JSON: {"conforms", "results"}, one object
// per result in the text's order (part after part) with the fields
// focus_node, path, value, severity, message, messages, source_shape,
// constraint_component and, when the result has one, source_constraint.
// IRIs bare, blank nodes as _:label (the part's namer), literals in their
// N-Triples form; the path a plain predicate bare, else as SPARQL writes it;
// the severity SHACL's local name (Violation, Warning, Info) or a custom
// IRI; messages sorted, message the first of them; a field the result lacks
// is null. Laid out as Python's json.dumps(indent=2, ensure_ascii=False)
// lays it out, with a final line end. Never fails.

#include <span>
#include <string>

#include "engine/report/report_part.h"

namespace vezuzo::report {

std::string write_report_json(bool conforms, std::span<const ReportPart> parts);

}  // namespace vezuzo::report
