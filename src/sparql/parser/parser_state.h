#pragma once
// Internal: the recursive-descent parser shared by the parse_*.cpp files.
// Not part of the public interface; use query_parser.h.

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "sparql/algebra/query.h"
#include "sparql/parser/lexer.h"
#include "sparql/parser/query_parser.h"

namespace vezuzo::sparql::detail {

// One item of a triples block: a triple or a path pattern, in written order.
struct TriplesItem {
  std::optional<TriplePattern> triple;
  std::optional<PathPattern> path;
};

// Aggregates met while parsing the expressions of one SELECT level.
struct AggregateScope {
  std::vector<AggregateBinding> bindings;
};

// A predicate position: a variable or a path (a plain IRI is a path too).
struct Verb {
  std::optional<Variable> variable;
  PropertyPath path;
};

struct SelectItem {
  Variable variable;
  std::optional<Expression> expression;
  Token at;
};

struct SelectClause {
  bool distinct = false;
  bool reduced = false;
  bool star = false;
  std::vector<SelectItem> items;
};

class Parser {
 public:
  Parser(std::vector<Token> tokens, const ParseOptions& options);
  base::Result<Query> parse();

  // Token access.
  const Token& peek(std::size_t ahead = 0) const {
    std::size_t i = pos_ + ahead;
    return i < tokens_.size() ? tokens_[i] : tokens_.back();
  }
  const Token& take() { return tokens_[pos_ < tokens_.size() - 1 ? pos_++ : pos_]; }
  bool is_punct(std::string_view p, std::size_t ahead = 0) const {
    const Token& t = peek(ahead);
    return t.kind == TokenKind::Punct && t.text == p;
  }
  bool is_word(std::string_view w, std::size_t ahead = 0) const;
  bool accept_punct(std::string_view p);
  bool accept_word(std::string_view w);
  base::Status expect_punct(std::string_view p);
  base::Status expect_word(std::string_view w);
  base::Error error_at(const Token& t, std::string message) const;
  base::Error unexpected(std::string_view expected) const;

  // Nesting guard: enter() fails past kMaxNesting; leave() on every exit.
  base::Status enter();
  void leave() { --depth_; }

  // Query level (parse_query.cpp).
  base::Status prologue();
  base::Result<Query> select_query();
  base::Result<Query> construct_query();
  base::Result<Query> describe_query();
  base::Result<Query> ask_query();
  base::Status dataset_clauses(Query& q);
  // After "SELECT": the clause, dataset (top level only), WHERE, modifiers
  // and VALUES of one SELECT level, as its algebra.
  base::Result<GraphPattern> select_body(Query* top);
  base::Result<SelectClause> select_clause();
  // Grouping, HAVING, VALUES, select expressions, ORDER BY, projection and
  // slicing over the WHERE pattern; select is null for the other forms.
  base::Result<GraphPattern> solution_modifiers(GraphPattern where, SelectClause* select);
  base::Result<std::optional<Values>> values_clause();
  base::Result<Values> data_block();

  // Graph patterns (parse_group.cpp).
  // With own_filters, the group's own FILTERs are handed back there instead
  // of wrapping the result (OPTIONAL makes them its condition).
  base::Result<GraphPattern> group_graph_pattern(std::optional<Expression>* own_filters = nullptr);
  base::Result<GraphPattern> group_body(std::optional<Expression>* own_filters = nullptr);
  base::Result<GraphPattern> where_clause();

  // Triples (parse_triples.cpp).
  // Returns whether the block ended with a '.'.
  base::Result<bool> triples_block(std::vector<TriplesItem>& out, bool allow_paths);
  bool at_triples_start() const;
  base::Status triples_same_subject(std::vector<TriplesItem>& out, bool allow_paths);
  base::Status property_list(const TermPattern& subject, std::vector<TriplesItem>& out,
                             bool allow_paths, bool required);
  base::Status object_list(const TermPattern& subject, const Verb& verb,
                           std::vector<TriplesItem>& out, bool allow_paths);
  bool at_verb(bool allow_paths) const;
  base::Result<TermPattern> graph_node(std::vector<TriplesItem>& out, bool allow_paths);
  base::Result<PropertyPath> path_alternative();
  base::Result<PropertyPath> path_sequence();
  base::Result<PropertyPath> path_elt_or_inverse();
  base::Result<PropertyPath> path_primary();
  base::Result<std::vector<TriplePattern>> construct_template();
  void emit(std::vector<TriplesItem>& out, const TermPattern& s, const Verb& verb,
            const TermPattern& o);

  // Terms.
  base::Result<rdf::Term> iri();
  bool at_iri() const;
  base::Result<rdf::Term> resolve(const Token& t, std::string_view reference);
  base::Result<rdf::Term> literal();
  bool at_literal() const;
  base::Result<TermPattern> var_or_term();
  base::Result<TermPattern> var_or_iri();
  base::Result<Variable> var();
  rdf::Term blank_from_label(const Token& t);
  rdf::Term fresh_blank();
  base::Status check_blank_scope(const Token& t);
  void new_blank_scope() { ++blank_scope_; }

  // Expressions (parse_expression.cpp).
  base::Result<Expression> expression();
  base::Result<Expression> and_expression();
  base::Result<Expression> relational_expression();
  base::Result<Expression> additive_expression();
  base::Result<Expression> multiplicative_expression();
  base::Result<Expression> unary_expression();
  base::Result<Expression> primary_expression();
  base::Result<Expression> bracketted_expression();
  base::Result<Expression> builtin_call();
  base::Result<Expression> iri_or_function();
  base::Result<std::vector<Expression>> arg_list(bool* distinct);
  base::Result<std::vector<Expression>> expression_list();
  base::Result<Expression> aggregate();
  bool at_builtin() const;
  // FILTER / HAVING / ORDER BY constraint: bracketed expression or a call.
  base::Result<Expression> constraint();

  Variable fresh_internal(std::string_view stem);

  std::vector<Token> tokens_;
  std::size_t pos_ = 0;
  std::unordered_map<std::string, std::string> prefixes_;
  std::optional<std::string> base_;
  std::size_t depth_ = 0;

  std::unordered_set<std::string> written_labels_;
  std::unordered_map<std::string, std::uint64_t> label_scopes_;
  std::uint64_t blank_scope_ = 0;
  std::uint64_t next_blank_ = 0;
  std::uint64_t next_internal_ = 0;

  // Where aggregates may stand (SELECT, HAVING, ORDER BY of a SELECT level).
  AggregateScope* aggregates_ = nullptr;
  bool in_aggregate_ = false;
  // Blank-node labels of CONSTRUCT templates are not scoped to a pattern.
  bool in_template_ = false;
};

}  // namespace vezuzo::sparql::detail
