#include "engine/checks/value_pattern.h"

#include "base/flat_hash_table.h"

#include <string>

namespace vezuzo::checks {
namespace {

// A failed compile is remembered too (as its error), so a bad pattern
// tested on every value does not retranslate each time.
using Entry = base::Result<std::shared_ptr<const sparql::Regex>>;

struct ThreadPatterns {
  // Patterns come from shapes graphs, so a few hundred is plenty; past the
  // bound the table starts afresh rather than growing with hostile input.
  static constexpr std::size_t kMaxEntries = 512;
  base::FlatHashMap<std::string, Entry> entries;
  std::string key;  // reused so a hit allocates nothing
};

ThreadPatterns& thread_patterns() {
  thread_local ThreadPatterns patterns;
  return patterns;
}

}  // namespace

base::Result<std::shared_ptr<const sparql::Regex>> compile_value_pattern(std::string_view pattern,
                                                                         std::string_view flags) {
  ThreadPatterns& table = thread_patterns();
  table.key.assign(flags);
  table.key.push_back('\0');
  table.key.append(pattern);
  auto it = table.entries.find(table.key);
  if (it != table.entries.end()) return it->second;
  Entry compiled = sparql::Regex::compile(pattern, flags);
  if (table.entries.size() >= ThreadPatterns::kMaxEntries) table.entries.clear();
  table.entries.emplace(table.key, compiled);
  return compiled;
}

bool value_pattern_matches(std::string_view pattern, std::string_view flags, std::string_view text) {
  auto compiled = compile_value_pattern(pattern, flags);
  return compiled.ok() && (*compiled)->search(text);
}

}  // namespace vezuzo::checks
