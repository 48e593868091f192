// FILTER truth and BIND values, as the evaluator computes them: SPARQL
// value equality, effective boolean values (an ill-typed literal is false),
// errors through !, && and ||.

#include <gtest/gtest.h>

#include "engine/shacl_sparql/native/native_filter.h"
#include "native_fixture.h"

namespace vezuzo::shacl_sparql {
namespace {

using namespace testing;
using opt::sparql_native::NativeExpr;
using opt::sparql_native::NativeExprKind;
using rdf::Term;

// typed() appends a local name to this namespace and keeps the text as given, so typed("01",
// "integer") is an xsd:integer that still has its leading zero.
const std::string kXsd = "http://www.w3.org/2001/XMLSchema#";
Term typed(const char* text, const char* type) { return Term::typed_literal(text, kXsd + type); }

// Evaluates expressions against a single row. The expressions never read the graph itself; the
// dataset serves for its dictionary, which turns the row's terms into ids and computed ids back
// into terms.
struct Fixture {
  std::unique_ptr<dataset::FrozenDataset> d = freeze("ex:a ex:p ex:b .");
  NativePlan plan;
  // Members are initialised in declaration order, so d and plan have to stay above context, which
  // is built from both.
  NativeExecContext context{plan, *d, {}, {}, std::nullopt};
  NativeRow row;

  // Slot k holds values[k].
  explicit Fixture(const std::vector<Term>& values = {}) {
    // A row holds term ids, so each value is interned first; it need not occur in the graph. A
    // slot past the end of values gets no entry, which is how the tests obtain an unbound
    // variable: with one value, slot 0 is bound and slot 9 is not.
    for (Slot k = 0; k < values.size(); ++k)
      row.slot_values.push_back({k, *d->dictionary().intern_term(values[k])});
  }
  // A SPARQL error is an ordinary answer here, Truth::Error inside an ok result. A result that is
  // not ok means the evaluation itself failed, and fails the test.
  Truth truth(const NativeExpr& e) {
    auto t = eval_native_filter(context, e, row);
    EXPECT_TRUE(t.ok());
    return *t;
  }
  // Two layers are unwrapped: the outer result tells whether evaluation worked, the inner optional
  // is empty when the expression has no value. "none" cannot be confused with a term, since
  // N-Triples text starts with a quote, an angle bracket or an underscore.
  std::string value(const NativeExpr& e) {
    auto v = eval_native_term(context, e, row);
    EXPECT_TRUE(v.ok());
    return *v ? d->term_of(**v).to_ntriples() : "none";
  }
};

NativeExpr k(Term t) { return NativeExpr::constant(std::move(t)); }
NativeExpr v(Slot s) { return NativeExpr::variable(s); }
NativeExpr eq(NativeExpr a, NativeExpr b) {
  return NativeExpr::binary(NativeExprKind::Equal, std::move(a), std::move(b));
}
NativeExpr op(NativeExprKind kind, NativeExpr a, NativeExpr b) {
  return NativeExpr::binary(kind, std::move(a), std::move(b));
}
NativeExpr no(NativeExpr a) { return NativeExpr::unary(NativeExprKind::Not, std::move(a)); }
NativeExpr str(NativeExpr a) { return NativeExpr::unary(NativeExprKind::Str, std::move(a)); }

constexpr Truth T = Truth::True, F = Truth::False, E = Truth::Error;

TEST(NativeFilter, LogicWithErrorsAndUnbound) {
  Fixture f({typed("true", "boolean")});  // slot 0 true, slot 9 unbound
  const NativeExpr unbound = v(9), yes = v(0), fals = k(typed("false", "boolean"));
  struct Case {
    NativeExpr e;
    Truth want;
  };
  // An error survives && and || unless the other operand settles the answer alone. So error ||
  // true is true and error && false is false, while error || false stays an error. The negated
  // case follows: the && gives false first, and ! makes that true. BOUND only tests the slot, so
  // an unbound one gives false and no error.
  const Case cases[] = {
      {unbound, E},
      {no(unbound), E},
      {NativeExpr::bound(9), F},
      {NativeExpr::bound(0), T},
      {op(NativeExprKind::Or, NativeExpr::bound(0), unbound), T},
      {op(NativeExprKind::Or, unbound, yes), T},
      {op(NativeExprKind::Or, unbound, fals), E},
      {op(NativeExprKind::And, unbound, fals), F},
      {op(NativeExprKind::And, unbound, yes), E},
      {no(op(NativeExprKind::And, unbound, fals)), T},
      {op(NativeExprKind::And, yes, yes), T},
      {op(NativeExprKind::Or, fals, fals), F},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // The expressions have no printed form, so the index identifies the failing case.
    SCOPED_TRACE(i);
    EXPECT_EQ(f.truth(cases[i].e), cases[i].want);
  }
}

TEST(NativeFilter, EffectiveBooleanValues) {
  struct Case {
    Term term;
    Truth want;
  };
  // "TRUE" is outside the lexical forms of xsd:boolean and "abc" outside those of xsd:integer, so
  // both count as false. Language-tagged text, IRIs and dates have no effective boolean value at
  // all, and those are errors.
  const Case cases[] = {
      {typed("true", "boolean"), T},   {typed("1", "boolean"), T},
      {typed("false", "boolean"), F},  {typed("0", "boolean"), F},
      {typed("TRUE", "boolean"), F},   {typed("0", "integer"), F},
      {typed("7", "integer"), T},      {typed("NaN", "double"), F},
      {typed("abc", "integer"), F},    {typed("", "string"), F},
      {Term::literal("x"), T},         {Term::literal(""), F},
      {Term::lang_literal("x", "en"), E}, {ex("a"), E},
      {typed("0.0", "decimal"), F},    {typed("2024-01-01", "date"), E},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term.to_ntriples());
    Fixture f;
    EXPECT_EQ(f.truth(k(c.term)), c.want);
    // The evaluator's own reading, through a BIND of the same truth.
    EXPECT_EQ(effective_boolean_value(c.term), c.want);
  }
}

TEST(NativeFilter, EqualityIsTheEvaluators) {
  struct Case {
    Term a, b;
    Truth eq;
  };
  // Numbers compare by value across datatypes, so "1", "01" and "1.0" are equal, while NaN is
  // unequal even to itself. Two ill-typed integers with different texts cannot be decided either
  // way, hence the error.
  const Case cases[] = {
      {typed("1", "integer"), typed("1", "integer"), T},
      {typed("1", "integer"), typed("01", "integer"), T},
      {typed("1", "integer"), typed("1.0", "decimal"), T},
      {typed("1", "integer"), typed("2", "integer"), F},
      {typed("NaN", "double"), typed("NaN", "double"), F},
      {Term::literal("a"), Term::literal("b"), F},
      {Term::literal("a"), Term::lang_literal("a", "en"), F},
      {Term::lang_literal("a", "en"), Term::lang_literal("a", "EN"), T},
      {Term::lang_literal("a", "en"), Term::lang_literal("b", "en"), F},
      {ex("a"), Term::literal("a"), F},  // unequal, not an error
      {ex("a"), ex("a"), T},
      {ex("a"), ex("b"), F},
      {typed("x", "integer"), typed("y", "integer"), E},
      {typed("true", "boolean"), typed("1", "boolean"), T},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.a.to_ntriples() + " = " + c.b.to_ntriples());
    Fixture f({c.a, c.b});
    EXPECT_EQ(f.truth(eq(v(0), v(1))), c.eq);
    // Negation swaps true and false but keeps an error: for 1 = 2 it expects true, for "x" = "y"
    // as integers it expects an error again.
    EXPECT_EQ(f.truth(no(eq(v(0), v(1)))), c.eq == E ? E : c.eq == T ? F : T);
    // SameTerm compares the terms and not their values, so "1" and "01" differ here although they
    // are equal above. With both slots bound it gives no error, even for the ill-typed pair.
    EXPECT_EQ(f.truth(op(NativeExprKind::SameTerm, v(0), v(1))), c.a == c.b ? T : F);
  }
  Fixture f({ex("a")});
  // Slot 5 has no value; both operators then report an error, whichever side it is on.
  EXPECT_EQ(f.truth(eq(v(0), v(5))), E);
  EXPECT_EQ(f.truth(op(NativeExprKind::SameTerm, v(5), v(0))), E);
}

