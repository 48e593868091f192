/*
 * Answers structural questions about graph patterns: whether a variable is bound in each solution,
 * whether a slice or a grouping occurs, and whether the top projection can carry one more
 * variable. The two recursive tests visit the node variant, with one branch for each group of node
 * types that behave alike. The functions concerned with the top projection instead follow a single
 * chain of solution modifiers with a loop that goes one node deeper per step. query_profile_label
 * stands apart from these and works on the query text alone.
 */
#include "engine/shacl_sparql/pattern_tests.h"

#include <algorithm>

namespace vezuzo::shacl_sparql {

using sparql::GraphPattern;

namespace {

bool binds(const sparql::TermPattern& position, std::string_view name) {
  return position.is_variable() && position.variable().name == name;
}

bool lists(const std::vector<sparql::Variable>& variables, std::string_view name) {
  return std::any_of(variables.begin(), variables.end(),
                     [&](const sparql::Variable& v) { return v.name == name; });
}

}  // namespace

// True is a guarantee, but false only means that no binding was proved. Subjects, objects, path
// ends and VALUES columns count; a variable that occurs only as a predicate, a graph name or a
// BIND target gives false.
bool pattern_always_binds(const GraphPattern& pattern, std::string_view name) {
  return std::visit(
      [&](const auto& n) -> bool {
        using T = std::decay_t<decltype(n)>;
        if constexpr (std::is_same_v<T, sparql::Bgp>) {
          return std::any_of(n.triples.begin(), n.triples.end(), [&](const auto& t) {
            return binds(t.subject, name) || binds(t.object, name);
          });
        } else if constexpr (std::is_same_v<T, sparql::PathPattern>) {
          return binds(n.subject, name) || binds(n.object, name);
        } else if constexpr (std::is_same_v<T, sparql::Join> || std::is_same_v<T, sparql::Lateral>) {
          // A joined solution carries the bindings of both sides, so one side is enough.
          return pattern_always_binds(*n.left, name) || pattern_always_binds(*n.right, name);
        } else if constexpr (std::is_same_v<T, sparql::Union>) {
          // A solution comes from one branch alone, so both must bind the variable: { ?this a :A }
          // UNION { ?x a :B } gives false for this.
          return pattern_always_binds(*n.left, name) && pattern_always_binds(*n.right, name);
        } else if constexpr (std::is_same_v<T, sparql::Minus> || std::is_same_v<T, sparql::LeftJoin>) {
          // The right side of a MINUS only removes solutions, and that of an OPTIONAL may find no
          // match, so neither can guarantee a binding.
          return pattern_always_binds(*n.left, name);
        } else if constexpr (std::is_same_v<T, sparql::Values>) {
          auto column = std::find_if(n.variables.begin(), n.variables.end(),
                                     [&](const sparql::Variable& v) { return v.name == name; });
          if (column == n.variables.end()) return false;
          std::size_t index = std::size_t(column - n.variables.begin());
          // An UNDEF cell or a row too short for the column makes this false. With no rows it is
          // true, which fits: there is then no solution that could lack the variable.
          return std::all_of(n.rows.begin(), n.rows.end(), [&](const auto& row) {
            return index < row.size() && row[index].has_value();
          });
        } else if constexpr (std::is_same_v<T, sparql::Project>) {
          return lists(n.variables, name) && pattern_always_binds(*n.inner, name);
        } else if constexpr (std::is_same_v<T, sparql::Group>) {
          // Only the grouping keys survive a group; an aggregate may be unbound.
          return lists(n.variables, name) && pattern_always_binds(*n.inner, name);
        } else {
          // Filter, Graph, Service, Extend, OrderBy, Distinct, Reduced, Slice.
          return pattern_always_binds(*n.inner, name);
        }
      },
      pattern.node);
}

// For SELECT ?x WHERE { ?this :p ?x } this gives true for this, whereas pattern_always_binds on
// the same pattern gives false because the projection does not list it. Only the first Project is
// skipped; a sub-select below it still has to project the variable.
bool query_pattern_always_binds(const GraphPattern& pattern, std::string_view name) {
  const GraphPattern* at = &pattern;
  while (true) {
    if (const auto* project = at->get_if<sparql::Project>()) return pattern_always_binds(*project->inner, name);
    if (const auto* order = at->get_if<sparql::OrderBy>()) {
      at = order->inner.get();
    } else if (const auto* distinct = at->get_if<sparql::Distinct>()) {
      at = distinct->inner.get();
    } else if (const auto* reduced = at->get_if<sparql::Reduced>()) {
      at = reduced->inner.get();
    } else if (const auto* slice = at->get_if<sparql::Slice>()) {
      at = slice->inner.get();
    } else {
      return pattern_always_binds(*at, name);
    }
  }
}

// Sub-selects are searched too, because a limit or a group there works on the rows of the whole
// run. When one run serves many focus nodes, LIMIT 1 would leave one row in total instead of one
// for each.
bool has_slice_or_group(const GraphPattern& pattern) {
  return std::visit(
      [&](const auto& n) -> bool {
        using T = std::decay_t<decltype(n)>;
        if constexpr (std::is_same_v<T, sparql::Bgp> || std::is_same_v<T, sparql::PathPattern> ||
                      std::is_same_v<T, sparql::Values>) {
          return false;
        } else if constexpr (std::is_same_v<T, sparql::Slice> || std::is_same_v<T, sparql::Group>) {
          return true;
        } else if constexpr (std::is_same_v<T, sparql::Join> || std::is_same_v<T, sparql::Lateral> ||
                             std::is_same_v<T, sparql::Union> || std::is_same_v<T, sparql::Minus> ||
                             std::is_same_v<T, sparql::LeftJoin>) {
          return has_slice_or_group(*n.left) || has_slice_or_group(*n.right);
        } else {
          return has_slice_or_group(*n.inner);
        }
      },
      pattern.node);
}

// Works on its own copy, so a caller that passed a copy still has its pattern unchanged when the
// answer is none. A Slice above the Project is one of the nodes that end the walk with none.
std::optional<GraphPattern> extend_projection(GraphPattern pattern, std::string_view name) {
  GraphPattern* at = &pattern;
  while (true) {
    if (auto* project = at->get_if<sparql::Project>()) {
      // The new variable goes last, which keeps the positions of the existing columns, and a
      // variable already listed is not added twice.
      if (!lists(project->variables, name)) project->variables.emplace_back(std::string(name));
      return pattern;
    }
    if (auto* order = at->get_if<sparql::OrderBy>()) {
      at = order->inner.get();
    } else if (auto* distinct = at->get_if<sparql::Distinct>()) {
      at = distinct->inner.get();
    } else if (auto* reduced = at->get_if<sparql::Reduced>()) {
      at = reduced->inner.get();
    } else {
      return std::nullopt;
    }
  }
}

// The caller gets no sign of whether a Project was found, so code that depends on the extra column
// must check for it.
void extend_projection_in_place(GraphPattern& pattern, std::string_view name) {
  GraphPattern* at = &pattern;
  while (true) {
    if (auto* project = at->get_if<sparql::Project>()) {
      if (!lists(project->variables, name)) project->variables.emplace_back(std::string(name));
      return;
    }
    if (auto* order = at->get_if<sparql::OrderBy>()) {
      at = order->inner.get();
    } else if (auto* distinct = at->get_if<sparql::Distinct>()) {
      at = distinct->inner.get();
    } else if (auto* reduced = at->get_if<sparql::Reduced>()) {
      at = reduced->inner.get();
    } else if (auto* slice = at->get_if<sparql::Slice>()) {
      at = slice->inner.get();
    } else {
      return;
    }
  }
}

// First finds the byte range of the label, then copies it with white space joined. The limit
// counts characters before the joining: 100 letters, 50 spaces and 100 more letters fill the 160
// with 10 letters of the second run, and the label has 100 + 1 + 10 = 111 characters.
std::string query_profile_label(std::string_view text) {
  auto is_space = [](unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  std::size_t i = 0;
  while (i < text.size() && is_space(static_cast<unsigned char>(text[i]))) ++i;
  // 160 characters: count UTF-8 lead bytes, never cut inside a sequence.
  std::size_t end = i, chars = 0;
  while (end < text.size() && chars < 160) {
    // Takes one byte and then its continuation bytes, those of the form 10xxxxxx. For the two
    // bytes C3 A9 end moves by two and chars by one.
    ++end;
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
    ++chars;
  }
  std::string label;
  bool pending_space = false;
  for (std::size_t k = i; k < end; ++k) {
    unsigned char c = static_cast<unsigned char>(text[k]);
    if (is_space(c)) {
      pending_space = true;
      continue;
    }
    // A space is written only once another character follows, so white space at the end of the
    // range leaves no trace.
    if (pending_space && !label.empty()) label.push_back(' ');
    pending_space = false;
    label.push_back(text[k]);
  }
  return label;
}

}  // namespace vezuzo::shacl_sparql
