/*
 * Flattens a failure or satisfaction tree into the rows behind summary(). Both walks keep an
 * explicit stack instead of recursing, so a deep tree uses heap memory and not the call stack.
 * Children are pushed in reverse so that rows come out in tree order, parents before what lies
 * below them. Grouping nodes add no row and only pass their children on, while the other kinds
 * describe themselves in a short detail text. Rows are appended to the caller's vector, which is
 * not cleared first.
 */
#include "python/findings/summary_rows.h"

#include <string>
#include <type_traits>
#include <variant>

#include "algebra/constraint_kind.h"
#include "algebra/render/compact_notation.h"
#include "engine/evidence/json/evidence_json.h"
#include "python/frame/shown_term.h"
#include "rdf/write/ntriples_writer.h"

namespace vezuzo::python::findings {
namespace {

using classes::EvidenceKindField;
using classes::SatAtomRecord;
using classes::WitnessAtomRecord;
using evidence::Failure;
using evidence::Satisfaction;

// WitnessKind and SatKind member numbers.
enum class WitnessKind : std::uint8_t { Atom, Relational, Closed, CountLow, CountHigh, Not, Opaque };
// The numbers reach Python through a static_cast, so the order is part of the interface: Atom is
// 0, Match 1 and Coinductive 4. A member inserted in the middle would renumber those after it; the
// same holds for WitnessKind.
enum class SatKind : std::uint8_t { Atom, Match, Not, Blocked, Coinductive };

std::string term_text(const rdf::Term& term) { return frame::shown_term(term); }

algebra::ConstraintKind kind_in(const algebra::Schema& schema, algebra::ShapeId shape) {
  // Ids outside the arena cannot come from a built tree; Unknown keeps the row.
  if (shape >= schema.arena.size()) return algebra::ConstraintKind::Unknown;
  return algebra::constraint_kind_of(schema.arena, shape);
}

// Pending work: a node, or (node null) a finished row.
struct SatItem {
  // Points into the caller's tree, which must stay unchanged for the whole walk.
  const Satisfaction* node = nullptr;
  // Meaningful only when node is null; for a pending node it stays default and is ignored.
  SatAtomRecord row;
};

}  // namespace

// The schema serves only to look up constraint kinds, while paths are rendered with the separate
// prefixes argument.
void witness_summary_rows(const algebra::Schema& schema, const algebra::Prefixes& prefixes, const Failure& tree,
                          std::vector<WitnessAtomRecord>& rows) {
  std::vector<const Failure*> stack{&tree};
  auto push_all = [&](const auto& children) {
    // With children A, B, C the stack receives C, B, A, so A is popped first and its whole subtree
    // is finished before B.
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(&*it);
  };
  while (!stack.empty()) {
    // The reference is to the tree node and not to the stack slot, so it survives the pop and any
    // later growth of the stack.
    const Failure& node = *stack.back();
    stack.pop_back();
    // The columns common to all kinds are filled before the visit. A node without a row of its own
    // simply drops this one.
    WitnessAtomRecord row;
    row.value = term_text(node.node());
    row.constraint_id = node.shape();
    row.constraint_kind = classes::constraint_kind_field(kind_in(schema, node.shape()));
    row.evidence_kind = classes::evidence_kind_of(node);
    // Moves the shared row out, so it may run at most once per node, and a branch that has a path
    // must set row.path before calling it.
    auto add = [&](WitnessKind kind, std::string detail) {
      row.kind = classes::WitnessKindField{static_cast<std::uint8_t>(kind)};
      row.detail = std::move(detail);
      rows.push_back(std::move(row));
    };
    std::visit(
        [&](const auto& a) {
          using T = std::decay_t<decltype(a)>;
          if constexpr (std::is_same_v<T, Failure::Atom>) {
            row.path = algebra::render_path(a.reached_by, prefixes);
            // The wording depends on whether the atom records a producing edge: with one, the
            // failed value was reached over an edge; without one, the test was on the focus
            // itself.
            add(WitnessKind::Atom, a.produced_by ? "value-type test failed (edge is cuttable)"
                                                 : "value-type test failed on the focus");
          } else if constexpr (std::is_same_v<T, Failure::Relational>) {
            add(WitnessKind::Relational, std::string(evidence::json::enum_name(a.kind)) + ": " +
                                             std::to_string(a.offending.size()) + " offending pair(s)");
          } else if constexpr (std::is_same_v<T, Failure::Closed>) {
            add(WitnessKind::Closed, std::to_string(a.offenders.size()) + " disallowed triple(s)");
          } else if constexpr (std::is_same_v<T, Failure::Not>) {
            // Reports the negation as a single row; the walk does not go into the shape that held.
            add(WitnessKind::Not, "a shape holds that must be falsified");
          } else if constexpr (std::is_same_v<T, Failure::All>) {
            push_all(a.failed);
          } else if constexpr (std::is_same_v<T, Failure::Any>) {
            // Each failed alternative is walked, so one disjunction can lead to several rows, with
            // none for the disjunction itself.
            push_all(a.branches);
          } else if constexpr (std::is_same_v<T, Failure::CountLow>) {
            row.path = algebra::render_path(a.path, prefixes);
            // With one qualifying value where two are required, the detail reads "have 1, need 2".
            add(WitnessKind::CountLow, "have " + std::to_string(a.have) + ", need " + std::to_string(a.min));
          } else if constexpr (std::is_same_v<T, Failure::CountHigh>) {
            row.path = algebra::render_path(a.path, prefixes);
            add(WitnessKind::CountHigh,
                std::to_string(a.matched.size()) + " match(es), max " + std::to_string(a.max));
            // The count's own row is already in place, so the rows of the nested per-value
            // failures follow it. Three matches against a maximum of one give "3 match(es), max 1"
            // first.
            for (auto it = a.per_value.rbegin(); it != a.per_value.rend(); ++it) stack.push_back(&it->second);
          } else {
            // Makes a newly added Failure alternative a compile error here, instead of letting it
            // be reported as Opaque.
            static_assert(std::is_same_v<T, Failure::Opaque>);
            add(WitnessKind::Opaque, "opaque SPARQL \xe2\x80\x94 no algebraic witness");
          }
        },
        node.value);
  }
}

// Differs from the failure walk in that its stack can also hold finished rows, which ForAllHeld
// needs to keep each value next to its own subtree.
void satisfaction_summary_rows(const Satisfaction& tree, const algebra::Prefixes& prefixes,
                               std::vector<SatAtomRecord>& rows) {
  std::vector<SatItem> stack;
  stack.push_back(SatItem{&tree, {}});
  auto make_row = [](SatKind kind, std::uint8_t evidence_kind, std::optional<std::string> path,
                     std::optional<std::string> value, std::string detail) {
    SatAtomRecord row;
    row.kind = classes::SatKindField{static_cast<std::uint8_t>(kind)};
    row.evidence_kind = EvidenceKindField{evidence_kind};
    row.path = std::move(path);
    row.value = std::move(value);
    row.detail = std::move(detail);
    return row;
  };
  while (!stack.empty()) {
    // Moved out before the pop, because the pop destroys the slot and later pushes may reallocate
    // the stack.
    SatItem item = std::move(stack.back());
    stack.pop_back();
    if (!item.node) {
      rows.push_back(std::move(item.row));
      continue;
    }
    const Satisfaction& node = *item.node;
    // Taken from the node being visited, so a row queued for later still carries the kind of the
    // node that made it.
    const std::uint8_t evidence_kind = classes::evidence_kind_of(node).number;
    std::visit(
        [&](const auto& a) {
          using T = std::decay_t<decltype(a)>;
          if constexpr (std::is_same_v<T, Satisfaction::Atom>) {
            rows.push_back(make_row(SatKind::Atom, evidence_kind, algebra::render_path(a.reached_by, prefixes),
                                    term_text(a.node), "value-type test holds"));
          } else if constexpr (std::is_same_v<T, Satisfaction::AllHeld>) {
            for (auto it = a.children.rbegin(); it != a.children.rend(); ++it) stack.push_back(SatItem{&*it, {}});
          } else if constexpr (std::is_same_v<T, Satisfaction::AnyHeld>) {
            for (auto it = a.satisfied.rbegin(); it != a.satisfied.rend(); ++it) stack.push_back(SatItem{&*it, {}});
          } else if constexpr (std::is_same_v<T, Satisfaction::CountHeld>) {
            // An absent bound leaves its side blank: a minimum of 1 alone gives "[1..]", a maximum
            // of 3 alone "[..3]", and neither "[..]".
            std::string range = "[" + (a.min ? std::to_string(*a.min) : std::string()) + ".." +
                                (a.max ? std::to_string(*a.max) : std::string()) + "]";
            std::string path = algebra::render_path(a.path, prefixes);
            // These rows can be written at once because nothing beneath a match is walked. A count
            // with no matches adds no row.
            for (const auto& match : a.matches) {
              rows.push_back(make_row(SatKind::Match, evidence_kind, path, term_text(match.value),
                                      "matched value (count " + range + ")"));
            }
          } else if constexpr (std::is_same_v<T, Satisfaction::ForAllHeld>) {
            std::string path = algebra::render_path(a.path, prefixes);
            // For values v1 and v2 the pushes are node 2, row 2, node 1, row 1, so the output is
            // row 1, the rows under v1, row 2, the rows under v2. Writing the rows directly would
            // put them all ahead of the nested ones.
            for (auto it = a.values.rbegin(); it != a.values.rend(); ++it) {
              stack.push_back(SatItem{&it->satisfaction, {}});
              stack.push_back(SatItem{nullptr, make_row(SatKind::Match, evidence_kind, path, term_text(it->value),
                                                        "checked value satisfies universal qualifier")});
            }
          } else if constexpr (std::is_same_v<T, Satisfaction::NotHeld>) {
            // The path is left empty here and in the two branches below, which report on a node
            // and not on a counted path.
            rows.push_back(make_row(SatKind::Not, evidence_kind, std::nullopt, term_text(a.node),
                                    "negation holds (the inner shape fails)"));
          } else if constexpr (std::is_same_v<T, Satisfaction::Blocked>) {
            rows.push_back(make_row(SatKind::Blocked, evidence_kind, std::nullopt, term_text(a.node),
                                    "holds, no enumerable values (" +
                                        std::string(evidence::json::enum_name(a.reason)) + ")"));
          } else if constexpr (std::is_same_v<T, Satisfaction::Coinductive>) {
            rows.push_back(make_row(SatKind::Coinductive, evidence_kind, std::nullopt, term_text(a.node),
                                    "assumed (gfp back-edge)"));
          } else {
            // Irrefutable is the one kind that adds neither a row nor children. The assertion
            // stops a new alternative from being dropped silently in the same way.
            static_assert(std::is_same_v<T, Satisfaction::Irrefutable>);
          }
        },
        node.value);
  }
}

}  // namespace vezuzo::python::findings
