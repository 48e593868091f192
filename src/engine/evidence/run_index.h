#pragma once
// The lookup indexes of an evidence run, as plain data: row numbers by focus
// key and by shape name, the covered shape IRIs and every name the authored
// schema records. A statement's rows are filed under every name of its shape,
// so a shape's second name finds them as its first does. Row lists are
// ascending (statement order).

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/flat_hash_table.h"
#include "algebra/schema.h"

namespace vezuzo::evidence {

// An IRI's text without its one pair of angle brackets; other texts as given.
std::string_view focus_key(std::string_view text);

class RunIndex {
 public:
  RunIndex() = default;
  // Knows every name of every shape of the authored schema.
  explicit RunIndex(const algebra::Schema& source);

  // Files the next row under the focus with this N-Triples text.
  void add_row(std::string_view focus_text);
  // Files the rows from first_row on under every name of the shape; the first
  // (smallest) name is the shape's IRI in covered_shapes.
  void add_statement(const algebra::Schema& source, algebra::ShapeId shape, std::size_t first_row);

  std::size_t rows() const { return rows_; }
  const std::vector<std::string>& covered_shapes() const { return covered_shapes_; }
  // No rows for a focus that nothing selected.
  std::span<const std::size_t> focus_rows(std::string_view focus) const;
  // None when the schema names no such shape (brackets stripped first).
  std::optional<std::span<const std::size_t>> shape_rows(std::string_view shape_iri) const;

 private:
  using Rows = base::FlatHashMap<std::string, std::vector<std::size_t>>;
  Rows focus_index_;
  Rows shape_index_;
  std::vector<std::string> covered_shapes_;
  base::FlatHashSet<std::string> covered_;
  base::FlatHashSet<std::string> schema_shape_names_;
  std::size_t rows_ = 0;
};

}  // namespace vezuzo::evidence
