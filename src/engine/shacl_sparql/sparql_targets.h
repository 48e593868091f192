#pragma once
// SPARQL-based targets and the validators of SPARQL-based components on the
// report path, run on the evaluator over the context's dataset. A target
// query is prepared once per context and text; validator queries are parsed
// once per text and bound anew on every call. A target that fails (does not
// parse, is not a SELECT, fails while running) is an error here: callers
// surface it as an error diagnostic, never as a target without focus nodes.
// Errors: the parser's text, "SPARQL target did not produce SELECT
// solutions", "sh:SPARQLSelectValidator query is not a SELECT", "SHACL path
// cannot be expressed as a SPARQL property path: {}", "The variable name is
// invalid", evaluator texts.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "algebra/path.h"
#include "base/result.h"
#include "engine/shacl_sparql/query_runs.h"
#include "engine/shacl_sparql/sparql_context.h"

namespace vezuzo::shacl_sparql {

base::Result<sparql::PreparedQuery> prepare_target_query(SparqlContext& context,
                                                         std::string_view text);
// The values of $this in solution order, duplicates kept.
base::Result<std::vector<rdf::Term>> eval_sparql_target(SparqlContext& context,
                                                        std::string_view text);

// The bindings are applied in order: IRIs and literals substituted, every
// value pre-bound, so a blank node matches only itself. The results are
// returned unread.
base::Result<sparql::QueryResults> run_validator_query(SparqlContext& context,
                                                       std::string_view text,
                                                       const std::optional<algebra::Path>& path,
                                                       const Bindings& bindings);

// One row per solution: the variables it binds, pre-bound ones left out.
using ValidatorRow = std::map<std::string, rdf::Term>;
base::Result<std::vector<ValidatorRow>> run_select_validator(
    SparqlContext& context, std::string_view text, const std::optional<algebra::Path>& path,
    const Bindings& bindings);

}  // namespace vezuzo::shacl_sparql
