/*
 * Looks up built-in functions by name and builds the nodes of the expression tree. The factories
 * take their parts by value and move them in; those with child expressions go through node(),
 * which boxes each child, while leaves and EXISTS fill a field of their own. Which fields of an
 * Expression carry meaning therefore depends on its kind.
 */
#include "sparql/algebra/expression.h"

#include <array>
#include <utility>

#include "base/text.h"
#include "sparql/algebra/graph_pattern.h"

namespace vezuzo::sparql {

namespace {

// Indexed by the Function value in function_info and cast back from the index in find_function, so
// entries must stand in the enum's order, with Custom last. The numbers are the fewest and most
// arguments, -1 for no upper limit: SUBSTR takes 2 or 3, CONCAT any number.
constexpr std::array<FunctionInfo, static_cast<std::size_t>(Function::Custom) + 1> kFunctions = {{
    {"STR", 1, 1},        {"LANG", 1, 1},       {"LANGMATCHES", 2, 2}, {"DATATYPE", 1, 1},
    {"IRI", 1, 1},        {"BNODE", 0, 1},      {"RAND", 0, 0},        {"ABS", 1, 1},
    {"CEIL", 1, 1},       {"FLOOR", 1, 1},      {"ROUND", 1, 1},       {"CONCAT", 0, -1},
    {"SUBSTR", 2, 3},     {"STRLEN", 1, 1},     {"REPLACE", 3, 4},     {"UCASE", 1, 1},
    {"LCASE", 1, 1},      {"ENCODE_FOR_URI", 1, 1}, {"CONTAINS", 2, 2}, {"STRSTARTS", 2, 2},
    {"STRENDS", 2, 2},    {"STRBEFORE", 2, 2},  {"STRAFTER", 2, 2},    {"YEAR", 1, 1},
    {"MONTH", 1, 1},      {"DAY", 1, 1},        {"HOURS", 1, 1},       {"MINUTES", 1, 1},
    {"SECONDS", 1, 1},    {"TIMEZONE", 1, 1},   {"TZ", 1, 1},          {"NOW", 0, 0},
    {"UUID", 0, 0},       {"STRUUID", 0, 0},    {"MD5", 1, 1},         {"SHA1", 1, 1},
    {"SHA256", 1, 1},     {"SHA384", 1, 1},     {"SHA512", 1, 1},      {"STRLANG", 2, 2},
    {"STRDT", 2, 2},      {"isIRI", 1, 1},      {"isBLANK", 1, 1},     {"isLITERAL", 1, 1},
    {"isNUMERIC", 1, 1},  {"REGEX", 2, 3},      {"", 0, -1},
}};

std::vector<Box<Expression>> boxed(std::vector<Expression> args) {
  std::vector<Box<Expression>> out;
  out.reserve(args.size());
  for (auto& a : args) out.emplace_back(std::move(a));
  return out;
}

Expression node(ExprKind kind, std::vector<Expression> args) {
  Expression e;
  e.kind = kind;
  e.operands = boxed(std::move(args));
  return e;
}

}  // namespace

const FunctionInfo& function_info(Function f) { return kFunctions[static_cast<std::size_t>(f)]; }

std::optional<Function> find_function(std::string_view name) {
  // SPARQL's second spellings share the values of IRI and isIRI, so function_info gives the IRI
  // names back for them.
  if (base::ascii_equal_ignoring_case(name, "URI")) return Function::Iri;
  if (base::ascii_equal_ignoring_case(name, "isURI")) return Function::IsIri;
  // Stops short of the last entry, Custom, whose empty name would match an empty input.
  for (std::size_t i = 0; i < kFunctions.size() - 1; ++i) {
    if (base::ascii_equal_ignoring_case(name, kFunctions[i].name)) return static_cast<Function>(i);
  }
  return std::nullopt;
}

std::string_view aggregate_name(AggregateFunction f) {
  switch (f) {
    case AggregateFunction::Count: return "COUNT";
    case AggregateFunction::Sum: return "SUM";
    case AggregateFunction::Min: return "MIN";
    case AggregateFunction::Max: return "MAX";
    case AggregateFunction::Avg: return "AVG";
    case AggregateFunction::Sample: return "SAMPLE";
    case AggregateFunction::GroupConcat: return "GROUP_CONCAT";
    case AggregateFunction::Custom: return "";
  }
  return "";
}

Expression Expression::constant(rdf::Term term) {
  Expression e;
  e.kind = ExprKind::Constant;
  e.term = std::move(term);
  return e;
}
Expression Expression::var(sparql::Variable v) {
  Expression e;
  e.kind = ExprKind::Variable;
  e.variable = std::move(v);
  return e;
}
Expression Expression::unary(ExprKind kind, Expression operand) {
  // Filled with push_back because a braced list would copy the operand, and with it the whole tree
  // below.
  std::vector<Expression> args;
  args.push_back(std::move(operand));
  return node(kind, std::move(args));
}
Expression Expression::binary(ExprKind kind, Expression left, Expression right) {
  std::vector<Expression> args;
  args.push_back(std::move(left));
  args.push_back(std::move(right));
  return node(kind, std::move(args));
}
Expression Expression::not_equal(Expression left, Expression right) {
  // a != b is held as Not over Equal; an error in the comparison stays an error under SPARQL's
  // negation.
  return unary(ExprKind::Not, binary(ExprKind::Equal, std::move(left), std::move(right)));
}
Expression Expression::in(Expression operand, std::vector<Expression> list) {
  // The tested operand goes first: x IN (1, 2) holds x, 1, 2, and an empty list leaves x alone.
  list.insert(list.begin(), std::move(operand));
  return node(ExprKind::In, std::move(list));
}
Expression Expression::exists(GraphPattern pattern) {
  Expression e;
  e.kind = ExprKind::Exists;
  e.pattern = PatternBox(std::move(pattern));
  return e;
}
Expression Expression::bound(sparql::Variable v) {
  Expression e;
  e.kind = ExprKind::Bound;
  // Held as a variable, not as an operand, since BOUND asks about the binding itself, and
  // evaluating an unbound variable is an error.
  e.variable = std::move(v);
  return e;
}
Expression Expression::if_then_else(Expression cond, Expression then, Expression otherwise) {
  std::vector<Expression> args;
  args.push_back(std::move(cond));
  args.push_back(std::move(then));
  args.push_back(std::move(otherwise));
  return node(ExprKind::If, std::move(args));
}
Expression Expression::coalesce(std::vector<Expression> args) {
  return node(ExprKind::Coalesce, std::move(args));
}
Expression Expression::call(Function f, std::vector<Expression> args) {
  Expression e = node(ExprKind::FunctionCall, std::move(args));
  e.function = f;
  return e;
}
Expression Expression::custom_call(rdf::Term iri, std::vector<Expression> args) {
  Expression e = node(ExprKind::FunctionCall, std::move(args));
  e.function = Function::Custom;
  // This field carries the function's IRI here but the value in a constant; kind tells the two
  // apart.
  e.term = std::move(iri);
  return e;
}

bool operator==(const Expression& a, const Expression& b) {
  // Boxes compare by pointee, so this descends both trees. Operand order counts: a = b and b = a
  // are different expressions. A field added to Expression has to be compared here too, or nodes
  // that differ in it would be equal.
  return a.kind == b.kind && a.term == b.term && a.variable == b.variable &&
         a.function == b.function && a.operands == b.operands && a.pattern == b.pattern;
}

}  // namespace vezuzo::sparql
