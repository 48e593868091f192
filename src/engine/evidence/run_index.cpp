/*
 * Numbers evidence rows as they arrive and files them by focus and by shape name. A statement's
 * rows are added first, then add_statement is called with the row count from before them.
 */
#include "engine/evidence/run_index.h"

#include "absl/strings/string_view.h"

namespace vezuzo::evidence {
namespace {

// Lookups take the caller's text as it is, without making a string.
absl::string_view key_of(std::string_view text) { return absl::string_view(text.data(), text.size()); }

}  // namespace

// Turns <a> into a, and <> into empty text; a lone < stays as it is. The result views the caller's
// text.
std::string_view focus_key(std::string_view text) {
  if (text.size() >= 2 && text.front() == '<' && text.back() == '>') return text.substr(1, text.size() - 2);
  return text;
}

RunIndex::RunIndex(const algebra::Schema& source) {
  for (const auto& [shape, names] : source.names) {
    for (const std::string& name : names) schema_shape_names_.insert(name);
  }
}

void RunIndex::add_row(std::string_view focus_text) {
  // Filed before the increment, so numbering starts at 0.
  focus_index_[key_of(focus_key(focus_text))].push_back(rows_);
  ++rows_;
}

void RunIndex::add_statement(const algebra::Schema& source, algebra::ShapeId shape, std::size_t first_row) {
  std::vector<std::string> names = source.shape_names(shape);
  // The name is copied here, before the loop below moves the strings away.
  if (!names.empty() && covered_.insert(names.front()).second) covered_shapes_.push_back(names.front());
  for (std::string& name : names) {
    // A named statement without foci still gets its (empty) entry.
    std::vector<std::size_t>& rows = shape_index_[std::move(name)];
    // With first_row 3 and rows_ 5, this files 3 and 4.
    for (std::size_t row = first_row; row < rows_; ++row) rows.push_back(row);
  }
}

std::span<const std::size_t> RunIndex::focus_rows(std::string_view focus) const {
  auto found = focus_index_.find(key_of(focus_key(focus)));
  if (found == focus_index_.end()) return {};
  return found->second;
}

// None means an unknown name; an empty span means a known shape without rows.
std::optional<std::span<const std::size_t>> RunIndex::shape_rows(std::string_view shape_iri) const {
  absl::string_view name = key_of(focus_key(shape_iri));
  if (!schema_shape_names_.contains(name)) return std::nullopt;
  auto found = shape_index_.find(name);
  if (found == shape_index_.end()) return std::span<const std::size_t>();
  return std::span<const std::size_t>(found->second);
}

}  // namespace vezuzo::evidence
