#pragma once
// Batch prefetch of a SPARQL-based constraint: the answers for many focus
// nodes computed at once and kept per focus node in the compiled
// constraint's cache, from which eval_sparql_constraint then answers. A
// native plan runs for all the focus nodes together (in chunks), covering
// every kind of focus. On the evaluator the query runs once with $this free,
// its solutions grouped by $this; that applies only where the batch answers equal the per-focus answers: a
// SELECT or ASK, no LIMIT/OFFSET/GROUP BY/aggregate, every solution binds
// $this, at least two IRI focus nodes, and no prefetch done since the
// dataset last changed. Not applying is no error. Errors: compile and
// evaluator texts; nothing is cached then.

#include <vector>

#include "algebra/sparql_constraint.h"
#include "base/result.h"
#include "engine/shacl_sparql/sparql_context.h"
#include "rdf/term.h"

namespace vezuzo::shacl_sparql {

base::Status prefetch_sparql_constraint(SparqlContext& context,
                                        const algebra::SparqlConstraint& constraint,
                                        const std::vector<rdf::Term>& focus_nodes);

}  // namespace vezuzo::shacl_sparql
