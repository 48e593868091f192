#pragma once
// The flat views of one evidence value that Failure and Satisfaction share,
// as new Python lists: walked nodes, supporting triples, path supports,
// matched values (all of them or those counted along one requested path),
// cardinality deficits and offending values. Each takes an evidence value
// the caller owns (a private copy of the stored tree) and runs the engine's
// projection on it; the lock is held throughout.
//
// Every walked node carries the JSON of its whole subtree, so a walk's text
// grows with the square of the tree's depth: preorder_list stops at a limit.
//
// Errors: those of making the objects, render_path_support's "cannot
// serialize path support: {}" and "evidence walk exceeds the limit of {}
// JSON bytes (max_walk_json_bytes)".

#include <cstddef>
#include <string_view>

#include "algebra/schema.h"
#include "engine/evidence/evidence.h"
#include "python/frame/call_error.h"
#include "python/frame/py_ref.h"

namespace vezuzo::python::findings {

struct PreorderLimits {
  // The JSON texts of all walked nodes together.
  std::size_t max_walk_json_bytes = std::size_t{256} << 20;
};

frame::Result<frame::PyRef> preorder_list(const evidence::Evidence& evidence, const PreorderLimits& limits = {});
frame::Result<frame::PyRef> supporting_triples_list(const evidence::Evidence& evidence);
frame::Result<frame::PyRef> path_supports_list(const evidence::Evidence& evidence);
frame::Result<frame::PyRef> matched_values_list(const evidence::Evidence& evidence);
frame::Result<frame::PyRef> offending_values_list(const evidence::Evidence& evidence);
// Qualifiers become Constraint objects of `schema`, paths use its prefixes.
frame::Result<frame::PyRef> missing_obligations_list(const evidence::Evidence& evidence,
                                                     const algebra::Schema& schema);

// Whether a counted path answers a caller's request (already trimmed): its
// rendering with the prefixes or without, or, for a single predicate step,
// the IRI bare or between "<" and ">".
bool path_matches_request(const algebra::Path& path, const algebra::Prefixes& prefixes, std::string_view request);
// The values counted along the requested path (trimmed here), each once.
frame::Result<frame::PyRef> values_for_path_list(const evidence::Evidence& evidence,
                                                 const algebra::Prefixes& prefixes, std::string_view request);

// An empty list (what Satisfaction answers for deficits and offenders).
frame::Result<frame::PyRef> empty_list();

}  // namespace vezuzo::python::findings
