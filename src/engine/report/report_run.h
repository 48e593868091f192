#pragma once
// The W3C validation run: every shape with a target, in the order of its
// text, validated at each of its focus nodes; results without a message get
// the default text; sorted when asked; conformance judged against the
// minimum severity; the SPARQL texts of the blank result paths kept.
// Errors: a SPARQL target that cannot be prepared or run ("SPARQL target {}
// failed: {}"), a shape with an unreadable sh:path, nesting past
// max_validation_depth, a node expression calling a function, a custom
// component or SPARQL-based constraint that cannot be compiled or fails
// while running (see custom_component.h, custom_checks.h,
// sparql_constraints.h).

#include <vector>

#include "base/result.h"
#include "engine/dataset/access.h"
#include "engine/report/focus_validation.h"
#include "engine/report/report_context.h"
#include "engine/report/report_records.h"
#include "parse/parsed_rdf.h"

namespace vezuzo::report {

// hooks: the SPARQL-based and custom component checks, when the caller has them.
base::Result<ReportOutcome> validate_report(const parse::ParsedRdf& shapes,
                                            const dataset::TargetAccess& data,
                                            shacl_sparql::SparqlContext& sparql,
                                            const ReportOptions& options,
                                            const FocusHooks& hooks = {});

// The context of a run: class index (when some shape targets a class),
// whether SPARQL targets or constraints occur, and the custom components
// (their error, if any, in preparation_error).
ReportContext prepare_report_context(const parse::ParsedRdf& shapes, const dataset::TargetAccess& data,
                                     shacl_sparql::SparqlContext& sparql, const ReportOptions& options);

bool is_shape_node(const parse::ParsedRdf& shapes, const rdf::Term& node);
// Every shape with a target (a target predicate, or a class that is a shape),
// in the order of its text.
std::vector<rdf::Term> shapes_with_targets(const parse::ParsedRdf& shapes);
// Those the run's entry names allow.
std::vector<rdf::Term> targeted_shapes(const ReportContext& context);
bool entry_shape_filter(const ReportContext& context, const rdf::Term& shape);
base::Result<std::vector<rdf::Term>> target_focus_nodes(ReportContext& context, const rdf::Term& shape);

}  // namespace vezuzo::report
