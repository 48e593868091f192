/*
 * Explains why a relational shape fails at a node. relational_witness reads the kind, path and
 * optional property from the shape, walks them into value lists with supports, and then applies
 * the rule of that kind to collect offending pairs. Walks and pairs draw on the same TreeBudget,
 * so either can end the work with its error. The shape's failure is taken as given: when nothing
 * offends, the list is simply empty.
 */
#include "engine/evidence/explain/relational.h"

#include <algorithm>
#include <string>
#include <unordered_map>

#include "engine/checks/literal_values.h"
#include "engine/evidence/explain/path_supports.h"

namespace vezuzo::evidence {

namespace {

using evidence::RelKind;
using evidence::TermSupport;
using Pairs = std::vector<std::pair<rdf::Term, rdf::Term>>;

// A linear scan, so the Eq and Disj checks compare up to the product of the two list lengths; only
// the pairs found are charged.
bool holds_value(const std::vector<TermSupport>& list, const rdf::Term& value) {
  return std::any_of(list.begin(), list.end(),
                     [&](const TermSupport& entry) { return entry.first == value; });
}

base::Status add_pair(Pairs& out, const rdf::Term& a, const rdf::Term& b, TreeBudget& budget) {
  VZ_TRY(budget.take(1));
  out.emplace_back(a, b);
  return {};
}

// A pair offends on every comparison result other than Less, or Equal when or_equal is set. Values
// 1 and 5 against 3 list only (5, 3); 3 against 3 is listed for Lt but not for Le.
base::Status ordering_pairs(const std::vector<TermSupport>& lhs,
                            const std::vector<TermSupport>& rhs, bool or_equal, Pairs& out,
                            TreeBudget& budget) {
  for (const auto& [x, xs] : lhs) {
    for (const auto& [y, ys] : rhs) {
      auto order = checks::compare_literal_values(x, y);
      bool in_order = order == xsd::ValueOrdering::Less ||
                      (or_equal && order == xsd::ValueOrdering::Equal);
      if (!in_order) VZ_TRY(add_pair(out, x, y, budget));
    }
  }
  return {};
}

}  // namespace

// Folds as same_language_tag does, so two tags share a key exactly when that function calls them
// equal: "en-US" and "EN-us" both become "en-us".
static std::string folded_tag(std::string_view tag) {
  std::string out(tag);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool same_language_tag(std::string_view a, std::string_view b) {
  // Also keeps the index into b within bounds in the loop.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

base::Result<evidence::Failure> relational_witness(const dataset::GraphAccess& graph,
                                                   const rdf::Term& node, algebra::ShapeId id,
                                                   const algebra::Shape& shape, TreeBudget& budget,
                                                   const EvidenceLimits& limits) {
  evidence::failure::Relational out;
  out.shape = id;
  out.node = node;
  // Both pointers refer into the shape itself. property stays null for UniqueLang, which has no
  // second value list.
  const algebra::Path* path = nullptr;
  const rdf::Term* property = nullptr;
  std::visit(
      [&](const auto& s) {
        using T = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<T, algebra::shape::UniqueLang>) {
          out.kind = RelKind::UniqueLang;
          path = &s.path;
        } else if constexpr (std::is_same_v<T, algebra::shape::Eq> ||
                             std::is_same_v<T, algebra::shape::Disj> ||
                             std::is_same_v<T, algebra::shape::Lt> ||
                             std::is_same_v<T, algebra::shape::Le>) {
          out.kind = std::is_same_v<T, algebra::shape::Eq>     ? RelKind::Eq
                     : std::is_same_v<T, algebra::shape::Disj> ? RelKind::Disj
                     : std::is_same_v<T, algebra::shape::Lt>   ? RelKind::Lt
                                                               : RelKind::Le;
          path = &s.path;
          property = &s.iri;
        }
      },
      shape.node);
  // Kinds the visitor does not handle leave path null and are stopped here, before it is
  // dereferenced.
  VZ_CHECK(path != nullptr, "relational witness asked about a non-relational shape");

  VZ_ASSIGN_OR_RETURN(out.lhs, path_with_supports(graph, node, *path, budget, limits));
  if (property != nullptr) {
    VZ_ASSIGN_OR_RETURN(out.rhs,
                        path_with_supports(graph, node, algebra::Path::pred(*property), budget, limits));
  }
  switch (out.kind) {
    case RelKind::Eq:
      for (const auto& [x, s] : out.lhs) {
        // A value missing on one side is recorded as a pair with itself: {a, b} against {b, c}
        // gives (a, a) and then (c, c).
        if (!holds_value(out.rhs, x)) VZ_TRY(add_pair(out.offending, x, x, budget));
      }
      for (const auto& [y, s] : out.rhs) {
        if (!holds_value(out.lhs, y)) VZ_TRY(add_pair(out.offending, y, y, budget));
      }
      break;
    case RelKind::Disj:
      for (const auto& [x, s] : out.lhs) {
        // One direction is enough, since a shared value is in both lists: {a, b} against {b, c}
        // gives (b, b).
        if (holds_value(out.rhs, x)) VZ_TRY(add_pair(out.offending, x, x, budget));
      }
      break;
    case RelKind::Lt:
    case RelKind::Le:
      VZ_TRY(ordering_pairs(out.lhs, out.rhs, out.kind == RelKind::Le, out.offending, budget));
      break;
    case RelKind::UniqueLang: {
      // Positions grouped by tag (ASCII case folded), so the cost follows the
      // pairs listed, not the square of the values.
      std::unordered_map<std::string, std::vector<std::size_t>> by_tag;
      // The pointers stay valid while by_tag grows, because a rehash of std::unordered_map does
      // not move its elements.
      std::vector<const std::vector<std::size_t>*> group_of(out.lhs.size(), nullptr);
      for (std::size_t i = 0; i < out.lhs.size(); ++i) {
        const rdf::Term& a = out.lhs[i].first;
        if (!a.is_literal() || !a.has_language()) continue;
        auto& group = by_tag[folded_tag(a.language())];
        group.push_back(i);
        group_of[i] = &group;
      }
      // Goes by position, not through the map, so the order of pairs does not depend on hashing.
      for (std::size_t i = 0; i < out.lhs.size(); ++i) {
        if (group_of[i] == nullptr) continue;
        for (std::size_t j : *group_of[i]) {
          // Lists each pair once, earlier value first: three values with one tag give (0, 1), (0,
          // 2) and (1, 2).
          if (j > i) VZ_TRY(add_pair(out.offending, out.lhs[i].first, out.lhs[j].first, budget));
        }
      }
      break;
    }
  }
  return evidence::Failure(std::move(out));
}

}  // namespace vezuzo::evidence
