#pragma once
// sh:SPARQLRules: a CONSTRUCT query run for focus nodes, $this bound to each.
// A rule runs per focus (blank-node focus nodes too, $this pre-bound to the
// very node), or, where that gives the same triples, in one batch run with
// $this free, keeping the triples whose subject is a focus node. A rule
// starts per focus and switches to batch for good once its per-focus runs
// pass the context's time budget; the triples never depend on the switch.
// The answer: for each distinct focus node in order, the new triples it
// derives sorted by N-Triples text, each triple once, none already in the
// data. Errors: the parser's text, "SPARQL rule did not contain a CONSTRUCT
// query", "SPARQL rule did not produce CONSTRUCT graph results", evaluator
// texts.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "base/result.h"
#include "engine/shacl_sparql/sparql_context.h"
#include "opt/sparql_native/native_plan.h"
#include "rdf/triple.h"

namespace vezuzo::shacl_sparql {

struct CompiledRule {
  // $shapesGraph substituted, template included.
  sparql::Query query;
  std::optional<opt::sparql_native::NativePlan> native_plan;
  // Batch and per-focus runs give the same triples: every template subject
  // is $this, every solution binds $this, no LIMIT/OFFSET/GROUP BY.
  bool batch_allowed = false;
  // The rule text: what its minted values are a function of, with the solution.
  std::string minting_key;
};

base::Result<sparql::Query> substitute_shapes_graph(SparqlContext& context, std::string_view text);
base::Result<std::shared_ptr<CompiledRule>> compile_rule_query(SparqlContext& context,
                                                               std::string_view text);

base::Result<std::vector<rdf::Triple>> run_sparql_rules(SparqlContext& context,
                                                        std::string_view text,
                                                        const std::vector<rdf::Term>& focus_nodes);

// The triples of one per-focus run, in the evaluator's order.
base::Result<std::vector<rdf::Triple>> run_rule_per_focus(SparqlContext& context,
                                                          std::string_view text,
                                                          const rdf::Term& focus);

using FocusSet = std::unordered_set<rdf::Term, rdf::TermHash>;
// Appends the triples of one run with $this free whose subject is in the set.
base::Status run_rule_batch(SparqlContext& context, std::string_view text, const FocusSet& focus,
                            std::vector<rdf::Triple>& out);

// The focus nodes whose answers the delta can change; none when there is no
// native delta answer (the caller then runs the rule for every focus node).
base::Result<std::optional<FocusSet>> run_native_rule_delta(SparqlContext& context,
                                                            std::string_view text,
                                                            const std::vector<rdf::Triple>& delta);

// Inserts inferred triples; when that changed the dataset, every prefetch
// cache of the compiled constraints is dropped.
base::Status refresh_prepared_queries(SparqlContext& context,
                                      const std::vector<rdf::Triple>& triples);

}  // namespace vezuzo::shacl_sparql
