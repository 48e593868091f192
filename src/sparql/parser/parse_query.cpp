// Query forms, prologue, SELECT clauses and the token helpers of the parser.
#include <algorithm>
#include <charconv>
#include <cstring>

#include "base/text.h"
#include "rdf/iri.h"
#include "sparql/algebra/scope.h"
#include "sparql/parser/parser_state.h"

namespace vezuzo::sparql {

namespace detail {

namespace {

// Puts a token into words for error messages. A prefixed name is joined again from its two parts,
// so text "ex" and local "cat" give ex:cat. A string literal is named by its kind alone, without
// its content. Words, numbers and punctuation fall to the default and are quoted.
std::string describe(const Token& t) {
  switch (t.kind) {
    case TokenKind::End: return "end of query";
    case TokenKind::Iri: return "<" + t.text + ">";
    case TokenKind::PrefixedName: return t.text + ":" + t.local;
    case TokenKind::BlankLabel: return "_:" + t.text;
    case TokenKind::Var: return "?" + t.text;
    case TokenKind::LangTag: return "@" + t.text;
    case TokenKind::String: return "string";
    default: return "'" + t.text + "'";
  }
}

}  // namespace

// The token list must not be empty, since peek() and take() fall back on its last element. A later
// pair for the same prefix overwrites an earlier one. Blank node labels are gathered over the
// whole query up front, so fresh_blank() also avoids those written further on.
Parser::Parser(std::vector<Token> tokens, const ParseOptions& options)
    : tokens_(std::move(tokens)), base_(options.base_iri) {
  for (const auto& [prefix, ns] : options.prefixes) prefixes_[prefix] = ns;
  for (const auto& t : tokens_)
    if (t.kind == TokenKind::BlankLabel) written_labels_.insert(t.text);
}

// Matches in any letter case, but only on Word tokens, so a string or variable with the same text
// is not taken for a keyword.
bool Parser::is_word(std::string_view w, std::size_t ahead) const {
  const Token& t = peek(ahead);
  return t.kind == TokenKind::Word && base::ascii_equal_ignoring_case(t.text, w);
}
bool Parser::accept_punct(std::string_view p) {
  if (!is_punct(p)) return false;
  take();
  return true;
}
bool Parser::accept_word(std::string_view w) {
  if (!is_word(w)) return false;
  take();
  return true;
}
// On a mismatch the token stays in place, and the error points at it.
base::Status Parser::expect_punct(std::string_view p) {
  if (accept_punct(p)) return {};
  std::string quoted(1, '\'');
  quoted += p;
  quoted += '\'';
  return unexpected(quoted);
}
base::Status Parser::expect_word(std::string_view w) {
  if (accept_word(w)) return {};
  return unexpected(std::string(w));
}
base::Error Parser::error_at(const Token& t, std::string message) const {
  return base::fail(message + position_suffix(t.line, t.column));
}
// Describes the current token, so call it before take() moves past the offending one.
base::Error Parser::unexpected(std::string_view expected) const {
  return error_at(peek(), "unexpected " + describe(peek()) + ", expected " + std::string(expected));
}
// Counts first and compares after, so 256 open levels pass and the 257th fails.
base::Status Parser::enter() {
  if (++depth_ > kMaxNesting) {
    const Token& t = peek();
    return base::fail("query nesting too deep" + position_suffix(t.line, t.column));
  }
  return {};
}

// Joins '.', the stem and a counter: stem "x" with the counter at 3 gives ".x3". All stems share
// the counter, so no number comes twice. A SPARQL variable name cannot begin with '.', which keeps
// these names apart from written ones.
Variable Parser::fresh_internal(std::string_view stem) {
  std::string name(1, '.');
  name += stem;
  name += std::to_string(next_internal_++);
  return Variable(std::move(name));
}

// SELECT is consumed here because select_body() starts behind the keyword; the other forms are
// only peeked at, and their functions take the keyword themselves.
base::Result<Query> Parser::parse() {
  VZ_TRY(prologue());
  Query q;
  if (accept_word("SELECT")) {
    VZ_ASSIGN_OR_RETURN(q.pattern, select_body(&q));
    q.form = QueryForm::Select;
  } else if (is_word("CONSTRUCT")) {
    VZ_ASSIGN_OR_RETURN(q, construct_query());
  } else if (is_word("DESCRIBE")) {
    VZ_ASSIGN_OR_RETURN(q, describe_query());
  } else if (is_word("ASK")) {
    VZ_ASSIGN_OR_RETURN(q, ask_query());
  } else {
    return unexpected("SELECT, CONSTRUCT, DESCRIBE or ASK");
  }
  if (peek().kind != TokenKind::End) return unexpected("end of query");
  // Set after the branches, because CONSTRUCT, DESCRIBE and ASK replace q as a whole.
  q.base_iri = base_;
  // enter() bounds brackets, not chains: a path such as p/p/p adds a tree level per step without
  // any nesting, so the finished tree is measured as well.
  if (algebra_depth(q) > kMaxAlgebraDepth)
    return base::fail("query nesting too deep (more than " + std::to_string(kMaxAlgebraDepth) +
                      " nested operations)");
  return q;
}

// Declarations take effect in written order. A BASE changes how later relative IRIs resolve, but
// leaves prefixes declared before it as they are, since their namespaces are stored already
// resolved.
base::Status Parser::prologue() {
  while (true) {
    if (accept_word("BASE")) {
      const Token& t = peek();
      if (t.kind != TokenKind::Iri) return unexpected("an IRI after BASE");
      take();
      // Resolved against the base in force so far, so a second BASE may be relative to the first.
      VZ_ASSIGN_OR_RETURN(rdf::Term resolved, resolve(t, t.text));
      base_ = std::string(resolved.value());
    } else if (accept_word("PREFIX")) {
      const Token& name = peek();
      if (name.kind != TokenKind::PrefixedName || !name.local.empty())
        return unexpected("a prefix name ending in ':'");
      take();
      const Token& t = peek();
      if (t.kind != TokenKind::Iri) return unexpected("an IRI for the prefix");
      take();
      VZ_ASSIGN_OR_RETURN(rdf::Term resolved, resolve(t, t.text));
      prefixes_[name.text] = std::string(resolved.value());
    } else {
      return {};
    }
  }
}

base::Status Parser::dataset_clauses(Query& q) {
  while (accept_word("FROM")) {
    bool named = accept_word("NAMED");
    VZ_ASSIGN_OR_RETURN(rdf::Term graph, iri());
    // The dataset is created by the first FROM, so a query without any keeps it unset, which
    // differs from a dataset with empty graph lists.
    if (!q.dataset) q.dataset.emplace();
    (named ? q.dataset->named_graphs : q.dataset->default_graphs).push_back(std::move(graph));
  }
  return {};
}

// Takes either '*' or a list of variables and "(expression AS ?v)" items, ending at the first
// token that starts neither. DISTINCT and REDUCED exclude each other.
base::Result<SelectClause> Parser::select_clause() {
  SelectClause c;
  if (accept_word("DISTINCT")) {
    c.distinct = true;
  } else if (accept_word("REDUCED")) {
    c.reduced = true;
  }
  if (accept_punct("*")) {
    c.star = true;
    return c;
  }
  while (true) {
    const Token& t = peek();
    if (t.kind == TokenKind::Var) {
      take();
      c.items.push_back({Variable(t.text), std::nullopt, t});
    } else if (is_punct("(")) {
      take();
      VZ_TRY(enter());
      VZ_ASSIGN_OR_RETURN(Expression e, expression());
      VZ_TRY(expect_word("AS"));
      // The item keeps the token of the variable after AS, not that of the opening bracket.
      const Token& at = peek();
      VZ_ASSIGN_OR_RETURN(Variable v, var());
      VZ_TRY(expect_punct(")"));
      leave();
      c.items.push_back({std::move(v), std::move(e), at});
    } else {
      break;
    }
  }
  if (c.items.empty()) return unexpected("a variable, '(' or '*' in the SELECT clause");
  return c;
}

// Switches aggregates_ by phase: this level's scope for the SELECT clause, null for the dataset
// and WHERE, then the same scope again for the modifiers, so bindings from all expressions of the
// level end up together. The scope lives on this stack frame, so the pointer must be put back
// before returning.
base::Result<GraphPattern> Parser::select_body(Query* top) {
  AggregateScope scope;
  AggregateScope* outer = aggregates_;
  // A sub-SELECT inside an aggregate's argument has aggregates of its own.
  bool outer_in_aggregate = in_aggregate_;
  in_aggregate_ = false;
  aggregates_ = &scope;
  VZ_ASSIGN_OR_RETURN(SelectClause clause, select_clause());
  aggregates_ = nullptr;
  if (top) VZ_TRY(dataset_clauses(*top));
  VZ_ASSIGN_OR_RETURN(GraphPattern where, where_clause());
  aggregates_ = &scope;
  // Kept as a result rather than unwrapped, so the outer state is restored on failure too.
  auto result = solution_modifiers(std::move(where), &clause);
  aggregates_ = outer;
  in_aggregate_ = outer_in_aggregate;
  return result;
}

// Handles two forms: a template in braces followed by its own WHERE pattern, and the short
// CONSTRUCT WHERE { ... }, where one block serves as both.
base::Result<Query> Parser::construct_query() {
  take();
  Query q;
  q.form = QueryForm::Construct;
  if (is_punct("{")) {
    VZ_ASSIGN_OR_RETURN(q.construct_template, construct_template());
    VZ_TRY(dataset_clauses(q));
    VZ_ASSIGN_OR_RETURN(GraphPattern where, where_clause());
    VZ_ASSIGN_OR_RETURN(q.pattern, solution_modifiers(std::move(where), nullptr));
    return q;
  }
  VZ_TRY(dataset_clauses(q));
  VZ_TRY(expect_word("WHERE"));
  new_blank_scope();
  VZ_ASSIGN_OR_RETURN(q.construct_template, construct_template());
  // The pattern is built from the template's triples, which remain in q as the template. Paths
  // cannot occur, because the block is read with the template rules.
  GraphPattern where = GraphPattern::bgp(q.construct_template);
  VZ_ASSIGN_OR_RETURN(q.pattern, solution_modifiers(std::move(where), nullptr));
  return q;
}

base::Result<Query> Parser::describe_query() {
  take();
  Query q;
  q.form = QueryForm::Describe;
  if (!accept_punct("*")) {
    while (peek().kind == TokenKind::Var || at_iri()) {
      VZ_ASSIGN_OR_RETURN(TermPattern t, var_or_iri());
      q.describe_targets.push_back(std::move(t));
    }
    if (q.describe_targets.empty()) return unexpected("a variable, an IRI or '*'");
  }
  VZ_TRY(dataset_clauses(q));
  // WHERE is optional for DESCRIBE; without it the modifiers are applied to a default-constructed
  // pattern.
  GraphPattern where;
  if (is_word("WHERE") || is_punct("{")) {
    VZ_ASSIGN_OR_RETURN(where, where_clause());
  }
  VZ_ASSIGN_OR_RETURN(q.pattern, solution_modifiers(std::move(where), nullptr));
  return q;
}

base::Result<Query> Parser::ask_query() {
  take();
  Query q;
  q.form = QueryForm::Ask;
  VZ_TRY(dataset_clauses(q));
  VZ_ASSIGN_OR_RETURN(GraphPattern where, where_clause());
  VZ_ASSIGN_OR_RETURN(q.pattern, solution_modifiers(std::move(where), nullptr));
  return q;
}

}  // namespace detail

namespace {

// The caller's namespaces are taken as PREFIX lines would take them: a
// relative one resolves against the base. Characters that an IRI in query
// text cannot hold are refused, so the written-back text always parses.
base::Result<ParseOptions> checked_options(const ParseOptions& options) {
  ParseOptions checked;
  checked.base_iri = options.base_iri;
  checked.prefixes.reserve(options.prefixes.size());
  // Pairs keep their order, duplicates included, so the Parser constructor can still let the later
  // one win.
  for (const auto& [prefix, ns] : options.prefixes) {
    std::string full = ns;
    if (!rdf::has_iri_scheme(ns)) {
      if (!options.base_iri)
        return base::fail("relative namespace IRI <" + ns + "> for prefix '" + prefix +
                          ":' without a base IRI");
      auto resolved = rdf::resolve_iri(*options.base_iri, ns);
      if (!resolved.ok())
        return base::fail("invalid namespace IRI for prefix '" + prefix +
                          ":': " + resolved.error().message);
      full = std::move(*resolved);
    }
    for (char c : full) {
      // Without the cast, a signed char would make bytes of non-ASCII UTF-8 negative: 0xC3 would
      // be -61, fall under 0x20 and be refused.
      auto u = static_cast<unsigned char>(c);
      if (u <= 0x20 || std::strchr("<>\"{}|^`\\", c))
        return base::fail("invalid namespace IRI for prefix '" + prefix + ":': character '" +
                          std::string(1, c) + "' not allowed in an IRI");
    }
    checked.prefixes.emplace_back(prefix, std::move(full));
  }
  return checked;
}

}  // namespace

// The base is validated first because checked_options() resolves relative namespaces against it.
// Errors in the options are therefore reported before the query text is looked at.
base::Result<Query> parse_query(std::string_view text, const ParseOptions& options) {
  if (options.base_iri) {
    auto valid = rdf::validate_absolute_iri(*options.base_iri);
    if (!valid.ok()) return base::fail("invalid base IRI: " + valid.error().message);
  }
  VZ_ASSIGN_OR_RETURN(ParseOptions checked, checked_options(options));
  VZ_ASSIGN_OR_RETURN(std::vector<Token> tokens, tokenize(text));
  detail::Parser parser(std::move(tokens), checked);
  return parser.parse();
}

}  // namespace vezuzo::sparql
