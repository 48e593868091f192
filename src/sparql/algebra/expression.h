#pragma once
// Expression trees. One node type with a kind: constants, variables, the
// operators, IN, EXISTS (over a graph pattern), BOUND, IF, COALESCE and
// function calls, either a built-in (Function) or a custom function IRI.
// "a != b" is Not(Equal(a, b)), "NOT IN" is Not(In) and "NOT EXISTS" is
// Not(Exists). Operands are owned; copying is deep.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rdf/term.h"
#include "sparql/algebra/box.h"
#include "sparql/algebra/variable.h"

namespace vezuzo::sparql {

struct GraphPattern;

enum class ExprKind : std::uint8_t {
  Constant,     // term: an IRI or a literal
  Variable,     // variable
  Or,
  And,
  Equal,
  SameTerm,
  Greater,
  GreaterOrEqual,
  Less,
  LessOrEqual,
  Add,
  Subtract,
  Multiply,
  Divide,
  UnaryPlus,
  UnaryMinus,
  Not,
  In,           // operands: the tested expression, then the list
  Exists,       // pattern
  Bound,        // variable
  If,           // three operands
  Coalesce,
  FunctionCall, // function (Custom: term holds the IRI), operands are the arguments
};

// Built-in functions, named as in the grammar (URI is Iri, isURI is IsIri).
enum class Function : std::uint8_t {
  Str, Lang, LangMatches, Datatype, Iri, Bnode, Rand, Abs, Ceil, Floor, Round,
  Concat, Substr, StrLen, Replace, UCase, LCase, EncodeForUri, Contains,
  StrStarts, StrEnds, StrBefore, StrAfter, Year, Month, Day, Hours, Minutes,
  Seconds, Timezone, Tz, Now, Uuid, StrUuid, Md5, Sha1, Sha256, Sha384, Sha512,
  StrLang, StrDt, IsIri, IsBlank, IsLiteral, IsNumeric, Regex,
  Custom,
};

struct FunctionInfo {
  std::string_view name;  // as written in queries
  int min_args;
  int max_args;           // -1: any number
};
const FunctionInfo& function_info(Function f);
// Looks a built-in up by name, ignoring case; URI and isURI are accepted.
std::optional<Function> find_function(std::string_view name);

struct Expression {
  ExprKind kind = ExprKind::Constant;
  rdf::Term term;                         // Constant; custom function IRI
  sparql::Variable variable;              // Variable, Bound
  Function function = Function::Custom;   // FunctionCall
  std::vector<Box<Expression>> operands;
  Box<GraphPattern> pattern;              // Exists

  static Expression constant(rdf::Term term);
  static Expression var(sparql::Variable v);
  static Expression var(std::string name) { return var(sparql::Variable(std::move(name))); }
  static Expression unary(ExprKind kind, Expression operand);
  static Expression binary(ExprKind kind, Expression left, Expression right);
  static Expression not_equal(Expression left, Expression right);
  static Expression in(Expression operand, std::vector<Expression> list);
  static Expression exists(GraphPattern pattern);
  static Expression bound(sparql::Variable v);
  static Expression if_then_else(Expression cond, Expression then, Expression otherwise);
  static Expression coalesce(std::vector<Expression> args);
  static Expression call(Function f, std::vector<Expression> args);
  static Expression custom_call(rdf::Term iri, std::vector<Expression> args);

  std::size_t size() const { return operands.size(); }
  const Expression& operand(std::size_t i) const { return *operands[i]; }
  Expression& operand(std::size_t i) { return *operands[i]; }
  bool is_variable() const { return kind == ExprKind::Variable; }
  friend bool operator==(const Expression&, const Expression&);
};

enum class AggregateFunction : std::uint8_t {
  Count, Sum, Min, Max, Avg, Sample, GroupConcat, Custom,
};
std::string_view aggregate_name(AggregateFunction f);

struct Aggregate {
  AggregateFunction function = AggregateFunction::Count;
  bool distinct = false;
  std::optional<Expression> expression;  // absent only for COUNT(*)
  std::optional<std::string> separator;  // GROUP_CONCAT, when written
  rdf::Term custom_iri;                  // Custom
  friend bool operator==(const Aggregate&, const Aggregate&) = default;
};

}  // namespace vezuzo::sparql
