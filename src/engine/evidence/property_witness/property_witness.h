#pragma once
// Property witnesses: for each focus node that conforms to a targeted shape,
// the values each of the shape's property shapes bound there. The walk
// follows sh:property, sh:and and sh:node from the targeted shape (never
// sh:or, sh:xone, sh:not or qualified shapes), skips deactivated shapes and
// stops at a (shape, focus) pair it is already walking. Values of a property
// shape with sh:qualifiedValueShape are narrowed to those that conform to it
// (and, when the shapes are declared disjoint, to no sibling's qualified
// shape). Focus selection and validation are those of the W3C run.
// Errors: those of the W3C run (a SPARQL target that fails, a shape whose
// sh:path cannot be read, nesting past max_validation_depth, ...).

#include <optional>
#include <vector>

#include "algebra/path.h"
#include "base/result.h"
#include "engine/dataset/access.h"
#include "engine/report/focus_validation.h"
#include "engine/report/report_records.h"
#include "engine/shacl_sparql/sparql_context.h"
#include "parse/parsed_rdf.h"
#include "rdf/term.h"

namespace vezuzo::evidence {

struct PropertyWitness {
  rdf::Term focus;  // the conforming focus node
  rdf::Term shape;  // the targeted shape (the root of the walk)
  rdf::Term key;    // names the property shape; see collect_property_witnesses
  // Distinct value nodes of the property shape's path at the focus, ordered
  // by N-Triples text, narrowed for a qualified value shape.
  std::vector<rdf::Term> values;

  friend bool operator==(const PropertyWitness&, const PropertyWitness&) = default;
};

// Every targeted shape (entry names as in the W3C run) at each of its focus
// nodes whose results all rank below options.minimum_severity gives one
// witness per active property shape reached with a readable path. The key is
// the term that key_path reaches from the property shape node over the
// shapes graph (the smallest by N-Triples text when several), else the
// property shape node itself. Witnesses come in shape order (by text), then
// focus order, then walk order; a property shape gives at most one witness
// per (shape, focus). hooks: extra checks, as given to validate_report.
base::Result<std::vector<PropertyWitness>> collect_property_witnesses(
    const parse::ParsedRdf& shapes, const dataset::TargetAccess& data,
    shacl_sparql::SparqlContext& sparql, const std::optional<algebra::Path>& key_path,
    const report::ReportOptions& options, const report::FocusHooks& hooks = {});

}  // namespace vezuzo::evidence
