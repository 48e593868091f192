// Terms, expressions and property paths as query text.
#include <string_view>
#include <vector>

#include "rdf/vocabulary.h"
#include "rdf/write/turtle_writer.h"
#include "sparql/writer/text_writer.h"

namespace vezuzo::sparql::detail {

namespace {

// Null means that the kind is not a binary operator. The spaces are part of the syntax: without
// one after "<", the following text could be read as the start of an IRI.
const char* binary_operator(ExprKind k) {
  switch (k) {
    case ExprKind::Or: return " || ";
    case ExprKind::And: return " && ";
    case ExprKind::Equal: return " = ";
    case ExprKind::Greater: return " > ";
    case ExprKind::GreaterOrEqual: return " >= ";
    case ExprKind::Less: return " < ";
    case ExprKind::LessOrEqual: return " <= ";
    case ExprKind::Add: return " + ";
    case ExprKind::Subtract: return " - ";
    case ExprKind::Multiply: return " * ";
    case ExprKind::Divide: return " / ";
    default: return nullptr;
  }
}

}  // namespace

void TextWriter::term(const rdf::Term& t) {
  switch (t.kind()) {
    case rdf::TermKind::Iri:
      out += '<';
      rdf::append_escaped_iri(out, t.value());
      out += '>';
      return;
    case rdf::TermKind::Blank:
      out += "_:";
      out += t.value();
      return;
    case rdf::TermKind::Literal: break;
  }
  std::string_view dt = t.datatype_iri();
  // Literals with a shorthand form are written without quotes or datatype, so this test has to
  // come before the quoted form.
  if (rdf::has_bare_form(t)) {
    out += t.value();
    return;
  }
  out += '"';
  rdf::append_escaped_literal(out, t.value());
  out += '"';
  // A language tag already implies the datatype, so it is checked first and no datatype follows,
  // as in "abc"@en. A plain string needs no suffix either, because that is what a bare quoted
  // literal means.
  if (t.has_language()) {
    out += '@';
    out += t.language();
  } else if (dt != rdf::kXsdString) {
    out += "^^<";
    rdf::append_escaped_iri(out, dt);
    out += '>';
  }
}

void TextWriter::variable(const Variable& v) {
  out += '?';
  // A made-up name cannot be written; code that builds one gets a writable twin.
  if (v.is_internal()) {
    // The first character of the name is replaced by an underscore and the rest is kept, so a name
    // ending in "agg0" after its marker becomes ?_agg0. The name must not be empty.
    out += '_';
    out += std::string_view(v.name).substr(1);
  } else {
    out += v.name;
  }
}

// Goes straight to variable() and skips the aggregates map, since a term in a pattern can never be
// an aggregate call.
void TextWriter::term_pattern(const TermPattern& t) {
  if (t.is_variable()) {
    variable(t.variable());
  } else {
    term(t.term());
  }
}

void TextWriter::triple(const TriplePattern& t) {
  term_pattern(t.subject);
  out += ' ';
  term_pattern(t.predicate);
  out += ' ';
  term_pattern(t.object);
  out += " .";
}

void TextWriter::aggregate(const Aggregate& a) {
  if (a.function == AggregateFunction::Custom) {
    term(a.custom_iri);
  } else {
    out += aggregate_name(a.function);
  }
  out += '(';
  if (a.distinct) out += "DISTINCT ";
  // No expression stands for "*", as in COUNT(*).
  if (a.expression) {
    expression(*a.expression);
  } else {
    out += '*';
  }
  if (a.separator) {
    out += " ; SEPARATOR=";
    // Writing the separator as a literal term gives it the same quoting and escaping as other
    // strings.
    term(rdf::Term::literal(*a.separator));
  }
  out += ')';
}

// Precedence levels of the grammar: 1 ||, 2 &&, 3 comparisons and IN,
// 4 + -, 5 * /, 6 unary, 7 primary. An operand is parenthesized only when
// its level is below the one its position asks for.
int expression_level(const Expression& e) {
  switch (e.kind) {
    case ExprKind::Or: return 1;
    case ExprKind::And: return 2;
    case ExprKind::Equal:
    case ExprKind::Greater:
    case ExprKind::GreaterOrEqual:
    case ExprKind::Less:
    case ExprKind::LessOrEqual:
    case ExprKind::In: return 3;
    case ExprKind::Add:
    case ExprKind::Subtract: return 4;
    case ExprKind::Multiply:
    case ExprKind::Divide: return 5;
    case ExprKind::UnaryPlus:
    case ExprKind::UnaryMinus: return 6;
    // The level follows the text that will be written, not the node. Not over Equal prints as "a
    // != b" and ranks as a comparison: it needs no parentheses under && but gets them under +. NOT
    // EXISTS counts as a primary, and the remaining cases start with "!".
    case ExprKind::Not: {
      ExprKind inner = e.operand(0).kind;
      if (inner == ExprKind::Equal || inner == ExprKind::In) return 3;
      return inner == ExprKind::Exists ? 7 : 6;
    }
    default: return 7;
  }
}

void TextWriter::expression(const Expression& e, int min_level) {
  int own = expression_level(e);
  // The second call asks for level 1, which every expression meets, so one pair of parentheses is
  // added and the recursion ends.
  if (own < min_level) {
    out += '(';
    expression(e, 1);
    out += ')';
    return;
  }
  // from skips leading operands: IN keeps the tested value as operand 0 and its list from operand
  // 1 on.
  auto list_of = [&](const Expression& x, std::size_t from) {
    out += '(';
    for (std::size_t i = from; i < x.size(); ++i) {
      if (i > from) out += ", ";
      expression(x.operand(i), 1);
    }
    out += ')';
  };
  auto list = [&](std::size_t from) { list_of(e, from); };
  switch (e.kind) {
    case ExprKind::Constant: term(e.term); return;
    case ExprKind::Variable: {
      // In SELECT, HAVING and ORDER BY an aggregate's result is held by a variable, and the call
      // it stands for is printed instead. BOUND below skips this lookup because its syntax accepts
      // only a variable.
      auto it = aggregates.find(e.variable.name);
      if (it != aggregates.end()) {
        aggregate(*it->second);
      } else {
        variable(e.variable);
      }
      return;
    }
    case ExprKind::SameTerm:
      out += "sameTerm";
      list(0);
      return;
    case ExprKind::UnaryPlus:
    case ExprKind::UnaryMinus:
      // Always bracketed: "-1" would read back as a negative literal.
      out += e.kind == ExprKind::UnaryPlus ? "+(" : "-(";
      expression(e.operand(0), 1);
      out += ')';
      return;
    case ExprKind::Not: {
      const Expression& inner = e.operand(0);
      if (inner.kind == ExprKind::Equal) {
        // Both sides ask for level 4, so a nested comparison is bracketed: (a = b) != c.
        expression(inner.operand(0), 4);
        out += " != ";
        expression(inner.operand(1), 4);
      } else if (inner.kind == ExprKind::Exists) {
        out += "NOT EXISTS ";
        group(*inner.pattern);
      } else if (inner.kind == ExprKind::In) {
        expression(inner.operand(0), 4);
        out += " NOT IN ";
        list_of(inner, 1);
      } else {
        out += '!';
        // "!" takes only a primary, so !(a && b) keeps its parentheses and a double negation is
        // written !(!a).
        expression(inner, 7);
      }
      return;
    }
    case ExprKind::In:
      expression(e.operand(0), 4);
      out += " IN ";
      list(1);
      return;
    case ExprKind::Exists:
      out += "EXISTS ";
      group(*e.pattern);
      return;
    case ExprKind::Bound:
      out += "BOUND(";
      variable(e.variable);
      out += ')';
      return;
    case ExprKind::If:
      out += "IF";
      list(0);
      return;
    case ExprKind::Coalesce:
      out += "COALESCE";
      list(0);
      return;
    case ExprKind::FunctionCall:
      if (e.function == Function::Custom) {
        term(e.term);
      } else {
        out += function_info(e.function).name;
      }
      list(0);
      return;
    default: break;
  }
  // Comparisons do not chain; the other levels read left-nested chains back
  // as written, so ((a || b) || c) is written a || b || c, without recursion.
  std::vector<const Expression*> spine{&e};
  // For a - b + c the spine holds the Add and then the Subtract. The loop below walks it from the
  // back and prints a, then " - b", then " + c".
  if (own != 3) {
    while (expression_level(spine.back()->operand(0)) == own &&
           binary_operator(spine.back()->operand(0).kind) != nullptr)
      spine.push_back(&spine.back()->operand(0));
  }
  expression(spine.back()->operand(0), own == 3 ? 4 : own);
  for (std::size_t i = spine.size(); i-- > 0;) {
    out += binary_operator(spine[i]->kind);
    // The right operand must bind tighter than its operator. In a - (b - c) the inner level 4 is
    // below the 5 asked for, so the parentheses stay and the value does not change.
    expression(spine[i]->operand(1), own + 1);
  }
}

void TextWriter::bracketed_expression(const Expression& e) {
  out += '(';
  expression(e, 1);
  out += ')';
}

// level: 0 alternative, 1 sequence, 2 element (inverse allowed), 3 primary.
void TextWriter::path(const PropertyPath& p, int level) {
  int own = 3;
  switch (p.kind) {
    case PathKind::Alternative: own = 0; break;
    case PathKind::Sequence: own = 1; break;
    case PathKind::Inverse: own = 2; break;
    case PathKind::ZeroOrMore:
    case PathKind::OneOrMore:
    case PathKind::ZeroOrOne: own = 2; break;
    default: own = 3; break;
  }
  // A modifier applies to a primary; "^" to a primary with its modifier.
  bool paren = own < level || (level == 3 && own == 2);
  if (paren) out += '(';
  switch (p.kind) {
    case PathKind::Iri: term(p.iri); break;
    case PathKind::Alternative:
      // The left side may be another alternative, but a right one is bracketed, so a|b|c and
      // a|(b|c) remain different trees. Sequences follow the same scheme one level up.
      path(p.operand(0), 0);
      out += '|';
      path(p.operand(1), 1);
      break;
    case PathKind::Sequence:
      path(p.operand(0), 1);
      out += '/';
      path(p.operand(1), 2);
      break;
    case PathKind::Inverse:
      out += '^';
      // A modifier binds tighter than "^", so ^a* already means the inverse of a* and needs no
      // parentheses. An inverse directly under another gets them, as in ^(^a).
      path(p.operand(0), p.operand(0).kind == PathKind::Inverse ? 3 : 2);
      break;
    case PathKind::ZeroOrMore:
    case PathKind::OneOrMore:
    case PathKind::ZeroOrOne:
      // Asking for a primary brackets compound operands: (a/b)+, (^a)* and (a*)?.
      path(p.operand(0), 3);
      out += p.kind == PathKind::ZeroOrMore ? '*' : p.kind == PathKind::OneOrMore ? '+' : '?';
      break;
    case PathKind::NegatedSet:
      // The parentheses are written even for a single member, and an empty set comes out as "!()".
      out += "!(";
      for (std::size_t i = 0; i < p.negated.size(); ++i) {
        if (i) out += '|';
        if (p.negated[i].inverse) out += '^';
        term(p.negated[i].iri);
      }
      out += ')';
      break;
  }
  if (paren) out += ')';
}

}  // namespace vezuzo::sparql::detail
