// The prepared evidence validator: entry names select authored statements
// (merged ones included), the catalog covers both arenas, single-shape
// checks refuse ids outside their arena.

#include <gtest/gtest.h>

#include "session_fixtures.h"

namespace vezuzo::session {

using algebra::ShapeId;
namespace {

using testing::iri;
using testing::open_session;
using testing::prepare;

// ex:A and ex:B normalise to one statement; ex:C has a statement of its own.
constexpr std::string_view kMerged =
    "ex:A a sh:NodeShape ; sh:targetNode ex:a ; sh:property [ sh:path ex:q ; sh:minCount 1 ] .\n"
    "ex:B a sh:NodeShape ; sh:targetNode ex:a ; sh:property [ sh:path ex:q ; sh:minCount 1 ] .\n"
    "ex:C a sh:NodeShape ; sh:targetNode ex:a ; sh:property [ sh:path ex:r ; sh:maxCount 0 ] .\n";

TEST(PreparedValidator, EntryNamesSelectAuthoredStatements) {
  auto prep = prepare(kMerged);
  auto s = open_session(prep, "ex:a ex:r ex:o .\n");
  PreparedEvidenceValidator& v = s->prepared_validator();
  // Three authored statements become two normalised ones, since A and B differ in name only.
  ASSERT_EQ(v.source().statements.size(), 3u);
  ASSERT_EQ(v.normalized().statements.size(), 2u);
  ASSERT_EQ(v.statement_groups().size(), 2u);
  // Which normalised statement holds A and B, which C.
  const std::uint64_t ab = v.statement_groups()[0].size() == 2 ? 0 : 1;
  // Holds only because exactly two groups were asserted above: the index that is not the merged
  // one must be C's.
  const std::uint64_t c = 1 - ab;

  struct Case {
    std::vector<std::string> names;
    std::vector<std::uint8_t> mask;        // indexed [ab, c]
    std::vector<std::uint64_t> authored;  // of the merged statement
  };
  // A name is matched after trimming the space around it, including a no-break space, and removing
  // one pair of angle brackets; a doubled pair matches nothing. Either A or B sets the mask of the
  // merged statement, but the authored list keeps just the one named.
  const Case cases[] = {
      {{}, {1, 1}, {0, 1}},
      {{"http://example.org/A"}, {1, 0}, {0}},
      {{"\u00a0<http://example.org/B> "}, {1, 0}, {1}},
      {{"http://example.org/C", "http://example.org/A"}, {1, 1}, {0}},
      {{"<<http://example.org/A>>"}, {0, 0}, {}},
      {{"http://example.org/none"}, {0, 0}, {}},
  };
  for (const Case& k : cases) {
    std::vector<std::uint8_t> mask = v.filter_statements_by_name(k.names);
    ASSERT_EQ(mask.size(), 2u);
    // The mask is put in the order [ab, c] first, so the table does not depend on which statement
    // normalisation places first.
    EXPECT_EQ((std::vector<std::uint8_t>{mask[ab], mask[c]}), k.mask)
        << (k.names.empty() ? "" : k.names[0]);
    EXPECT_EQ(v.matching_authored(ab, k.names), k.authored);
  }
  // Ids out of range select nothing, even with no names, which otherwise selects every statement.
  EXPECT_TRUE(v.matching_authored(7, {}).empty());
  EXPECT_FALSE(v.statement_matches_entry_names(99, {"http://example.org/A"}));

  // The algebra path follows the authored names, never the merged ones.
  ValidationOptions options;
  // ex:a breaks both statements, having no ex:q and one ex:r where none is allowed. A single
  // violation therefore shows that the name did the selecting.
  options.entry_shape_names = {"http://example.org/B"};
  auto outcome = s->validate_algebra(options);
  ASSERT_EQ(outcome.violations.size(), 1u);
  EXPECT_EQ(outcome.violations[0].statement_id, ab);
  options.entry_shape_names = {"http://example.org/C"};
  outcome = s->validate_algebra(options);
  ASSERT_EQ(outcome.violations.size(), 1u);
  EXPECT_EQ(outcome.violations[0].statement_id, c);
}

TEST(PreparedValidator, CatalogAndSingleShapeChecks) {
  auto prep = prepare(kMerged);
  // Here ex:a has the ex:q value that the shape of A requires and ex:b does not.
  auto s = open_session(prep, "ex:a ex:q ex:o . ex:b ex:p ex:o .\n");
  PreparedEvidenceValidator& v = s->prepared_validator();
  evidence::ConstraintCatalog catalog = v.constraint_catalog();
  ASSERT_EQ(catalog.source.size(), v.source().arena.size());
  ASSERT_EQ(catalog.normalized.size(), v.normalized().arena.size());
  for (std::size_t i = 0; i < catalog.source.size(); ++i) {
    // An entry's id is its index in the arena, so ids can be used to look up the catalog directly.
    EXPECT_EQ(catalog.source[i].id, i);
    EXPECT_EQ(catalog.source[i].constraint, v.source().arena.at(static_cast<ShapeId>(i)));
    EXPECT_EQ(catalog.source[i].constraint_kind,
              algebra::constraint_kind_of(v.source().arena, static_cast<ShapeId>(i)));
  }
  for (std::size_t i = 0; i < catalog.normalized.size(); ++i)
    EXPECT_EQ(catalog.normalized[i].id, i);

  const ShapeId a_shape = v.source().statements[0].shape;
  EXPECT_EQ(v.node_conforms_to_shape(iri("a"), a_shape), std::optional<bool>(true));
  // ex:b is no target of this shape; the check tests the given node and ignores targets. Comparing
  // with an optional keeps a false verdict apart from the empty answer for an unknown id.
  EXPECT_EQ(v.node_conforms_to_shape(iri("b"), a_shape), std::optional<bool>(false));
  const auto past = static_cast<ShapeId>(v.source().arena.size());
  EXPECT_EQ(v.node_conforms_to_shape(iri("a"), past), std::nullopt);
  EXPECT_EQ(v.normalized_shape_of(past), std::nullopt);
  ASSERT_TRUE(v.normalized_shape_of(a_shape).has_value());

  // An empty shapes graph, embedded: empty arenas, nothing selected.
  Opened empty = EvaluationSession::open(prepare(""), SessionInput::embedded(), {});
  ASSERT_TRUE(empty.ok());
  PreparedEvidenceValidator& none = empty.session->prepared_validator();
  // Empty arenas give a catalog equal to a default one, and shape id 0 is then already out of
  // range.
  EXPECT_EQ(none.constraint_catalog(), evidence::ConstraintCatalog{});
  EXPECT_TRUE(none.filter_statements_by_name({}).empty());
  EXPECT_EQ(none.node_conforms_to_shape(iri("a"), 0), std::nullopt);
}

}  // namespace
}  // namespace vezuzo::session
