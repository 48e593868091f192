#pragma once
// The sh:ValidationReport graph of a run's outcome: one report node, one
// result node per result (fresh blank nodes), sh:conforms from the outcome.
// A complex result path is written with its whole structure (the path's
// blank nodes and lists copied from the shapes graph), so the report's
// sh:resultPath is a well-formed SHACL path. A source shape that is a blank
// node comes with its description (shape_description.h), once for all the
// results that name it. Never fails.

#include "engine/report/report_records.h"
#include "rdf/graph.h"

namespace vezuzo::report {

rdf::Graph build_report_graph(const ReportOutcome& outcome, const rdf::Graph& shapes_graph);

// The report node of a report graph (the subject typed sh:ValidationReport),
// or the null term when it has none.
rdf::Term report_node_of(const rdf::Graph& report);

}  // namespace vezuzo::report
