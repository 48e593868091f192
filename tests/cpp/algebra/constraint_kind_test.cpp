/*
 * Checks how shapes are sorted into constraint kinds, along with shape names and severities from
 * the same algebra. The kind tests build shapes in an arena and ask constraint_kind_of for each
 * id, including shapes wrapped in annotations and the class pattern, a Count that is reported as
 * ClassMembership. The name and severity tests stand on their own and need no arena.
 */
#include "algebra/constraint_kind.h"

#include <gtest/gtest.h>

#include "algebra/schema.h"
#include "algebra/selector.h"
#include "fixtures.h"

namespace vezuzo::algebra {
namespace {

using testing::ex;
using testing::pred;

Path class_path_of(std::vector<Path> parts) { return Path::make_seq(std::move(parts)); }

TEST(ConstraintKind, EveryVariantAndTheClassPattern) {
  ShapeArena arena;
  ShapeId top = arena.top();
  ShapeId cls = arena.push(Shape::TestConst{ex("C")});
  ShapeId typed = arena.push(Shape::TestType{ValueType::Any{}});
  // An annotation around the constant is enough to keep a Count from being seen as the class
  // pattern, as the "annotated qualifier" row expects.
  ShapeId wrapped_cls = arena.push(Shape::Annotated{Severity::violation(), nullptr, cls});
  ShapeId negation = arena.push(Shape::Not{top});
  // A second annotation goes around this one in the rows, so the lookup has to pass through two
  // layers to reach the Not.
  ShapeId inner = arena.push(Shape::Annotated{Severity::info(), nullptr, negation});
  auto count = [&](std::optional<std::uint64_t> min, std::optional<std::uint64_t> max, Path path,
                   ShapeId qualifier) {
    return arena.push(Shape::Count{std::move(path), min, max, qualifier});
  };
  // The two halves of the class path are built by hand so that rows can use a path that is too
  // short or too long.
  Path rdf_type = Path::pred(rdf::Term::iri(kRdfType));
  Path sub_star = Path::make_star(Path::pred(rdf::Term::iri(kRdfsSubClassOf)));

  struct Row {
    const char* name;
    ShapeId id;
    ConstraintKind kind;
  };
  // ClassMembership needs three things at once: bounds of exactly "min 1, no max" or "no min, max
  // 0", the unaltered class path, and a bare constant as qualifier. The rows after "not class"
  // each break one of them and fall back to Cardinality. "min 0 max 0" shows that the bounds are
  // matched as written, not by meaning.
  const std::vector<Row> rows = {
      {"pending", arena.pending(), ConstraintKind::Unknown},
      {"top", top, ConstraintKind::Top},
      {"bottom", negation, ConstraintKind::Negation},
      {"annotated twice around not",
       arena.push(Shape::Annotated{Severity::warning(), nullptr, inner}), ConstraintKind::Negation},
      {"const", cls, ConstraintKind::Constant},
      {"type", typed, ConstraintKind::ValueType},
      {"kind", arena.push(Shape::TestKind{}), ConstraintKind::NodeKind},
      {"closed", arena.push(Shape::Closed{}), ConstraintKind::Closed},
      {"eq", arena.push(Shape::Eq{pred("p"), ex("q")}), ConstraintKind::Equals},
      {"disj", arena.push(Shape::Disj{pred("p"), ex("q")}), ConstraintKind::Disjoint},
      {"lt", arena.push(Shape::Lt{pred("p"), ex("q")}), ConstraintKind::LessThan},
      {"le", arena.push(Shape::Le{pred("p"), ex("q")}), ConstraintKind::LessThanOrEquals},
      {"unique", arena.push(Shape::UniqueLang{pred("p")}), ConstraintKind::UniqueLang},
      {"and", arena.push(Shape::And{}), ConstraintKind::Conjunction},
      {"or", arena.push(Shape::Or{}), ConstraintKind::Disjunction},
      {"sparql", arena.push(Shape::Sparql{}), ConstraintKind::Sparql},
      {"expression", arena.push(Shape::Expression{}), ConstraintKind::Expression},
      {"class", count(1, std::nullopt, class_membership_path(), cls), ConstraintKind::ClassMembership},
      {"not class", count(std::nullopt, 0, class_membership_path(), cls),
       ConstraintKind::ClassMembership},
      {"min 1 max 1", count(1, 1, class_membership_path(), cls), ConstraintKind::Cardinality},
      {"min 2", count(2, std::nullopt, class_membership_path(), cls), ConstraintKind::Cardinality},
      {"min 0 max 0", count(0, 0, class_membership_path(), cls), ConstraintKind::Cardinality},
      {"rdf:type alone", count(1, std::nullopt, rdf_type, cls), ConstraintKind::Cardinality},
      {"three parts", count(1, std::nullopt, class_path_of({rdf_type, sub_star, pred("x")}), cls),
       ConstraintKind::Cardinality},
      {"annotated qualifier", count(1, std::nullopt, class_membership_path(), wrapped_cls),
       ConstraintKind::Cardinality},
      {"typed qualifier", count(1, std::nullopt, class_membership_path(), typed),
       ConstraintKind::Cardinality},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(constraint_kind_of(arena, row.id), row.kind);
  }
  EXPECT_EQ(constraint_kind_name(ConstraintKind::LessThanOrEquals), "LessThanOrEquals");
  EXPECT_EQ(constraint_kind_name(ConstraintKind::Expression), "Expression");
  // Pins the numeric value, so an enumerator inserted ahead of this one that shifts it is noticed.
  EXPECT_EQ(static_cast<int>(ConstraintKind::Expression), 17);
}

TEST(ConstraintKind, AnnotatedCycleEndsAsUnknown) {
  ShapeArena arena;
  // The pending entry reserves an id, so b can point at a before a is overwritten to point back at
  // b. Following annotations then never reaches a real shape, and the lookup must stop by itself.
  ShapeId a = arena.pending();
  ShapeId b = arena.push(Shape::Annotated{Severity::violation(), nullptr, a});
  arena.set(a, Shape::Annotated{Severity::violation(), nullptr, b});
  EXPECT_EQ(constraint_kind_of(arena, a), ConstraintKind::Unknown);
}

TEST(SchemaNames, SortedByBytesWithoutDuplicates) {
  Schema schema;
  EXPECT_EQ(schema.shape_name(4), std::nullopt);
  EXPECT_TRUE(schema.shape_names(4).empty());
  // The order is by unsigned byte: "B" (0x42) comes before "a" (0x61), and the two-byte letter
  // starting with 0xC3 comes last. The second "b" is dropped, and shape_name returns the first
  // name in this order.
  for (const char* name : {"b", "a", "b", "ab", "B", "\xC3\xA9"}) schema.add_name(4, name);
  EXPECT_EQ(schema.shape_names(4),
            (std::vector<std::string>{"B", "a", "ab", "b", "\xC3\xA9"}));
  EXPECT_EQ(schema.shape_name(4), "B");
}

TEST(Severity, FromIriAndText) {
  const std::string sh = "http://www.w3.org/ns/shacl#";
  EXPECT_EQ(severity_from_iri(sh + "Warning"), Severity::warning());
  EXPECT_EQ(severity_from_iri(sh + "Info"), Severity::info());
  EXPECT_EQ(severity_from_iri(sh + "Violation"), Severity::violation());
  // Matching is exact: a trailing space or a lower-case letter makes the severity custom, and its
  // text is then the input unchanged.
  for (std::string odd : {sh + "Warning ", sh + "warning", std::string("urn:x:Critical")}) {
    SCOPED_TRACE(odd);
    Severity s = severity_from_iri(odd);
    EXPECT_EQ(s.kind, SeverityKind::Custom);
    EXPECT_EQ(s.text(), odd);
  }
  EXPECT_EQ(Severity::info().text(), "Info");
}

}  // namespace
}  // namespace vezuzo::algebra
