/*
 * Validates one focus node against one shape and appends a result per violation, walking nested
 * shapes recursively. validate_focus and shape_conforms are the entry points; the first call on a
 * FocusState becomes the driver, and calls made from inside it go to validate_nested or
 * conforms_nested. Recursion is cut into segments to bound stack use: past a segment's end, plain
 * validation is queued for the driver, while a conformance test suspends, unwinds, has the missing
 * answer computed on a fresh stack and is run again. FocusState carries the depth, the open pairs,
 * the memoized answers and any error, so callers must test stopped() before trusting an answer.
 * ReportContext caches what is derived from the shapes.
 */
#include "engine/report/focus_validation.h"

#include <algorithm>
#include <unordered_set>

#include "base/stack.h"
#include "base/text.h"
#include "engine/checks/id_paths.h"
#include "engine/checks/message_template.h"
#include "engine/checks/path_walker.h"
#include "engine/report/closed_component.h"
#include "engine/report/custom_checks.h"
#include "engine/report/node_expressions.h"
#include "engine/report/property_pairs.h"
#include "engine/report/sparql_constraints.h"
#include "engine/report/value_components.h"
#include "parse/lower/reading.h"
#include "parse/lower/sh_path.h"
#include "parse/lower/shacl_vocabulary.h"
#include "rdf/vocabulary.h"

