/*
 * Pins the exact text of the compact notation for IRIs, terms, paths, value types, shapes,
 * selectors and targets. Most tests compare a table or a run of small inputs with literal strings,
 * so a change of spacing, brackets or symbols in a renderer shows up here. The shape and target
 * tests also fill a ShapeArena, whose ids appear in the expected text as @n. The prefixes come
 * from the shared fixtures.
 */
#include "algebra/render/compact_notation.h"

#include <gtest/gtest.h>

#include "fixtures.h"

namespace vezuzo::algebra {
namespace {

using testing::ex;
using testing::ex_prefixes;
using testing::kEx;
using testing::pred;
using testing::typed;

const std::string kSh = "http://www.w3.org/ns/shacl#";

// An IRI is shortened only if a prefix matches and the rest can stand as a local name; otherwise
// it is written in full between angle brackets.
TEST(CompactIri, PrefixesAndLocalParts) {
  Prefixes prefixes = ex_prefixes();
  struct Row {
    std::string iri;
    const char* expected;
  };
  // The rows probe the edges of a local name. An empty one, a leading "-" or ".", and an inner
  // "/", "#" or ":" each force the full form, while a leading digit or underscore and a final "."
  // are accepted. A bullet (U+2022) is refused, but a superscript two (U+00B2) passes.
  const Row rows[] = {
      {std::string(kEx) + "Person", "ex:Person"},
      {std::string(kEx), "<http://example.org/>"},
      {std::string(kEx) + "-a", "<http://example.org/-a>"},
      {std::string(kEx) + ".a", "<http://example.org/.a>"},
      {std::string(kEx) + "a/b", "<http://example.org/a/b>"},
      {std::string(kEx) + "a#b", "<http://example.org/a#b>"},
      {std::string(kEx) + "a:b", "<http://example.org/a:b>"},
      {std::string(kEx) + "1a", "ex:1a"},
      {std::string(kEx) + "end.", "ex:end."},
      {std::string(kEx) + "_x-y.z", "ex:_x-y.z"},
      {std::string(kEx) + "caf\xC3\xA9", "ex:caf\xC3\xA9"},
      {std::string(kEx) + "a\xE2\x80\xA2", "<http://example.org/a\xE2\x80\xA2>"},
      // Alphabetic reaches beyond the letters: vowel signs that are
      // nonspacing marks (U+0941, U+064E), squared letters (U+1F130).
      {std::string(kEx) + "\xE0\xA4\x95\xE0\xA5\x81", "ex:\xE0\xA4\x95\xE0\xA5\x81"},
      {std::string(kEx) + "\xD9\x83\xD9\x8E", "ex:\xD9\x83\xD9\x8E"},
      {std::string(kEx) + "\xF0\x9F\x84\xB0", "ex:\xF0\x9F\x84\xB0"},
      {std::string(kEx) + "x\xC2\xB2", "ex:x\xC2\xB2"},
      // A spacing mark that is not alphabetic (U+1D165), and broken UTF-8.
      {std::string(kEx) + "a\xF0\x9D\x85\xA5", "<http://example.org/a\xF0\x9D\x85\xA5>"},
      {std::string(kEx) + "a\xC3", "<http://example.org/a\xC3>"},
      {kSh + "path", "sh:path"},
      {"http://www.w3.org/2002/07/owl#Thing", "owl:Thing"},
      {"urn:x:y", "<urn:x:y>"},
  };
  for (const Row& row : rows) {
    // The trace adds the row's IRI to a failure message, since all rows share one assertion.
    SCOPED_TRACE(row.iri);
    EXPECT_EQ(compact_iri(prefixes, row.iri), row.expected);
  }
  // With two prefixes bound to the same namespace, e1, the one listed first, is expected. The
  // binding s gives "s:path" where the rows above had "sh:path".
  Prefixes shadow{{{"s", kSh}, {"e1", std::string(kEx)}, {"e2", std::string(kEx)}}};
  EXPECT_EQ(compact_iri(shadow, kSh + "path"), "s:path");
  EXPECT_EQ(compact_iri(shadow, std::string(kEx) + "p"), "e1:p");
  EXPECT_EQ(split_prefixed_local(std::string(kEx) + "x", kEx), "x");
  // An IRI outside the namespace has no local part at all, which is reported as nullopt and not as
  // an empty string.
  EXPECT_EQ(split_prefixed_local("urn:a", kEx), std::nullopt);
}

// Literal text is neither quoted nor escaped. The string datatype is left out, a language tag
// follows "@", and other datatypes follow "^^" as compacted IRIs.
TEST(CompactTerms, LiteralsAreBare) {
  Prefixes prefixes = ex_prefixes();
  EXPECT_EQ(render_term(rdf::Term::literal("a \"quoted\" text"), prefixes), "a \"quoted\" text");
  EXPECT_EQ(render_term(typed("x", "string"), prefixes), "x");
  EXPECT_EQ(render_term(rdf::Term::lang_literal("a", "en"), prefixes), "a@en");
  EXPECT_EQ(render_term(typed("5", "integer"), prefixes), "5^^xsd:integer");
  EXPECT_EQ(render_term(rdf::Term::typed_literal("v", std::string(kEx) + "T"), prefixes), "v^^ex:T");
  EXPECT_EQ(render_term(rdf::Term::blank("b0"), prefixes), "_:b0");
  EXPECT_EQ(render_term(ex("a"), prefixes), "ex:a");
}

// The initializer list copies its items, so a, b, c and p can be reused from row to row.
std::vector<Path> paths(std::initializer_list<Path> items) { return std::vector<Path>(items); }

// Alternation binds loosest, then sequence, then the inverse and star operators. Brackets also
// mark nesting of the same kind, so the text shows the tree as built and not a flattened form.
TEST(CompactPaths, PrecedenceAndBrackets) {
  Path a = pred("a"), b = pred("b"), c = pred("c"), p = pred("p");
  struct Row {
    Path path;
    const char* expected;
  };
  // Inverse over star stays bare as "^ex:p*", whereas star over inverse needs brackets,
  // "(^ex:p)*"; without them the two would read alike. An empty alternation and an empty sequence
  // both give empty text.
  const Row rows[] = {
      {Path::id(), "id"},
      {Path::make_alt(paths({Path::make_seq(paths({a, b})), c})), "ex:a/ex:b | ex:c"},
      {Path::make_seq(paths({a, Path::make_alt(paths({b, c}))})), "ex:a/(ex:b | ex:c)"},
      {Path::make_inverse(Path::make_seq(paths({a, b}))), "^(ex:a/ex:b)"},
      {Path::make_star(Path::make_seq(paths({a, b}))), "(ex:a/ex:b)*"},
      {Path::make_inverse(Path::make_star(p)), "^ex:p*"},
      {Path::make_star(Path::make_inverse(p)), "(^ex:p)*"},
      {Path::make_star(Path::make_star(p)), "(ex:p*)*"},
      {Path::make_inverse(Path::make_inverse(p)), "^(^ex:p)"},
      {Path::make_seq(paths({Path::make_seq(paths({a, b})), c})), "(ex:a/ex:b)/ex:c"},
      {Path::make_alt(paths({Path::make_alt(paths({a, b})), c})), "(ex:a | ex:b) | ex:c"},
      {Path::make_alt({}), ""},
      {Path::make_seq({}), ""},
      {Path::make_alt(paths({Path::id(), a})), "id | ex:a"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.expected);
    EXPECT_EQ(render_path(row.path, ex_prefixes()), row.expected);
  }
  // The plain renderer takes no prefixes, so the IRI appears in full.
  EXPECT_EQ(render_path_plain(Path::make_inverse(p)), "^<http://example.org/p>");
}

TEST(CompactValueTypes, EveryVariant) {
  Prefixes prefixes = ex_prefixes();
  struct Row {
    ValueType value_type;
    const char* expected;
  };
  // The flag in a Bound means inclusive: true gives ≥ or ≤, false gives > or <. A missing range
  // bound is dropped together with its comma, but a missing length bound leaves its side of ".."
  // empty. Pattern flags follow the closing slash.
  const Row rows[] = {
      {ValueType::Any{}, "any"},
      {ValueType::Datatype{ex("T")}, "datatype(ex:T)"},
      {ValueType::NumericRange{Bound{typed("1", "decimal"), true}, std::nullopt},
       "range(≥1^^xsd:decimal)"},
      {ValueType::NumericRange{std::nullopt, Bound{typed("10", "integer"), false}},
       "range(<10^^xsd:integer)"},
      {ValueType::NumericRange{Bound{typed("0", "integer"), false}, Bound{typed("9", "integer"), true}},
       "range(>0^^xsd:integer, ≤9^^xsd:integer)"},
      {ValueType::NumericRange{}, "range()"},
      {ValueType::Length{std::nullopt, 5}, "length[..5]"},
      {ValueType::Length{1, std::nullopt}, "length[1..]"},
      {ValueType::Pattern{"^a", ""}, "pattern(/^a/)"},
      {ValueType::Pattern{"^a", "i"}, "pattern(/^a/i)"},
      {ValueType::LangIn{{"en", "de-CH"}}, "langIn(en, de-CH)"},
      {ValueType::And{{ValueType::Datatype{ex("T")}, ValueType::Length{1, 2}}},
       "datatype(ex:T) & length[1..2]"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.expected);
    EXPECT_EQ(render_value_type(row.value_type, prefixes), row.expected);
  }
  // The flags stand for IRI, blank node and literal in that order, so true, false, true gives
  // "IRI|Literal".
  EXPECT_EQ(render_node_kinds({true, false, true}), "IRI|Literal");
  EXPECT_EQ(render_node_kinds({}), "");
}

TEST(CompactShapes, OneLevelWithChildReferences) {
  Prefixes prefixes = ex_prefixes();
  ShapeArena arena;
  // The expected strings spell these ids out as @1 and @2, so another push ahead of them would
  // break the assertions below.
  ShapeId top = arena.top();                                                   // 0
  ShapeId c = arena.push(Shape::TestConst{ex("v")});                           // 1
  ShapeId q = arena.push(Shape::TestType{ValueType::Datatype{ex("T")}});       // 2
  // Each call pushes its shape as a new arena entry, which leaves the ids of top, c and q
  // unchanged.
  auto text = [&](Shape shape) { return render_shape(arena, arena.push(std::move(shape)), prefixes); };
  EXPECT_EQ(render_shape(arena, top, prefixes), "⊤");
  EXPECT_EQ(render_shape(arena, c, prefixes), "test(ex:v)");
  EXPECT_EQ(render_shape(arena, q, prefixes), "test(datatype(ex:T))");
  EXPECT_EQ(text(Shape::Pending{}), "⟨pending⟩");
  EXPECT_EQ(text(Shape::Annotated{Severity::warning(), nullptr, c}), "severity(Warning, @1)");
  // A custom severity is written as its full IRI, although the ex prefix would match it.
  EXPECT_EQ(text(Shape::Annotated{Severity::custom(std::string(kEx) + "Critical"), nullptr, top}),
            "severity(http://example.org/Critical, ⊤)");
  EXPECT_EQ(text(Shape::TestKind{}), "nodeKind()");
  EXPECT_EQ(text(Shape::TestKind{{false, true, false}}), "nodeKind(BlankNode)");
  EXPECT_EQ(text(Shape::Closed::of({ex("b"), rdf::Term::iri(kSh + "path")})),
            "closed{ex:b, sh:path}");
  EXPECT_EQ(text(Shape::Closed{}), "closed{}");
  EXPECT_EQ(text(Shape::Eq{pred("p"), ex("q")}), "eq(ex:p, ex:q)");
  EXPECT_EQ(text(Shape::Disj{Path::make_inverse(pred("p")), ex("q")}), "disj(^ex:p, ex:q)");
  EXPECT_EQ(text(Shape::Lt{pred("p"), ex("q")}), "lt(ex:p, ex:q)");
  EXPECT_EQ(text(Shape::Le{pred("p"), ex("q")}), "le(ex:p, ex:q)");
  EXPECT_EQ(text(Shape::UniqueLang{pred("p")}), "uniqueLang(ex:p)");
  // A child shape appears as a reference to its id, not as its own text; the exception is top,
  // which is written ⊤.
  EXPECT_EQ(text(Shape::Not{c}), "¬@1");
  EXPECT_EQ(text(Shape::Not{top}), "¬⊤");
  EXPECT_EQ(text(Shape::And{{c, top, q}}), "@1 ∧ ⊤ ∧ @2");
  // A lone child needs no ∧, and an empty conjunction or disjunction gives "()".
  EXPECT_EQ(text(Shape::And{{5}}), "@5");
  EXPECT_EQ(text(Shape::And{}), "()");
  EXPECT_EQ(text(Shape::Or{{c, q}}), "@1 ∨ @2");
  EXPECT_EQ(text(Shape::Or{}), "()");
  // The fields are path, minimum, maximum and qualifier. A missing bound leaves its side of ".."
  // empty, so a maximum of 0 alone reads [..0].
  EXPECT_EQ(text(Shape::Count{pred("p"), 1, std::nullopt, top}), "∃[1..] ex:p . ⊤");
  EXPECT_EQ(text(Shape::Count{pred("p"), std::nullopt, 0, q}), "∃[..0] ex:p . @2");
  EXPECT_EQ(text(Shape::Count{Path::make_inverse(pred("q")), 2, 5, c}), "∃[2..5] ^ex:q . @1");
  EXPECT_EQ(text(Shape::Count{pred("p"), std::nullopt, std::nullopt, top}), "∃[..] ex:p . ⊤");
  SparqlConstraint ask;
  ask.kind = SparqlQueryKind::Ask;
  ask.query = "ASK {}";
  EXPECT_EQ(text(Shape::Sparql{ask}), "sparql(Ask){…}");
  // A default-built constraint counts as a Select. In both cases the query text is elided.
  EXPECT_EQ(text(Shape::Sparql{}), "sparql(Select){…}");
  EXPECT_EQ(text(Shape::Expression{NodeExpr::make_filter(NodeExpr::make_this(), c)}),
            "expr(filter(this, @1)) = true");
}

TEST(CompactSelectors, SelectorsAndTargets) {
  Prefixes prefixes = ex_prefixes();
  ShapeArena arena;
  ShapeId person = arena.push(Shape::TestConst{ex("Person")});
  ShapeId typed_shape = arena.push(Shape::TestType{ValueType::Datatype{ex("T")}});
  Selector by_class = Selector::HasPath{class_membership_path(), person};
  Selector by_type = Selector::HasPath{class_membership_path(), typed_shape};
  Selector along = Selector::HasPath{pred("p"), person};

  EXPECT_EQ(render_selector(Selector::HasOut{ex("p")}, prefixes), "∃ ex:p .⊤");
  EXPECT_EQ(render_selector(Selector::HasIn{ex("p")}, prefixes), "∃ ex:p⁻ .⊤");
  EXPECT_EQ(render_selector(Selector::IsConst{ex("n")}, prefixes), "node(ex:n)");
  // render_selector receives no arena, so it cannot look up the shape at the end of the path and
  // writes φ in its place.
  EXPECT_EQ(render_selector(by_class, prefixes), "∃≥1 rdf:type/rdfs:subClassOf* . φ");
  EXPECT_EQ(render_selector(Selector::Sparql{{"SELECT ?this {}"}}, prefixes), "sparql{…}");

  // The class is found only when the path is class membership and the shape it leads to is a
  // constant; the datatype test in by_type yields none.
  EXPECT_EQ(by_class.class_target(arena), ex("Person"));
  EXPECT_EQ(by_type.class_target(arena), std::nullopt);
  EXPECT_EQ(render_target(by_class, arena, prefixes), "class(ex:Person)");
  EXPECT_EQ(render_target(by_type, arena, prefixes),
            "∃≥1 rdf:type/rdfs:subClassOf* . test(datatype(ex:T))");
  // The constant alone is not enough: along ex:p the target keeps its path form and does not
  // become class(ex:Person).
  EXPECT_EQ(render_target(along, arena, prefixes), "∃≥1 ex:p . test(ex:Person)");
  EXPECT_EQ(render_target(Selector::HasOut{ex("p")}, arena, prefixes), "∃ ex:p .⊤");
}

}  // namespace
}  // namespace vezuzo::algebra
