/*
 * Checks paths as values: how the simplifying builders reshape their input, what counts as equal,
 * how a path looks as debug text, and that very deep paths can be handled. Two families of
 * builders are set against each other: seq, alt, star and the like simplify, while those starting
 * with make_ keep the form they are given and so serve to spell out the expected results.
 * Simplification is limited to one level, and equality compares structure, so two paths with the
 * same meaning may still be unequal.
 */
#include "algebra/path.h"

#include <gtest/gtest.h>

#include <vector>

#include "algebra/render/compact_notation.h"
#include "fixtures.h"

namespace vezuzo::algebra {
namespace {

using testing::ex;
using testing::ex_prefixes;
using testing::pred;

// Gives the builders a vector they can take over. The items of an initializer list can only be
// copied, which is fine for these small paths but not for the deep test below.
std::vector<Path> paths(std::initializer_list<Path> items) { return std::vector<Path>(items); }

TEST(PathBuilders, SimplifyOneLevel) {
  Path a = pred("a"), b = pred("b"), c = pred("c");
  struct Row {
    const char* name;
    Path built;
    Path expected;
  };
  std::vector<Row> rows;
  rows.push_back({"seq of nothing", Path::seq({}), Path::id()});
  // Ids are dropped first and the count is looked at afterwards, so a sequence of nothing but ids
  // ends up like an empty one.
  rows.push_back({"seq of ids", Path::seq(paths({Path::id(), Path::id()})), Path::id()});
  rows.push_back({"seq drops id", Path::seq(paths({a, Path::id(), b})), Path::make_seq(paths({a, b}))});
  rows.push_back({"seq of one", Path::seq(paths({a})), a});
  // Seq(Seq(a, Seq(b, c)), c) becomes Seq(a, Seq(b, c), c): the direct child is opened up, but the
  // sequence inside it stays nested.
  rows.push_back({"seq splices one level",
                  Path::seq(paths({Path::make_seq(paths({a, Path::make_seq(paths({b, c}))})), c})),
                  Path::make_seq(paths({a, Path::make_seq(paths({b, c})), c}))});
  // Id is neutral in a sequence but not in an alternative, where it stands for matching without a
  // step, so dropping it would change what the path matches.
  rows.push_back({"alt keeps id", Path::alt(paths({Path::id(), a})),
                  Path::make_alt(paths({Path::id(), a}))});
  // An empty alternative matches nothing, so it must not collapse to Id as the empty sequence
  // does.
  rows.push_back({"alt of nothing", Path::alt({}), Path::make_alt({})});
  rows.push_back({"alt splices", Path::alt(paths({Path::make_alt(paths({a, b})), c})),
                  Path::make_alt(paths({a, b, c}))});
  rows.push_back({"star of id", Path::star(Path::id()), Path::id()});
  rows.push_back({"star of star", Path::star(Path::make_star(a)), Path::make_star(a)});
  rows.push_back({"inverse of id", Path::inverse(Path::id()), Path::id()});
  rows.push_back({"inverse of inverse", Path::inverse(Path::make_inverse(a)), a});
  rows.push_back({"inverse of pred", Path::inverse(a), Path::make_inverse(a)});
  rows.push_back({"one_or_more of id", Path::one_or_more(Path::id()), Path::id()});
  // One or more is expressed as the path followed by its star, since there is no separate kind for
  // it.
  rows.push_back({"one_or_more of pred", Path::one_or_more(a),
                  Path::make_seq(paths({a, Path::make_star(a)}))});
  rows.push_back({"one_or_more of star", Path::one_or_more(Path::make_star(a)),
                  Path::make_seq(paths({Path::make_star(a), Path::make_star(a)}))});
  // The sequence is opened up in the first part but kept whole under the star: a, b, then the star
  // of (a, b). Star of a and b apart would match other routes.
  rows.push_back({"one_or_more of seq", Path::one_or_more(Path::make_seq(paths({a, b}))),
                  Path::make_seq(paths({a, b, Path::make_star(Path::make_seq(paths({a, b})))}))});
  // Zero or one is an alternative with Id added at the end. Duplicates are not removed, so Id
  // itself gives an alternative of two Ids.
  rows.push_back({"zero_or_one of id", Path::zero_or_one(Path::id()),
                  Path::make_alt(paths({Path::id(), Path::id()}))});
  rows.push_back({"zero_or_one of alt", Path::zero_or_one(Path::make_alt(paths({a, b}))),
                  Path::make_alt(paths({a, b, Path::id()}))});
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.built, row.expected) << row.built.debug_text();
  }
}

