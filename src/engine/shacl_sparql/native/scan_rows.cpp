// TripleScan and PathScan nodes: one dataset scan (or closure) per input
// row, every position the row or the plan fixes passed as bound.

#include <utility>

#include "engine/shacl_sparql/native/exec_context.h"

namespace vezuzo::shacl_sparql {

namespace {

namespace sn = opt::sparql_native;

// A resolved scan position: a bound id, or the unbound slot to fill.
struct Position {
  // resolve sets exactly one of the two fields, so an empty id means that slot can be read.
  std::optional<TermId> id;
  std::optional<Slot> slot;
};

// Constants interned once per node evaluation.
base::Result<std::optional<TermId>> intern_constant(NativeExecContext& context,
                                                    const sn::PlanTerm& term) {
  // No id here means a slot, not an unbound constant; resolve asks is_slot before it looks at this
  // value.
  if (term.is_slot()) return std::optional<TermId>();
  VZ_ASSIGN_OR_RETURN(TermId id, context.dataset.dictionary().intern_term(term.term()));
  return std::optional<TermId>(id);
}

Position resolve(const sn::PlanTerm& term, const std::optional<TermId>& constant,
                 const NativeRow& row) {
  if (!term.is_slot()) return Position{constant, std::nullopt};
  // Decided per row, because after an earlier BIND or UNION a slot can be bound in one row and
  // free in the next.
  if (std::optional<TermId> id = slot_value(row.slot_values, term.slot()))
    return Position{id, std::nullopt};
  return Position{std::nullopt, term.slot()};
}

// Binds an unbound position; false when the slot already holds another term
// (the same slot twice in one pattern).
bool bind_position(SlotValues& values, const Position& position, TermId id) {
  // A position with an id was already part of the scan pattern, so there is nothing left to bind.
  if (!position.slot) return true;
  // For ?x p ?x the subject binds the slot first. A triple with subject 7 and object 9 then finds
  // 7 held and is rejected, while 7 and 7 passes.
  if (std::optional<TermId> held = slot_value(values, *position.slot)) return *held == id;
  bind_slot(values, *position.slot, id);
  return true;
}

base::Result<std::optional<TermId>> intern_graph(NativeExecContext& context,
                                                 const std::optional<rdf::Term>& graph) {
  if (!graph) return std::optional<TermId>();
  VZ_ASSIGN_OR_RETURN(TermId id, context.dataset.dictionary().intern_term(*graph));
  return std::optional<TermId>(id);
}

}  // namespace

base::Result<Rows> scan_rows(NativeExecContext& context, const sn::TripleScan& scan,
                             const Rows& input) {
  // Graph and constants are interned before the loop, so a failure of the dictionary shows up
  // before any row is made.
  VZ_ASSIGN_OR_RETURN(std::optional<TermId> graph, intern_graph(context, scan.graph));
  VZ_ASSIGN_OR_RETURN(std::optional<TermId> s_const, intern_constant(context, scan.subject));
  VZ_ASSIGN_OR_RETURN(std::optional<TermId> p_const, intern_constant(context, scan.predicate));
  VZ_ASSIGN_OR_RETURN(std::optional<TermId> o_const, intern_constant(context, scan.object));
  const std::size_t limit = context.options.row_limit;
  Rows out;
  for (const NativeRow& row : input) {
    const Position s = resolve(scan.subject, s_const, row);
    const Position p = resolve(scan.predicate, p_const, row);
    const Position o = resolve(scan.object, o_const, row);
    dataset::TripleCursor cursor =
        context.dataset.scan_pattern(dataset::IdPattern{s.id, p.id, o.id}, graph);
    dataset::IdTriple t;
    // A triple can bind three further slots at most.
    const std::size_t width = row.slot_values.size() + 3;
    while (cursor.next(t)) {
      // Room for the new slots up front: one allocation per row made.
      SlotValues values;
      values.reserve(width);
      values.assign(row.slot_values.begin(), row.slot_values.end());
      // A rejected triple may leave values partly extended. That does no harm, because values is a
      // fresh copy for each triple and is dropped here.
      if (!bind_position(values, s, t.subject) || !bind_position(values, p, t.predicate) ||
          !bind_position(values, o, t.object))
        continue;
      // Tested before adding, so exactly limit rows are allowed, and only after the match, so
      // rejected triples do not count.
      if (out.size() >= limit) return too_many_rows(context);
      out.push_back(NativeRow{std::move(values), row.focus_index});
    }
  }
  return out;
}

base::Result<Rows> path_scan_rows(NativeExecContext& context, const sn::PathScan& scan,
                                  const CompiledPathPair& paths, const Rows& input) {
  VZ_ASSIGN_OR_RETURN(std::optional<TermId> graph, intern_graph(context, scan.graph));
  VZ_ASSIGN_OR_RETURN(std::optional<TermId> s_const, intern_constant(context, scan.subject));
  VZ_ASSIGN_OR_RETURN(std::optional<TermId> o_const, intern_constant(context, scan.object));
  const std::size_t limit = context.options.row_limit;
  Rows out;
  // Makes one output row from an input row and up to two new bindings, under the same limit as
  // scan_rows. It binds with bind_slot, which overwrites, so both pairs must name different slots.
  auto emit = [&](const NativeRow& row, std::optional<std::pair<Slot, TermId>> a,
                  std::optional<std::pair<Slot, TermId>> b) -> base::Status {
    if (out.size() >= limit) return too_many_rows(context);
    NativeRow made;
    made.focus_index = row.focus_index;
    made.slot_values.reserve(row.slot_values.size() + 2);
    made.slot_values.assign(row.slot_values.begin(), row.slot_values.end());
    if (a) bind_slot(made.slot_values, a->first, a->second);
    if (b) bind_slot(made.slot_values, b->first, b->second);
    out.push_back(std::move(made));
    return base::Status();
  };
  for (const NativeRow& row : input) {
    const Position s = resolve(scan.subject, s_const, row);
    const Position o = resolve(scan.object, o_const, row);
    // With both ends known the path is only a test: the row passes once or not at all, however
    // many routes connect the two terms.
    if (s.id && o.id) {
      dataset::ClosureSet reached =
          path_closure(*s.id, paths.forward, scan.closure, context.dataset, graph);
      if (reached->contains(*o.id)) VZ_TRY(emit(row, std::nullopt, std::nullopt));
    } else if (s.id) {
      dataset::ClosureSet reached =
          path_closure(*s.id, paths.forward, scan.closure, context.dataset, graph);
      // o has no id in this branch, so its slot is set and can be read directly.
      for (TermId t : *reached) VZ_TRY(emit(row, std::pair{*o.slot, t}, std::nullopt));
    } else if (o.id) {
      // Only the object is known, so the compiled backward path walks from it and yields the
      // possible subjects.
      dataset::ClosureSet reached =
          path_closure(*o.id, paths.backward, scan.closure, context.dataset, graph);
      for (TermId t : *reached) VZ_TRY(emit(row, std::pair{*s.slot, t}, std::nullopt));
    } else {
      // Both ends free: every node of the graph as a start. The closures
      // walked count against the limit too, so a large graph ends in the
      // row-limit error rather than an unbounded walk.
      dataset::TermIdSet nodes;
      // The empty pattern matches every triple of the scanned graph. Only subjects and objects are
      // collected, so a term used solely as a predicate is no start.
      dataset::TripleCursor cursor = context.dataset.scan_pattern(dataset::IdPattern{}, graph);
      dataset::IdTriple t;
      while (cursor.next(t)) {
        nodes.insert(t.subject);
        nodes.insert(t.object);
      }
      // Starts again for each input row, while the size of out is limited over all rows together.
      std::size_t walked = 0;
      // For ?x path ?x only terms that reach themselves count. Emitting n and m into one slot
      // would let m overwrite n and lose that condition.
      const bool same = *s.slot == *o.slot;
      for (TermId n : nodes) {
        dataset::ClosureSet reached =
            path_closure(n, paths.forward, scan.closure, context.dataset, graph);
        // Counts the whole closure even if few rows come of it: with a limit of 10, closures of 6
        // and 5 terms stop at the second start, also when the shared-slot test would keep none.
        walked += reached->size();
        if (walked > limit) return too_many_rows(context);
        if (same) {
          if (reached->contains(n)) VZ_TRY(emit(row, std::pair{*s.slot, n}, std::nullopt));
        } else {
          for (TermId m : *reached)
            VZ_TRY(emit(row, std::pair{*s.slot, n}, std::pair{*o.slot, m}));
        }
      }
    }
  }
  return out;
}

}  // namespace vezuzo::shacl_sparql
