#pragma once
// The report graph as RDF documents, and several parts' reports (a
// dataset's graphs validated one by one) as one report graph.
//
// Turtle: the prefixes used among those given (an IRI is written under the
// prefix whose namespace is all of it up to its last '/', '#' or ':', when
// the rest is a plain local name), then each subject's triples; a blank node
// that only one triple names and that the report does not name for its
// reader (focus nodes, values, source shapes and constraints keep their
// labels) is written in place, in brackets, a list as a collection. Nesting
// is written with a stack of its own, however deep the paths go.
// N-Triples: one triple a line, in the graph's order.
// Blank nodes carry the labels the namer gives (written as hex under "zzx"
// where Turtle cannot spell one), in the messages too when `messages` (of
// the graph's literals) is given; Turtle writes a node a message mentions
// under its label. Never fails.

#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/report/blank_names.h"
#include "engine/report/message_names.h"
#include "engine/report/report_part.h"
#include "rdf/graph.h"

namespace vezuzo::report {

using PrefixDeclarations = std::vector<std::pair<std::string, std::string>>;

std::string write_report_turtle(const rdf::Graph& report, const BlankNames& names,
                                const PrefixDeclarations& prefixes,
                                const MentionedMessages* messages = nullptr);
std::string write_report_ntriples(const rdf::Graph& report, const BlankNames& names,
                                  const MentionedMessages* messages = nullptr);

// One report from the parts': the first part's report node stands for all,
// with sh:conforms `conforms` and every part's results; each blank node is
// the blank node of the label its part's namer gives, so a node several
// parts name alike is one node (and its triples are there once); a message
// that mentions blank nodes is written with their labels, and `messages`
// gets its mentions of the merged nodes. Read with own_blank_names().
rdf::Graph merge_report_graphs(bool conforms, std::span<const ReportPart> parts,
                               MentionedMessages* messages = nullptr);

}  // namespace vezuzo::report