TEST(Path, EqualityAndHashAreStructural) {
  Path x = Path::make_seq(paths({pred("a"), Path::make_star(pred("b"))}));
  Path y = Path::make_seq(paths({pred("a"), Path::make_star(pred("b"))}));
  EXPECT_EQ(x, y);
  EXPECT_EQ(x.hash(), y.hash());
  EXPECT_NE(x, Path::make_alt(paths({pred("a"), Path::make_star(pred("b"))})));
  EXPECT_NE(x, Path::make_seq(paths({pred("a"), Path::make_star(pred("c"))})));
  // Same pre-order of kinds, different shape of the tree.
  EXPECT_NE(Path::make_seq(paths({Path::make_seq(paths({pred("a")})), pred("b")})),
            Path::make_seq(paths({Path::make_seq(paths({pred("a"), pred("b")}))})));
  Path copy = x;
  EXPECT_EQ(copy, x);
  // Wrapping the copy moves its content out and assigns over it. x still has its old value
  // afterwards, so the copy is independent of it.
  copy = Path::make_inverse(std::move(copy));
  EXPECT_NE(copy, x);
}

TEST(Path, DebugText) {
  Path p = Path::make_seq(paths({pred("a"), Path::make_star(pred("b"))}));
  EXPECT_EQ(p.debug_text(),
            "Seq([Pred(NamedNode { iri: \"http://example.org/a\" }), "
            "Star(Pred(NamedNode { iri: \"http://example.org/b\" }))])");
  EXPECT_EQ(Path::make_alt(paths({Path::id(), Path::make_inverse(pred("x"))})).debug_text(),
            "Alt([Id, Inverse(Pred(NamedNode { iri: \"http://example.org/x\" }))])");
  Path odd = Path::pred(rdf::Term::iri("urn:a\"b\\c\td\x01"));
  EXPECT_EQ(odd.debug_text(), "Pred(NamedNode { iri: \"urn:a\\\"b\\\\c\\td\\u{1}\" })");
  // Beyond ASCII: separators, format characters, combining marks and
  // unassigned code points are escaped; letters and symbols are kept.
  struct Row {
    const char* iri;
    const char* expected;
  };
  const Row rows[] = {
      {"urn:x\xC2\x85", "urn:x\\u{85}"},
      {"urn:x\xC2\xA0y", "urn:x\\u{a0}y"},
      {"urn:x\xE2\x80\x8By", "urn:x\\u{200b}y"},
      {"urn:e\xCC\x81", "urn:e\\u{301}"},
      {"urn:\xE2\x80\xA8", "urn:\\u{2028}"},
      {"urn:\xEE\x80\x80", "urn:\\u{e000}"},
      {"urn:\xF4\x8F\xBF\xBF", "urn:\\u{10ffff}"},
      {"urn:caf\xC3\xA9", "urn:caf\xC3\xA9"},
      {"urn:\xF0\x9F\x98\x80", "urn:\xF0\x9F\x98\x80"},
      {"urn:\xE0\xA4\x95\xE0\xA4\xBF", "urn:\xE0\xA4\x95\xE0\xA4\xBF"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.iri);
    EXPECT_EQ(Path::pred(rdf::Term::iri(row.iri)).debug_text(),
              std::string("Pred(NamedNode { iri: \"") + row.expected + "\" })");
  }
}

// 100,000 levels: copy, compare, hash, render and destroy without recursion.
TEST(Path, DeepValuesDoNotExhaustTheStack) {
  constexpr int kDepth = 100000;
  Path deep = pred("leaf");
  for (int i = 0; i < kDepth; ++i) {
    // The three kinds take turns, so each has to cope with depth. The sequences get a second
    // child, which means the path is not a plain chain and a walk has to come back up for the
    // sibling.
    if (i % 3 == 0) {
      deep = Path::make_inverse(std::move(deep));
    } else if (i % 3 == 1) {
      deep = Path::make_star(std::move(deep));
    } else {
      std::vector<Path> parts;
      parts.push_back(std::move(deep));
      parts.push_back(pred("x"));
      deep = Path::make_seq(std::move(parts));
    }
  }
  Path copy = deep;
  EXPECT_EQ(copy, deep);
  EXPECT_EQ(copy.hash(), deep.hash());
  std::string text = render_path(deep, ex_prefixes());
  EXPECT_NE(text.find("ex:leaf"), std::string::npos);
  // One character per level is a loose lower bound, enough to show that the rendering did not stop
  // early without fixing the exact text.
  EXPECT_GT(deep.debug_text().size(), static_cast<std::size_t>(kDepth));
  Path assigned;
  assigned = copy;
  EXPECT_EQ(assigned, deep);
  {
    // copy is not read again after this move. The block ends the life of moved while deep and
    // assigned are still alive, so destroying a deep value also runs before the end of the test.
    Path moved = std::move(copy);
    EXPECT_EQ(moved, deep);
  }
}

}  // namespace
}  // namespace vezuzo::algebra
