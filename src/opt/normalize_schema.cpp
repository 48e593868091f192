/*
 * Feeds a schema's statements, rules and names through one Normalizer, so they all refer to shapes
 * in one shared arena. Statements are deduplicated by hashing their rewritten selector and shape.
 * Rewriting comes first because it fills the memo; names and shape_map are then read from that
 * memo, and the arena is taken once nothing is left to rewrite.
 */
#include "opt/normalize_schema.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <utility>

#include "opt/shape_normalizer.h"

namespace vezuzo::opt {

using algebra::Schema;
using algebra::Statement;

namespace {

struct StatementHash {
  std::size_t operator()(const Statement& s) const {
    return s.selector.hash() * 31u + std::hash<ShapeId>()(s.shape);
  }
};

}  // namespace

NormalizedSchema normalize_schema(const Schema& source, const Strata& strata) {
  Normalizer normalizer(source, strata);
  NormalizedSchema out;
  std::unordered_map<Statement, std::uint64_t, StatementHash> seen;
  out.statement_map.reserve(source.statements.size());
  for (const Statement& statement : source.statements) {
    Statement normal;
    normal.selector = normalizer.rewrite_selector(statement.selector);
    normal.shape = normalizer.rewrite(statement.shape);
    // The candidate index is the current list size: if the third statement equals the first,
    // try_emplace returns 0 and statement_map becomes 0, 1, 0.
    auto [it, fresh] = seen.try_emplace(normal, out.schema.statements.size());
    if (fresh) out.schema.statements.push_back(std::move(normal));
    out.statement_map.push_back(it->second);
  }
  out.schema.rules.reserve(source.rules.size());
  for (const algebra::Rule& rule : source.rules) {
    out.schema.rules.push_back(normalizer.rewrite_rule(rule));
  }
  for (const auto& [id, names] : source.names) {
    std::optional<ShapeId> target = normalizer.memo(id);
    if (!target) continue;
    std::vector<std::string>& list = out.schema.names[*target];
    list.insert(list.end(), names.begin(), names.end());
  }
  // Several source shapes can share one normalised id, so the joined lists may be unsorted and
  // hold repeats.
  for (auto& [id, list] : out.schema.names) {
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
  }
  out.shape_map.reserve(source.arena.size());
  for (std::size_t i = 0; i < source.arena.size(); ++i) {
    out.shape_map.push_back(normalizer.memo(static_cast<ShapeId>(i)));
  }
  out.schema.prefixes = source.prefixes;
  out.schema.arena = normalizer.take_arena();
  return out;
}

}  // namespace vezuzo::opt
