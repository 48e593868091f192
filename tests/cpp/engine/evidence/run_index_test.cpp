/*
 * Checks how RunIndex turns shape names and focus texts into row numbers. The fixture names shapes
 * in a schema, builds the index from it and then adds four statements. Rows count foci across
 * statements in the order added, so a and b are rows 0 and 1, the second a is row 2 and the
 * literal row 3.
 */
#include "engine/evidence/run_index.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vezuzo::evidence {
namespace {

using Rows = std::vector<std::size_t>;

Rows rows_of(std::span<const std::size_t> rows) { return Rows(rows.begin(), rows.end()); }

// Keeps two answers apart: nullopt for a name the index does not know, and an empty list for a
// named shape without rows.
std::optional<Rows> shape_rows(const RunIndex& index, std::string_view name) {
  auto rows = index.shape_rows(name);
  if (!rows) return std::nullopt;
  return rows_of(*rows);
}

// Shapes 0 (two names), 1 (one name), 2 (blank: no name), 3 (named, in no
// statement); statements: 0 with foci a, b; 2 with a; 1 with none; 0 again with c.
class RunIndexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    schema_.add_name(0, "urn:x:Second");
    schema_.add_name(0, "urn:x:First");
    schema_.add_name(1, "urn:x:Other");
    schema_.add_name(3, "urn:x:Unused");
    index_ = RunIndex(schema_);
    statement(0, {"<urn:x:a>", "<urn:x:b>"});
    statement(2, {"<urn:x:a>"});
    statement(1, {});
    statement(0, {"\"lit\"@en"});
  }
  void statement(algebra::ShapeId shape, const std::vector<std::string>& foci) {
    // Must be read before the foci are added, since it marks where the statement's rows begin.
    // Without foci it equals the final row count and the range is empty.
    std::size_t first = index_.rows();
    for (const std::string& focus : foci) index_.add_row(focus);
    index_.add_statement(schema_, shape, first);
  }
  algebra::Schema schema_;
  RunIndex index_;
};

TEST_F(RunIndexTest, EveryNameOfAShapeFindsItsRows) {
  EXPECT_EQ(shape_rows(index_, "urn:x:First"), Rows({0, 1, 3}));
  EXPECT_EQ(shape_rows(index_, "urn:x:Second"), Rows({0, 1, 3}));
  EXPECT_EQ(shape_rows(index_, "<urn:x:Second>"), Rows({0, 1, 3}));
  // Covered shapes list each shape once, under its first (smallest) name.
  EXPECT_EQ(index_.covered_shapes(), (std::vector<std::string>{"urn:x:First", "urn:x:Other"}));
}

TEST_F(RunIndexTest, NamedShapesWithoutRowsAndUnknownNames) {
  EXPECT_EQ(shape_rows(index_, "urn:x:Other"), Rows());
  EXPECT_EQ(shape_rows(index_, "urn:x:Unused"), Rows());
  EXPECT_EQ(shape_rows(index_, "urn:x:Nothing"), std::nullopt);
  EXPECT_EQ(shape_rows(index_, "<urn:x:Nothing>"), std::nullopt);
  EXPECT_EQ(shape_rows(index_, ""), std::nullopt);
}

TEST_F(RunIndexTest, FocusKeysDropOnePairOfBrackets) {
  struct Case {
    std::string_view text;
    Rows rows;
  };
  // Only the outer brackets go: "<<urn:x:a>>" becomes "<urn:x:a>", which matches no key. A literal
  // is found by its whole text, quotes and language tag included.
  const Case cases[] = {
      {"urn:x:a", {0, 2}}, {"<urn:x:a>", {0, 2}}, {"<urn:x:b>", {1}}, {"\"lit\"@en", {3}},
      {"lit", {}},         {"<", {}},             {"<>", {}},         {"<<urn:x:a>>", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    EXPECT_EQ(rows_of(index_.focus_rows(c.text)), c.rows);
  }
  EXPECT_EQ(focus_key("<"), "<");
  EXPECT_EQ(focus_key("<>"), "");
  EXPECT_EQ(focus_key("_:b0"), "_:b0");
}

}  // namespace
}  // namespace vezuzo::evidence
