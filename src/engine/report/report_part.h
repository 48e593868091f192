#pragma once
// One report as its texts and documents read it: the run's results in the
// report's order, its report graph (which holds the blank source shapes'
// descriptions), the SPARQL texts of its blank result paths, and how its
// blank nodes are named. The referenced objects must outlive the part.

#include <vector>

#include "engine/report/blank_names.h"
#include "engine/report/path_text.h"
#include "engine/report/report_records.h"
#include "rdf/graph.h"

namespace vezuzo::report {

struct ReportPart {
  const std::vector<ReportResult>& results;
  const rdf::Graph& graph;
  const PathTexts& paths;
  const BlankNames& names = own_blank_names();
};

// The result path as the texts show it: an IRI, or a node that is no path,
// in N-Triples form; else its SPARQL text.
void append_shown_path(std::string& out, const rdf::Term& path, const ReportPart& part);

}  // namespace vezuzo::report