namespace vezuzo::report {
namespace {

namespace lower = parse::lower;

const char* const kXsdBoolean = "http://www.w3.org/2001/XMLSchema#boolean";

bool is_true_boolean(const rdf::Term& term) {
  return term.is_literal() && !term.has_language() && term.value() == "true" &&
         term.datatype_iri() == kXsdBoolean;
}

// Remembers the last focus looked up, so a run of checks on the same node costs one dictionary
// search. A focus missing from the data is remembered too, as nullopt.
std::optional<dataset::TermId> focus_id(ReportContext& context, const rdf::Term& focus) {
  if (focus.node_identity() != context.last_focus.node_identity()) {
    context.last_focus = focus;
    context.last_focus_id = context.frozen_dataset().dictionary().find_term_id(focus);
  }
  return context.last_focus_id;
}

// The value nodes of a path from focus, in the order of the term walker's
// set. The walk runs on ids, which then stay with the values; where it
// reaches several nodes along more than one predicate, only the term walker
// knows that order.
void path_values(ReportContext& context, const rdf::Term& focus, const ShapePath& shape_path,
                 std::vector<rdf::Term>& out, std::vector<dataset::TermId>& ids) {
  const algebra::Path& path = *shape_path.path;
  const dataset::FrozenDataset& ds = context.frozen_dataset();
  // A focus the data lacks reaches nothing, or itself along a path that may
  // stay in place: the term walker knows which.
  auto start = shape_path.id_path ? focus_id(context, focus) : std::nullopt;
  if (start) {
    shape_path.id_path->walk(ds, *start, false, ids);
    // Zero or one node has just one possible order, so the term walker is not needed to settle it.
    if (ids.size() <= 1) {
      for (dataset::TermId id : ids) out.push_back(ds.term_of(id));
      return;
    }
    if (path.is(algebra::PathKind::Pred)) {
      // A single step adds its values in the order of the ids, and a set's
      // order follows from its members' hashes and the order they came in:
      // a set of the ids under their terms' hashes lists them as the term
      // walker's set lists the terms.
      const auto term_hash = [&ds](dataset::TermId id) { return ds.term_of(id).hash(); };
      std::unordered_set<dataset::TermId, decltype(term_hash)> ordered(0, term_hash);
      // One at a time: a range insert may size the table differently.
      for (dataset::TermId id : ids) ordered.insert(id);
      // The ids are rewritten in the new order as well, since ids[i] must name the same node as
      // out[i].
      ids.assign(ordered.begin(), ordered.end());
      for (dataset::TermId id : ids) out.push_back(ds.term_of(id));
      return;
    }
    // Empty ids tell the caller that no identifiers go with the values. Leaving the walked ids
    // here would pair them with values listed in another order.
    ids.clear();
  }
  for (const rdf::Term& node : checks::walk_path(ds, focus, path)) out.push_back(node);
}

// The steps after the recursion guard, in the order results appear.
void validate_entered(ReportContext& context, FocusState& state, const rdf::Term& shape,
                      const rdf::Term& focus, std::vector<ReportResult>& results,
                      const std::vector<rdf::Term>& inherited) {
  const CompiledShape& compiled = compiled_shape(context, shape);
  const ShapePath& path = shape_path(context, state, shape);
  // Must come before the path is used: for an unreadable sh:path, shape_path sets the error and
  // leaves path.path empty, which below would read as a node shape and check the focus itself.
  if (state.stopped()) return;

  std::vector<rdf::Term> values;
  // The values' identifiers where the walk kept them, else empty.
  std::vector<dataset::TermId> value_ids;
  if (path.path) {
    path_values(context, focus, path, values, value_ids);
  } else {
    // Without a path the focus is its own single value node, so the value checks below serve node
    // shapes and property shapes alike.
    values.push_back(focus);
  }

  const std::string& severity = compiled.severity;
  // A shape's own messages replace the inherited ones as a whole; the two lists are never merged.
  // The chosen list is also what nested property shapes inherit.
  const std::vector<rdf::Term>& messages = compiled.messages.empty() ? inherited : compiled.messages;
  const ResultFrame frame{focus, shape, path.node, severity, messages};

  if (path.path) {
    const auto& min_count = compiled.min_count;
    if (min_count && values.size() < *min_count) {
      push_result(frame, results, std::nullopt, sh_iri("MinCountConstraintComponent"));
    }
    const auto& max_count = compiled.max_count;
    if (max_count && values.size() > *max_count) {
      push_result(frame, results, std::nullopt, sh_iri("MaxCountConstraintComponent"));
    }
  }

  // One result per missing value, with that value as the parameter, so that the message can name
  // the right one when the shape requires several.
  for (const rdf::Term& expected : compiled.has_values) {
    if (std::find(values.begin(), values.end(), expected) == values.end()) {
      push_result(frame, results, std::nullopt, sh_iri("HasValueConstraintComponent"), expected);
    }
  }

  if (compiled.closed) {
    check_closed(context, shape_view(context, shape), shape, focus, values, results, messages);
  }
  if (compiled.property_pairs) {
    check_property_pairs(context, shape_view(context, shape), shape, focus, path.node, values, results,
                         messages);
  }

  // Only the literal "true" switches boolean parameters on: "1" does not.
  if (compiled.unique_lang) {
    // Tags are counted in lower case, so "en" and "EN" clash. There is one result per repeated
    // tag, not per value: en, EN, de, de, de gives two. Those results are identical, so the map's
    // unspecified order does not show.
    std::unordered_map<std::string, int> tags;
    for (const rdf::Term& value : values) {
      if (value.is_literal() && value.has_language()) ++tags[base::ascii_lower(value.language())];
    }
    for (const auto& [tag, count] : tags) {
      if (count > 1) {
        push_templated_result(context, results, shape, focus, path.node, std::nullopt,
                              sh_iri("UniqueLangConstraintComponent"), messages);
      }
    }
  }

  // Counts the values that conform to the qualified shape and, when disjointness is on, to none of
  // its siblings. If a and b conform out of a, b and c, but b also conforms to a sibling, the
  // count is 1, and a minimum of 2 gives a result. The same minimum and maximum apply to each
  // qualified shape of this shape.
  const bool disjoint = compiled.qualified_disjoint;
  for (const rdf::Term& object : compiled.qualified_shapes) {
    std::vector<rdf::Term> siblings;
    if (disjoint) siblings = qualified_sibling_shapes(context, shape, object);
    std::uint64_t count = 0;
    for (const rdf::Term& value : values) {
      if (!shape_conforms(context, state, object, value)) continue;
      bool in_sibling = false;
      for (const rdf::Term& sibling : siblings) {
        if (shape_conforms(context, state, sibling, value)) {
          in_sibling = true;
          break;
        }
      }
      if (!in_sibling) ++count;
    }
    // Once the run has stopped, shape_conforms answers true whatever the value, so the count must
    // not be compared before this test.
    if (state.stopped()) return;
    const auto& min = compiled.qualified_min;
    if (min && count < *min) {
      push_templated_result(context, results, shape, focus, path.node, std::nullopt,
                            sh_iri("QualifiedMinCountConstraintComponent"), messages);
    }
    const auto& max = compiled.qualified_max;
    if (max && count > *max) {
      push_templated_result(context, results, shape, focus, path.node, std::nullopt,
                            sh_iri("QualifiedMaxCountConstraintComponent"), messages);
    }
  }

  if (compiled.has_value_checks()) {
    for (std::size_t i = 0; i < values.size(); ++i) {
      const rdf::Term& value = values[i];
      check_compiled_values(context, state, compiled, frame, value,
                            value_ids.empty() ? std::nullopt : std::optional(value_ids[i]), results);
      if (state.stopped()) return;
    }
  }

  // Each value node becomes the focus of the property shape. This call comes back through
  // validate_focus, which sees that a driver is active and goes one level deeper.
  for (const rdf::Term& property : compiled.properties) {
    for (const rdf::Term& value : values) {
      validate_focus(context, state, property, value, results, messages);
      if (state.stopped()) return;
    }
  }

  check_sparql_constraints(context, state, shape, focus, path, results, messages);
  if (state.stopped()) return;
  if (state.hooks.sparql_constraints) {
    state.hooks.sparql_constraints(context, state, shape, focus, path, results, messages);
    if (state.stopped()) return;
  }

  // Each value node is evaluated and reported on its own, and an output
  // other than exactly {true} (an empty one too) is a result.
  for (const rdf::Term& expression : compiled.expressions) {
    for (const rdf::Term& value : values) {
      auto output = eval_node_expression(context, state, expression, value);
      if (state.stopped()) return;
      // A missing output is passed over without a result, unlike an empty one, which counts as a
      // violation.
      if (!output) continue;
      // The emptiness test is needed because all_of is true for an empty range.
      bool holds = !output->empty() && std::all_of(output->begin(), output->end(), is_true_boolean);
      if (holds) continue;
      push_result(frame, results, value, sh_iri("ExpressionConstraintComponent"));
      results.back().source_constraint = expression;
    }
  }

  check_custom_components(context, state, shape, focus, path, values, results, messages);
  if (state.stopped()) return;
  if (state.hooks.custom_components) {
    state.hooks.custom_components(context, state, shape, focus, path, values, results, messages);
  }
}

}  // namespace

std::string sh_iri(std::string_view local) {
  std::string iri(lower::kShaclNamespace);
  iri += local;
  return iri;
}

namespace {

// A stand-in for the results of a pair known not to conform, where only
// whether results appear matters.
void push_nonconforming(std::vector<ReportResult>& results, const rdf::Term& shape,
                        const rdf::Term& focus) {
  ReportResult placeholder;
  placeholder.focus = focus;
  placeholder.source_shape = shape;
  results.push_back(std::move(placeholder));
}

// Handles a pair met at the end of a segment. Inside a conformance test the answer is needed at
// once: it comes from the memo, or the pair is noted as suspended and the whole attempt unwinds.
// Elsewhere the check can wait, so it is queued with its total depth, which keeps max_depth
// counting across segments.
void past_segment(FocusState& state, const ShapeFocus& key, std::vector<ReportResult>& results,
                  const std::vector<rdf::Term>& inherited) {
  if (state.conforms_frames > 0) {
    if (auto hit = state.memo.find(key); hit != state.memo.end()) {
      if (!hit->second) push_nonconforming(results, key.first, key.second);
      return;
    }
    state.suspended = key;
    state.suspended_base = state.base_depth + state.depth;
    return;
  }
  // A pair is queued at most once per driven run, and the first one's inherited messages stand.
  // This also ends cycles longer than a segment: in_progress has forgotten the pair by the time
  // its job runs, so the cycle would otherwise be queued again and again until max_depth is hit.
  if (state.deferred_keys.insert(key).second) {
    state.deferred.push_back({key.first, key.second, inherited, state.base_depth + state.depth});
  }
}

void validate_nested(ReportContext& context, FocusState& state, const rdf::Term& shape,
                     const rdf::Term& focus, std::vector<ReportResult>& results,
                     const std::vector<rdf::Term>& inherited) {
  if (state.stopped()) return;
  // Only "true" deactivates; "1" leaves the shape active.
  if (compiled_shape(context, shape).deactivated) return;
  ShapeFocus key{shape, focus};
  // Maps each open pair to the level at which it was entered, counted from 1. Meeting an open pair
  // again is recursion: it adds no results, so it is assumed to conform, and lowest_assumption
  // records the outermost level that such an assumption rests on.
  auto [entry, inserted] = state.in_progress.emplace(key, state.depth + 1);
  if (!inserted) {
    state.lowest_assumption = std::min(state.lowest_assumption, entry->second);
    return;
  }
  // base_depth holds the levels spent before this segment, so the limit covers the whole nesting.
  // With a segment depth of 50, a pair met at depth 50 above a base of 50 is put off with a base
  // of 100.
  if (state.base_depth + state.depth >= state.max_depth) {
    state.error = "shape validation nested deeper than " + std::to_string(state.max_depth) +
                  " levels (max_validation_depth)";
  } else if (state.depth >= state.segment_depth ||
             (state.depth > 0 && base::stack_left() < state.stack_floor)) {
    // Sanitizer and debug frames are larger: the stack may end a segment
    // early; a segment always makes one level of progress.
    state.shortest_segment = std::min(state.shortest_segment, state.depth);
    past_segment(state, key, results, inherited);
  } else {
    ++state.depth;
    validate_entered(context, state, shape, focus, results, inherited);
    --state.depth;
  }
  // The branches above all reach this line, after an error or a suspension too. A pair left behind
  // would make the next attempt take it for recursion and assume that it conforms.
  state.in_progress.erase(key);
}

// Conformance is validation into a scratch list that stays empty. While conforms_frames is above
// zero, past_segment suspends instead of queueing; a queued check would leave the list empty and
// pass for conformance.
bool conforms_nested(ReportContext& context, FocusState& state, const rdf::Term& shape,
                     const rdf::Term& focus) {
  ShapeFocus key{shape, focus};
  if (auto hit = state.memo.find(key); hit != state.memo.end()) return hit->second;
  const std::size_t saved = state.lowest_assumption;
  // Reset so that just the assumptions made under this pair are seen; the caller's own are merged
  // back by the minimum below.
  state.lowest_assumption = SIZE_MAX;
  const std::size_t entered = state.depth + 1;
  std::vector<ReportResult> scratch;
  ++state.conforms_frames;
  validate_nested(context, state, shape, focus, scratch, {});
  --state.conforms_frames;
  const bool conforms = scratch.empty();
  // An answer that leaned on a pair still open further up may change once
  // that pair closes; every other answer holds for the rest of the run.
  if (state.lowest_assumption >= entered && !state.stopped()) {
    state.memo.emplace(std::move(key), conforms);
  }
  state.lowest_assumption = std::min(saved, state.lowest_assumption);
  return conforms;
}

// Answers a suspended pair on fresh stacks, and the pairs its own
// computation suspends on, deepest first.
void resolve_suspended(ReportContext& context, FocusState& state, const ShapeFocus& first,
                       std::size_t first_base) {
  const std::size_t outer_base = state.base_depth;
  // The top pair is the one being answered, and each pair below it waits for the one above. The
  // bases run parallel to the stack and hold the depth at which each pair was suspended.
  std::vector<ShapeFocus> stack{first};
  std::vector<std::size_t> bases{first_base};
  std::unordered_set<ShapeFocus, ShapeFocusHash> on_stack{first};
  while (!stack.empty() && !state.error) {
    const ShapeFocus pair = stack.back();
    if (!state.memo.contains(pair)) {
      state.base_depth = bases.back();
      state.lowest_assumption = SIZE_MAX;
      const bool conforms = conforms_nested(context, state, pair.first, pair.second);
      if (state.error) break;
      if (state.suspended) {
        ShapeFocus next = std::move(*state.suspended);
        state.suspended.reset();
        // The pair is already waiting for an answer that now depends on itself. in_progress cannot
        // notice this, since each attempt starts with no pair open, so the cycle ends in an error
        // here instead of looping.
        if (!on_stack.insert(next).second) {
          state.error = "shape validation recurses through a cycle longer than " +
                        std::to_string(state.shortest_segment) +
                        " levels (validation_segment_depth)";
          break;
        }
        stack.push_back(std::move(next));
        bases.push_back(state.suspended_base);
        // The current pair stays on the stack and is computed afresh once the new one has been
        // answered.
        continue;
      }
      // Nothing above it was open, so the answer holds; keeping it here
      // also guarantees the retry gets past this pair.
      state.memo.try_emplace(pair, conforms);
    }
    on_stack.erase(pair);
    stack.pop_back();
    bases.pop_back();
  }
  // The attempt that suspended is about to be repeated and must count its depth from its own base,
  // not from that of the last pair answered.
  state.base_depth = outer_base;
}

// Runs `attempt` until it completes without a suspension, answering each
// suspended pair first; the results and deferred checks of an unfinished
// attempt are dropped.
template <class Attempt>
void run_to_completion(ReportContext& context, FocusState& state,
                       std::vector<ReportResult>* results, Attempt attempt) {
  // Entries before these marks come from the caller or from earlier jobs and must survive a
  // repeated attempt.
  const std::size_t result_mark = results ? results->size() : 0;
  const std::size_t deferred_mark = state.deferred.size();
  while (true) {
    state.lowest_assumption = SIZE_MAX;
    attempt();
    if (!state.suspended || state.error) return;
    if (results) results->erase(results->begin() + std::ptrdiff_t(result_mark), results->end());
    while (state.deferred.size() > deferred_mark) {
      // The key has to go together with its entry; otherwise the repeated attempt could not queue
      // this check again and its results would be lost.
      state.deferred_keys.erase(ShapeFocus{state.deferred.back().shape, state.deferred.back().focus});
      state.deferred.pop_back();
    }
    ShapeFocus pair = std::move(*state.suspended);
    state.suspended.reset();
    // Leaves an answer for this pair in the memo, so each repetition gets past the point where the
    // last one stopped.
    resolve_suspended(context, state, pair, state.suspended_base);
    if (state.error) return;
  }
}

}  // namespace

void validate_focus(ReportContext& context, FocusState& state, const rdf::Term& shape,
                    const rdf::Term& focus, std::vector<ReportResult>& results,
                    const std::vector<rdf::Term>& inherited_messages) {
  if (state.stopped()) return;
  if (state.driving) {
    validate_nested(context, state, shape, focus, results, inherited_messages);
    return;
  }
  // From here until the flag is cleared, calls that come back through validate_focus or
  // shape_conforms run nested and leave suspensions and queued checks to this frame.
  state.driving = true;
  // A segment ends early when the stack left falls below half of what was free at this point, even
  // if segment_depth is not reached.
  state.stack_floor = base::stack_left() / 2;
  run_to_completion(context, state, &results, [&] {
    validate_nested(context, state, shape, focus, results, inherited_messages);
  });
  // Checks queued past the segment depth; running one may queue more.
  for (std::size_t i = 0; i < state.deferred.size() && !state.error; ++i) {
    // Copied, and the loop runs by index, because the job may append to the list and so move its
    // elements.
    const DeferredCheck job = state.deferred[i];
    state.base_depth = job.base_depth;
    run_to_completion(context, state, &results, [&] {
      validate_nested(context, state, job.shape, job.focus, results, job.inherited_messages);
    });
  }
  // The next driven run starts at depth zero with an empty queue. The memo and any error stay in
  // the state, so the caller can still read the error.
  state.base_depth = 0;
  state.deferred.clear();
  state.deferred_keys.clear();
  state.driving = false;
}

bool shape_conforms(ReportContext& context, FocusState& state, const rdf::Term& shape,
                    const rdf::Term& focus) {
  // This answer is a filler and says nothing about the pair: callers have to test stopped() before
  // they act on it.
  if (state.stopped()) return true;
  if (state.driving) return conforms_nested(context, state, shape, focus);
  state.driving = true;
  state.stack_floor = base::stack_left() / 2;
  bool conforms = true;
  // No result list is passed, since conforms_nested collects into its own scratch list and just
  // the last, completed attempt sets the answer.
  run_to_completion(context, state, nullptr,
                    [&] { conforms = conforms_nested(context, state, shape, focus); });
  state.driving = false;
  return conforms;
}

// Copies the frame's messages as they stand, while push_templated_result fills their placeholders
// first.
void push_result(const ResultFrame& frame, std::vector<ReportResult>& results,
                 std::optional<rdf::Term> value, std::string_view component,
                 std::optional<rdf::Term> parameter) {
  ReportResult result;
  result.focus = frame.focus;
  result.source_shape = frame.shape;
  result.result_path = frame.path_node;
  result.value = std::move(value);
  result.component = std::string(component);
  result.severity = frame.severity;
  result.messages = frame.messages;
  result.parameter = std::move(parameter);
  results.push_back(std::move(result));
}

// The inherited messages may be the parent's or the list already chosen for this shape:
// shape_messages prefers the shape's own, so both give the same outcome. Value and path are bound
// for the templates just when present.
void push_templated_result(ReportContext& context, std::vector<ReportResult>& results,
                           const rdf::Term& shape, const rdf::Term& focus,
                           const std::optional<rdf::Term>& path,
                           const std::optional<rdf::Term>& value, std::string_view component,
                           const std::vector<rdf::Term>& inherited_messages,
                           std::optional<rdf::Term> parameter) {
  ReportResult result;
  result.focus = focus;
  result.source_shape = shape;
  result.result_path = path;
  result.value = value;
  result.component = std::string(component);
  result.severity = shape_severity(context, shape);
  checks::BindingList bindings;
  if (value) bindings.emplace_back("value", *value);
  if (path) bindings.emplace_back("path", *path);
  fill_result_messages(result, shape_messages(context, shape, inherited_messages), focus, bindings);
  result.parameter = std::move(parameter);
  results.push_back(std::move(result));
}

void fill_result_messages(ReportResult& result, const std::vector<rdf::Term>& messages,
                          const rdf::Term& focus,
                          const std::vector<std::pair<std::string, rdf::Term>>& bindings) {
  // `messages` must not be the result's own list, which is emptied here before the templates are
  // read.
  result.messages.clear();
  result.messages.reserve(messages.size());
  checks::BlankMentions mentions;
  for (const rdf::Term& message : messages) {
    if (!message.is_literal()) {
      result.messages.push_back(message);
      continue;
    }
    mentions.clear();
    std::string filled = checks::fill_message_template(message.value(), focus, bindings, &mentions);
    for (const checks::BlankMention& mention : mentions) {
      // The size before the push below is the index the filled message is about to get, so the
      // mention has to be recorded first.
      result.mentions.push_back({static_cast<std::uint32_t>(result.messages.size()),
                                 static_cast<std::uint32_t>(mention.offset),
                                 static_cast<std::uint32_t>(mention.length), mention.node});
    }
    // Text without a change keeps the original term, and with it any language tag or datatype;
    // filled text becomes a new literal made from the string alone.
    result.messages.push_back(filled == message.value() ? message : rdf::Term::literal(filled));
  }
}

// A shape without sh:path is cached with both node and path empty, which marks it as a node shape.
// The compiled id_path belongs to the context's frozen dataset, so a cached entry is tied to that
// dataset.
const ShapePath& shape_path(ReportContext& context, FocusState& state, const rdf::Term& shape) {
  if (auto hit = context.path_cache.find(shape); hit != context.path_cache.end()) return hit->second;
  ShapePath entry;
  entry.node = lower::single_object(*context.shapes_doc, shape, lower::vocabulary().path);
  if (entry.node) {
    auto lowered = lower::lower_sh_path(*context.shapes_doc, *entry.node);
    if (lowered.ok()) {
      entry.path = std::move(lowered).value();
      entry.id_path = checks::IdPath::compile(context.frozen_dataset(), *entry.path);
    } else {
      // Validating the focus in place of the path's values would check the
      // wrong nodes: an unreadable path is an ill-formed shape.
      state.error = "shape " + lower::node_text(shape) + " has an invalid sh:path: " +
                    lowered.error().message;
    }
  }
  return context.path_cache.emplace(shape, std::move(entry)).first->second;
}

// The const context is still written to: the first request for a shape adds its view to the cache.
const parse::lower::NodeView& shape_view(const ReportContext& context, const rdf::Term& shape) {
  auto found = context.view_cache.find(shape);
  if (found == context.view_cache.end()) {
    found = context.view_cache.emplace(shape, lower::NodeView(*context.shapes_doc, shape)).first;
  }
  return found->second;
}

// validate_entered holds the returned reference while nested calls add further shapes, so the
// cache must keep references to its entries valid as it grows.
const CompiledShape& compiled_shape(const ReportContext& context, const rdf::Term& shape) {
  auto found = context.compiled_cache.find(shape);
  if (found == context.compiled_cache.end()) {
    found = context.compiled_cache
                .emplace(shape, compile_shape(*context.shapes_doc, shape_view(context, shape)))
                .first;
  }
  return found->second;
}

std::string shape_severity(const ReportContext& context, const rdf::Term& shape) {
  return compiled_shape(context, shape).severity;
}

std::vector<rdf::Term> shape_messages(const ReportContext& context, const rdf::Term& shape,
                                      const std::vector<rdf::Term>& inherited) {
  const std::vector<rdf::Term>& own = compiled_shape(context, shape).messages;
  return own.empty() ? inherited : own;
}

// Collects the other qualified shapes found on the property shapes of each parent that lists this
// one. If a parent lists S1 with Q1 and Q3, and S2 with Q2, the siblings of Q1 in S1 are Q3 and
// Q2. A shape without a parent has none.
std::vector<rdf::Term> qualified_sibling_shapes(const ReportContext& context,
                                                const rdf::Term& shape,
                                                const rdf::Term& qualified) {
  auto key = std::pair(shape, qualified);
  if (auto hit = context.sibling_cache.find(key); hit != context.sibling_cache.end()) return hit->second;
  const auto& vocab = lower::vocabulary();
  const auto& doc = *context.shapes_doc;
  std::vector<rdf::Term> out;
  // Starting with the qualified shape itself keeps it out of its own siblings, even where another
  // property shape uses it too. That exclusion is also why it is part of the cache key.
  std::unordered_set<rdf::Term, rdf::TermHash> seen{qualified};
  for (const rdf::Triple& parent : doc.graph.match(rdf::Term(), vocab.property, shape)) {
    for (const rdf::Term& property : lower::object_list(doc, parent.subject, vocab.property)) {
      if (property.is_literal()) continue;
      for (const rdf::Term& q : lower::object_list(doc, property, vocab.qualified_value_shape)) {
        if (!q.is_literal() && seen.insert(q).second) out.push_back(q);
      }
    }
  }
  context.sibling_cache.emplace(std::move(key), out);
  return out;
}

}  // namespace vezuzo::report