TEST(NativeFilter, StrAndStrStarts) {
  // Slots 0 to 5 in this order; slot 9, used below, is unbound.
  Fixture f({Term::lang_literal("abc", "en"), Term::literal("ab"), Term::lang_literal("ab", "EN"),
             ex("a"), Term::blank("b1"), typed("12", "integer")});
  auto starts = [](NativeExpr a, NativeExpr b) {
    return op(NativeExprKind::StrStarts, std::move(a), std::move(b));
  };
  EXPECT_EQ(f.truth(starts(v(0), v(1))), T);   // tagged text, simple prefix
  EXPECT_EQ(f.truth(starts(v(1), v(0))), E);   // simple text, tagged prefix
  EXPECT_EQ(f.truth(starts(v(0), v(2))), T);   // tags differing only in case are one tag
  EXPECT_EQ(f.truth(starts(v(3), v(1))), E);   // IRI operand
  // STR makes a simple literal of the IRI, which STRSTARTS accepts where the bare IRI above was an
  // error.
  EXPECT_EQ(f.truth(starts(str(v(3)), k(Term::literal("http")))), T);
  // An integer literal is not a string, so this is an error even though its text "12" does begin
  // with "1".
  EXPECT_EQ(f.truth(starts(v(5), k(Term::literal("1")))), E);
  EXPECT_EQ(f.value(str(v(3))), "\"http://ex/a\"");
  EXPECT_EQ(f.value(str(v(0))), "\"abc\"");
  EXPECT_EQ(f.value(str(v(5))), "\"12\"");
  // A blank node has no string form. The same error shows as a missing value here and as
  // Truth::Error when the expression is used as a filter below.
  EXPECT_EQ(f.value(str(v(4))), "none");
  EXPECT_EQ(f.value(str(v(9))), "none");
  EXPECT_EQ(f.truth(str(v(4))), E);
  // A truth used as a value becomes an xsd:boolean literal; an error becomes no value.
  EXPECT_EQ(f.value(eq(v(1), v(1))), "\"true\"^^<http://www.w3.org/2001/XMLSchema#boolean>");
  EXPECT_EQ(f.value(eq(v(1), v(9))), "none");
  EXPECT_EQ(f.value(NativeExpr::bound(9)), "\"false\"^^<http://www.w3.org/2001/XMLSchema#boolean>");
}

}  // namespace
}  // namespace vezuzo::shacl_sparql
