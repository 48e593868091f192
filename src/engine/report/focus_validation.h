#pragma once
// Validating one focus node against one shape straight from the shapes
// graph: validate_focus reads the shape's parameters, computes the value
// nodes once and appends a ReportResult per failed constraint, calling
// itself for nested shapes. The shared readers (path, severity, messages,
// integer parameters) and the two ways of appending a result live here too.
// Nested conformance answers are memoised per (shape, focus) whenever they do
// not rest on a pair still in progress further up, so diamond-shaped data is
// validated once per pair.
// Nesting follows the data, so it runs on the call stack only up to
// FocusState::segment_depth levels, or fewer where half the stack left to
// the first call is used up before (large sanitizer frames, small thread
// stacks). A pair
// met deeper is suspended: the
// computation unwinds, the pair is answered on a fresh stack (and memoised),
// and the computation is redone, now finding the answer; a result-producing
// check met deeper is queued and run after the call, on a fresh stack (such
// a check runs once per top-level call). Each level is thus done about
// twice, and chains of any length validate in linear time. Errors in
// FocusState::error: "shape validation nested deeper than {} levels
// (max_validation_depth)" for the total nesting, and "shape validation
// recurses through a cycle longer than {} levels (validation_segment_depth)"
// when a suspended pair leads back to itself.

#include "base/flat_hash_table.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/report/report_context.h"
#include "engine/report/report_records.h"
#include "rdf/term.h"

namespace vezuzo::report {

// The total nesting allowed: far beyond any real shapes graph; it bounds the
// memory the suspended segments take.
inline constexpr std::size_t kDefaultMaxValidationDepth = 10'000'000;
// Levels run on the call stack before a segment restarts; the stack left
// may end a segment sooner.
inline constexpr std::size_t kDefaultValidationSegmentDepth = 1000;

using ShapeFocus = std::pair<rdf::Term, rdf::Term>;
struct ShapeFocusHash {
  std::size_t operator()(const ShapeFocus& pair) const {
    return pair.first.hash() * 0x9e3779b97f4a7c15ull ^ pair.second.hash();
  }
};

struct FocusState;

// Extra checks a caller may join to the dispatcher, run right after the
// built-in SPARQL-based constraints and custom components; empty hooks check
// nothing.
struct FocusHooks {
  std::function<void(ReportContext&, FocusState&, const rdf::Term& shape, const rdf::Term& focus,
                     const ShapePath& path, std::vector<ReportResult>& results,
                     const std::vector<rdf::Term>& messages)>
      sparql_constraints;
  std::function<void(ReportContext&, FocusState&, const rdf::Term& shape, const rdf::Term& focus,
                     const ShapePath& path, const std::vector<rdf::Term>& values,
                     std::vector<ReportResult>& results, const std::vector<rdf::Term>& messages)>
      custom_components;
};

// A result-producing check met past the segment depth, run later.
struct DeferredCheck {
  rdf::Term shape;
  rdf::Term focus;
  std::vector<rdf::Term> inherited_messages;
  std::size_t base_depth = 0;
};

// The per-run state of nested validation: the in-progress pairs (with the
// depth each was entered at), the memoised conformance answers, the depth,
// and the first error, after which every call returns at once.
struct FocusState {
  // Open addressing: every (shape, focus) pair passes through in_progress.
  base::FlatHashMap<ShapeFocus, std::size_t, ShapeFocusHash> in_progress;
  base::FlatHashMap<ShapeFocus, bool, ShapeFocusHash> memo;
  std::size_t depth = 0;
  std::size_t max_depth = kDefaultMaxValidationDepth;
  // The shallowest in-progress pair the current computation relied on.
  std::size_t lowest_assumption = SIZE_MAX;
  std::optional<std::string> error;
  FocusHooks hooks;
  std::size_t segment_depth = kDefaultValidationSegmentDepth;

  // The restart machinery; callers leave these alone.
  bool driving = false;
  std::optional<ShapeFocus> suspended;
  std::size_t suspended_base = 0;   // the levels below the suspended pair
  std::size_t base_depth = 0;       // levels below the current fresh stack
  // Segments end where less stack than this is left: half of what the
  // driving call had, the rest stays free for the deepest level's own work
  // (SPARQL, paths, regular expressions).
  std::size_t stack_floor = 0;
  // The fewest levels a segment ran before it was cut: a cycle longer
  // than that cannot be answered.
  std::size_t shortest_segment = SIZE_MAX;
  std::size_t conforms_frames = 0;  // shape_conforms calls open on the stack
  std::vector<DeferredCheck> deferred;
  std::unordered_set<ShapeFocus, ShapeFocusHash> deferred_keys;

  // An error or a suspension: every check returns at once.
  bool stopped() const { return error.has_value() || suspended.has_value(); }
};

void validate_focus(ReportContext& context, FocusState& state, const rdf::Term& shape,
                    const rdf::Term& focus, std::vector<ReportResult>& results,
                    const std::vector<rdf::Term>& inherited_messages);

// Whether validating focus against shape leaves no result of any severity.
bool shape_conforms(ReportContext& context, FocusState& state, const rdf::Term& shape,
                    const rdf::Term& focus);

// What push_result copies into every result of one validate_focus call.
struct ResultFrame {
  const rdf::Term& focus;
  const rdf::Term& shape;
  const std::optional<rdf::Term>& path_node;
  const std::string& severity;
  const std::vector<rdf::Term>& messages;
};

// parameter: the value of the constraint's parameter that failed, if any.
void push_result(const ResultFrame& frame, std::vector<ReportResult>& results,
                 std::optional<rdf::Term> value, std::string_view component,
                 std::optional<rdf::Term> parameter = std::nullopt);

// A result whose messages are filled with the focus and the value and path.
void push_templated_result(ReportContext& context, std::vector<ReportResult>& results,
                           const rdf::Term& shape, const rdf::Term& focus,
                           const std::optional<rdf::Term>& path,
                           const std::optional<rdf::Term>& value, std::string_view component,
                           const std::vector<rdf::Term>& inherited_messages,
                           std::optional<rdf::Term> parameter = std::nullopt);

// The result's messages (and their mentions of blank nodes), filled with
// the focus and any named bindings ({?name} and {$name}; this is the focus).
// A literal whose filled text differs becomes a simple literal; other terms pass.
void fill_result_messages(ReportResult& result, const std::vector<rdf::Term>& messages,
                          const rdf::Term& focus,
                          const std::vector<std::pair<std::string, rdf::Term>>& bindings);

// The shape's sh:path node and lowered path, cached per shape. A path that
// cannot be read sets the run's error.
const ShapePath& shape_path(ReportContext& context, FocusState& state, const rdf::Term& shape);
// The shape's triples, read from the shapes graph once per run.
const parse::lower::NodeView& shape_view(const ReportContext& context, const rdf::Term& shape);
// The shape's parameters, compiled once per run.
const CompiledShape& compiled_shape(const ReportContext& context, const rdf::Term& shape);
std::string shape_severity(const ReportContext& context, const rdf::Term& shape);
std::vector<rdf::Term> shape_messages(const ReportContext& context, const rdf::Term& shape,
                                      const std::vector<rdf::Term>& inherited);
std::vector<rdf::Term> qualified_sibling_shapes(const ReportContext& context,
                                                const rdf::Term& shape,
                                                const rdf::Term& qualified);

// The full IRI text of a SHACL name ("MinCountConstraintComponent").
std::string sh_iri(std::string_view local);

}  // namespace vezuzo::report
