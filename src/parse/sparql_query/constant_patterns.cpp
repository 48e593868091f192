/*
 * Walks a whole parsed query and test-compiles the regular expressions already fixed in its text.
 * Two explicit stacks hold the pending patterns and expressions, and visiting either kind may push
 * onto both. Each function call met goes to check_call, whose first failure ends the walk. The
 * stacks hold plain pointers into the query, which is only read.
 */
#include "parse/sparql_query/constant_patterns.h"

#include <string>
#include <type_traits>
#include <vector>

#include "rdf/vocabulary.h"
#include "sparql/eval/functions/regex.h"

namespace vezuzo::parse::sparql_query {

namespace {

using sparql::Expression;
using sparql::GraphPattern;

// A plain string constant, as REGEX takes its pattern and flags; others are
// the expression's own error when it runs.
const rdf::Term* string_constant(const Expression& e) {
  if (e.kind != sparql::ExprKind::Constant || !e.term.is_literal()) return nullptr;
  return e.term.datatype_iri() == rdf::kXsdString ? &e.term : nullptr;
}

base::Status check_call(const Expression& call) {
  bool regex = call.function == sparql::Function::Regex;
  if (!regex && call.function != sparql::Function::Replace) return {};
  // Operand 0 is the text searched. REGEX(text, pattern, flags) has its flags at 2; REPLACE(text,
  // pattern, replacement, flags) has them at 3.
  std::size_t pattern_at = 1, flags_at = regex ? 2 : 3;
  if (call.size() <= pattern_at) return {};
  std::string_view name = sparql::function_info(call.function).name;
  const rdf::Term* flags = nullptr;
  if (call.size() > flags_at) {
    flags = string_constant(call.operand(flags_at));
    if (!flags) return {};  // flags known only when it runs
    if (auto letter = sparql::unknown_regex_flag(flags->value()))
      return base::fail(std::string(name) + ": invalid regular expression flags \"" +
                        std::string(flags->value()) + "\": unknown flag " + *letter);
  }
  const rdf::Term* pattern = string_constant(call.operand(pattern_at));
  if (!pattern) return {};
  // The pattern is compiled together with its flags, or with an empty view when the call has none,
  // because flags can change how a pattern is read.
  auto compiled = sparql::Regex::prepare(pattern->value(), flags ? flags->value() : std::string_view());
  if (!compiled->regex) return base::fail(std::string(name) + ": " + compiled->message);
  return {};
}

}  // namespace

base::Status check_constant_patterns(const sparql::Query& query) {
  std::vector<const GraphPattern*> patterns{&query.pattern};
  std::vector<const Expression*> expressions;
  auto push = [&](const Expression& e) { expressions.push_back(&e); };
  while (!patterns.empty() || !expressions.empty()) {
    // Pending expressions are emptied before the next pattern. The loop needs both stacks empty to
    // end, since an EXISTS in the last expression puts a pattern back on the other one.
    if (!expressions.empty()) {
      const Expression* e = expressions.back();
      expressions.pop_back();
      if (e->kind == sparql::ExprKind::FunctionCall) VZ_TRY(check_call(*e));
      if (e->kind == sparql::ExprKind::Exists && e->pattern) patterns.push_back(&*e->pattern);
      for (const auto& operand : e->operands) push(*operand);
      continue;
    }
    const GraphPattern* p = patterns.back();
    patterns.pop_back();
    std::visit(
        [&](const auto& n) {
          using T = std::decay_t<decltype(n)>;
          // These tests pick the children by the members a node type has, so a type with left and
          // right, or with inner, is followed without being named here.
          if constexpr (requires { n.left; }) {
            patterns.push_back(&*n.left);
            patterns.push_back(&*n.right);
          }
          if constexpr (requires { n.inner; }) patterns.push_back(&*n.inner);
          // The expression of a LeftJoin may be absent, so it needs its own branch ahead of the
          // general one, which passes the member on as a plain expression.
          if constexpr (std::is_same_v<T, sparql::LeftJoin>) {
            if (n.expression) push(*n.expression);
          } else if constexpr (requires { n.expression; }) {
            push(n.expression);
          }
          if constexpr (std::is_same_v<T, sparql::OrderBy>) {
            for (const auto& c : n.conditions) push(c.expression);
          }
          if constexpr (std::is_same_v<T, sparql::Group>) {
            for (const auto& a : n.aggregates)
              if (a.aggregate.expression) push(*a.aggregate.expression);
          }
        },
        p->node);
  }
  return {};
}

}  // namespace vezuzo::parse::sparql_query
