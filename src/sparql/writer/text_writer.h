#pragma once
// Internal: the state shared by the writer's files (output buffer, line
// indentation, the aggregates that stand for variables at one SELECT level).

#include <string>
#include <unordered_map>

#include "sparql/algebra/query.h"

namespace vezuzo::sparql::detail {

class TextWriter {
 public:
  std::string out;

  // Terms, expressions, paths (write_terms.cpp).
  void term(const rdf::Term& t);
  void term_pattern(const TermPattern& t);
  void variable(const Variable& v);
  // Parenthesized when its precedence is below min_level (1 takes anything).
  void expression(const Expression& e, int min_level = 1);
  // An expression in parentheses, as FILTER, HAVING and ORDER BY want it.
  void bracketed_expression(const Expression& e);
  void aggregate(const Aggregate& a);
  void path(const PropertyPath& p, int level);
  void triple(const TriplePattern& t);

  // Patterns (write_patterns.cpp).
  void group(const GraphPattern& p);
  void contents(const GraphPattern& p);
  void elements(const GraphPattern& p);
  void join_element(const GraphPattern& p);
  void run_item(const GraphPattern& p);
  void values(const Values& v);
  // One SELECT level (Slice, Distinct, Project, ... down to WHERE).
  void select_level(const GraphPattern& p, const Query* top);
  // The modifiers of a CONSTRUCT, ASK or DESCRIBE over their WHERE pattern.
  void other_form(const Query& q);

  void newline();
  void open_block() {
    out += '{';
    ++indent_;
  }
  void close_block() {
    --indent_;
    newline();
    out += '}';
  }

  // Aggregate results of the SELECT level being written, by variable name.
  std::unordered_map<std::string, const Aggregate*> aggregates;
  enum class LastItem { None, Bgp, Path, Other };
  LastItem last = LastItem::None;

 private:
  int indent_ = 0;
};

bool is_subselect_node(const GraphPattern& p);

}  // namespace vezuzo::sparql::detail
