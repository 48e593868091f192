// Triples blocks, property lists, collections, blank-node property lists,
// property paths and the terms they are made of.
#include "rdf/iri.h"
#include "rdf/vocabulary.h"
#include "sparql/algebra/scope.h"
#include "sparql/parser/parser_state.h"

namespace vezuzo::sparql::detail {

namespace {
using rdf::kRdfFirst;
using rdf::kRdfNil;
using rdf::kRdfRest;
using rdf::kRdfType;
using rdf::kXsdBoolean;
using rdf::kXsdDecimal;
using rdf::kXsdDouble;
using rdf::kXsdInteger;

// Compares exactly, unlike is_word(): the predicate shorthand is a lower-case 'a' only.
bool is_a(const Token& t) { return t.kind == TokenKind::Word && t.text == "a"; }
}  // namespace

// Must accept what graph_node() can start with, since triples_block() uses it to tell another
// triple after a '.' from the end of the block.
bool Parser::at_triples_start() const {
  const Token& t = peek();
  switch (t.kind) {
    case TokenKind::Var:
    case TokenKind::Iri:
    case TokenKind::PrefixedName:
    case TokenKind::BlankLabel:
    case TokenKind::String:
    case TokenKind::Integer:
    case TokenKind::Decimal:
    case TokenKind::Double:
      return true;
    case TokenKind::Word: return is_word("true") || is_word("false");
    case TokenKind::Punct: return t.text == "(" || t.text == "[" || t.text == "()" || t.text == "[]";
    default: return false;
  }
}

// '^', '!' and '(' open a predicate only where paths are allowed; in a template they end the
// property list.
bool Parser::at_verb(bool allow_paths) const {
  const Token& t = peek();
  if (t.kind == TokenKind::Var || t.kind == TokenKind::Iri || t.kind == TokenKind::PrefixedName ||
      is_a(t))
    return true;
  return allow_paths && (is_punct("^") || is_punct("!") || is_punct("("));
}

// The first subject is parsed without a check, so the caller must already stand at one. After a
// '.', a token that cannot start a subject, such as '}', ends the block without an error.
base::Result<bool> Parser::triples_block(std::vector<TriplesItem>& out, bool allow_paths) {
  while (true) {
    VZ_TRY(triples_same_subject(out, allow_paths));
    if (!accept_punct(".")) return false;
    if (!at_triples_start()) return true;
  }
}

base::Status Parser::triples_same_subject(std::vector<TriplesItem>& out, bool allow_paths) {
  if (is_punct("[") || is_punct("(")) {
    VZ_ASSIGN_OR_RETURN(TermPattern subject, graph_node(out, allow_paths));
    // A bracketed node or a collection can stand alone, as its own triples were added by
    // graph_node(); hence the property list is not required. Any other subject needs a predicate.
    return property_list(subject, out, allow_paths, false);
  }
  VZ_ASSIGN_OR_RETURN(TermPattern subject, var_or_term());
  return property_list(subject, out, allow_paths, true);
}

// Reads "verb objects" groups separated by ';'. Repeated and trailing semicolons are accepted, so
// "?s ?p ?o ;; ." holds one triple.
base::Status Parser::property_list(const TermPattern& subject, std::vector<TriplesItem>& out,
                                   bool allow_paths, bool required) {
  if (!at_verb(allow_paths)) {
    if (required) return unexpected("a predicate");
    return {};
  }
  while (true) {
    // Declared inside the loop so each group starts empty. A variable left over from the previous
    // group would win in emit() over the new path.
    Verb verb;
    if (peek().kind == TokenKind::Var) {
      VZ_ASSIGN_OR_RETURN(verb.variable, var());
    } else if (allow_paths) {
      const Token& at = peek();
      VZ_ASSIGN_OR_RETURN(verb.path, path_alternative());
      // Paths are copied per object below; refuse deep ones before that.
      if (algebra_depth(verb.path) > kMaxAlgebraDepth)
        return error_at(at, "query nesting too deep (path longer than " +
                                std::to_string(kMaxAlgebraDepth) + " steps)");
    } else if (is_a(peek())) {
      take();
      verb.path = PropertyPath::make_iri(rdf::Term::iri(kRdfType));
    } else {
      VZ_ASSIGN_OR_RETURN(rdf::Term p, iri());
      verb.path = PropertyPath::make_iri(std::move(p));
    }
    VZ_TRY(object_list(subject, verb, out, allow_paths));
    if (!accept_punct(";")) return {};
    while (accept_punct(";")) {
    }
    if (!at_verb(allow_paths)) return {};
  }
}

// graph_node() adds the triples of a nested object to out before the triple that refers to it. For
// "?s ?p [ ?q ?o ]" the inner triple comes first, then the one with ?s.
base::Status Parser::object_list(const TermPattern& subject, const Verb& verb,
                                 std::vector<TriplesItem>& out, bool allow_paths) {
  do {
    VZ_ASSIGN_OR_RETURN(TermPattern object, graph_node(out, allow_paths));
    emit(out, subject, verb, object);
  } while (accept_punct(","));
  return {};
}

// A path of a single IRI becomes a plain triple; only real operators yield a path pattern. Exactly
// one of the item's two fields is set, and construct_template() relies on that.
void Parser::emit(std::vector<TriplesItem>& out, const TermPattern& s, const Verb& verb,
                  const TermPattern& o) {
  TriplesItem item;
  if (verb.variable) {
    item.triple = TriplePattern{s, *verb.variable, o};
  } else if (verb.path.kind == PathKind::Iri) {
    item.triple = TriplePattern{s, verb.path.iri, o};
  } else {
    item.path = PathPattern{s, verb.path, o};
  }
  out.push_back(std::move(item));
}

// Returns the term that stands for the node and appends the triples needed to describe it to out.
// "[ ... ]" gives a fresh blank node that must have at least one property, "( ... )" gives the
// first cell of an RDF list, and anything else is a plain term.
base::Result<TermPattern> Parser::graph_node(std::vector<TriplesItem>& out, bool allow_paths) {
  if (accept_punct("[")) {
    VZ_TRY(enter());
    TermPattern node = fresh_blank();
    VZ_TRY(property_list(node, out, allow_paths, true));
    VZ_TRY(expect_punct("]"));
    leave();
    return node;
  }
  if (accept_punct("(")) {
    VZ_TRY(enter());
    std::vector<TermPattern> items;
    while (!accept_punct(")")) {
      // At the end of the input this names the missing ')' rather than asking for another term.
      if (peek().kind == TokenKind::End) return unexpected("')'");
      VZ_ASSIGN_OR_RETURN(TermPattern item, graph_node(out, allow_paths));
      items.push_back(std::move(item));
    }
    leave();
    Verb first, rest;
    first.path = PropertyPath::make_iri(rdf::Term::iri(kRdfFirst));
    rest.path = PropertyPath::make_iri(rdf::Term::iri(kRdfRest));
    TermPattern head = fresh_blank();
    TermPattern node = head;
    // Each item gets a cell with a first and a rest triple, and the last rest is rdf:nil. With
    // fresh labels starting at b0, "(1 2)" gives b0 first 1, b0 rest b1, b1 first 2, b1 rest nil,
    // and b0 is returned. Triples of nested items are already in out by then.
    for (std::size_t i = 0; i < items.size(); ++i) {
      emit(out, node, first, items[i]);
      TermPattern next = i + 1 < items.size() ? TermPattern(fresh_blank())
                                              : TermPattern(rdf::Term::iri(kRdfNil));
      emit(out, node, rest, next);
      node = std::move(next);
    }
    return head;
  }
  return var_or_term();
}

// The path functions form a precedence ladder: '|' binds loosest, then '/', then '^', then the
// postfix operators. So p|q/r is an alternative of p and the sequence q/r. Brackets come back here
// through path_primary().
base::Result<PropertyPath> Parser::path_alternative() {
  VZ_ASSIGN_OR_RETURN(PropertyPath p, path_sequence());
  while (accept_punct("|")) {
    VZ_ASSIGN_OR_RETURN(PropertyPath q, path_sequence());
    p = PropertyPath::alternative(std::move(p), std::move(q));
  }
  return p;
}

// Groups to the left: p/q/r becomes sequence(sequence(p, q), r), so the tree gets one level deeper
// with each further step.
base::Result<PropertyPath> Parser::path_sequence() {
  VZ_ASSIGN_OR_RETURN(PropertyPath p, path_elt_or_inverse());
  while (accept_punct("/")) {
    VZ_ASSIGN_OR_RETURN(PropertyPath q, path_elt_or_inverse());
    p = PropertyPath::sequence(std::move(p), std::move(q));
  }
  return p;
}

base::Result<PropertyPath> Parser::path_elt_or_inverse() {
  bool inverse = accept_punct("^");
  VZ_ASSIGN_OR_RETURN(PropertyPath p, path_primary());
  if (accept_punct("*")) {
    p = PropertyPath::zero_or_more(std::move(p));
  } else if (accept_punct("+")) {
    p = PropertyPath::one_or_more(std::move(p));
  } else if (accept_punct("?")) {
    p = PropertyPath::zero_or_one(std::move(p));
  }
  // Applied after the postfix operator, so ^p* is the inverse of p*, not the repetition of ^p.
  if (inverse) p = PropertyPath::inverse(std::move(p));
  return p;
}

base::Result<PropertyPath> Parser::path_primary() {
  if (is_a(peek())) {
    take();
    return PropertyPath::make_iri(rdf::Term::iri(kRdfType));
  }
  if (at_iri()) {
    VZ_ASSIGN_OR_RETURN(rdf::Term p, iri());
    return PropertyPath::make_iri(std::move(p));
  }
  if (accept_punct("(")) {
    VZ_TRY(enter());
    VZ_ASSIGN_OR_RETURN(PropertyPath p, path_alternative());
    VZ_TRY(expect_punct(")"));
    leave();
    return p;
  }
  if (accept_punct("!")) {
    std::vector<NegatedStep> steps;
    // Reads one member of a negated set: an IRI or 'a', with an optional '^'. Other paths are not
    // allowed inside, so iri() reports them as errors.
    auto one = [&]() -> base::Status {
      NegatedStep step;
      step.inverse = accept_punct("^");
      if (is_a(peek())) {
        take();
        step.iri = rdf::Term::iri(kRdfType);
      } else {
        VZ_ASSIGN_OR_RETURN(step.iri, iri());
      }
      steps.push_back(std::move(step));
      return {};
    };
    // "()" is a single token, so it has to be tested apart from "(" and gives an empty set.
    if (accept_punct("()")) return PropertyPath::negated_set({});
    if (accept_punct("(")) {
      VZ_TRY(one());
      while (accept_punct("|")) VZ_TRY(one());
      VZ_TRY(expect_punct(")"));
    } else {
      VZ_TRY(one());
    }
    return PropertyPath::negated_set(std::move(steps));
  }
  return unexpected("a property path");
}

// Reads triples with paths switched off. The flag in_template_ is set for the whole block, so
// labels in it are not tied to a graph pattern. It is not cleared on an error, which ends the
// parse anyway.
base::Result<std::vector<TriplePattern>> Parser::construct_template() {
  VZ_TRY(expect_punct("{"));
  in_template_ = true;
  std::vector<TriplesItem> items;
  while (!is_punct("}")) {
    VZ_TRY(triples_same_subject(items, false));
    // The '.' may be left out after the last triple; without it, '}' must follow.
    if (!accept_punct(".")) break;
  }
  VZ_TRY(expect_punct("}"));
  in_template_ = false;
  std::vector<TriplePattern> out;
  out.reserve(items.size());
  // Dereferencing is valid because without paths each verb is a variable or a single IRI, for
  // which emit() fills in the triple.
  for (auto& item : items) out.push_back(std::move(*item.triple));
  return out;
}

bool Parser::at_iri() const {
  auto k = peek().kind;
  return k == TokenKind::Iri || k == TokenKind::PrefixedName;
}

base::Result<rdf::Term> Parser::resolve(const Token& t, std::string_view reference) {
  // An IRI with a scheme is taken as written, as the data readers take it;
  // removing its dot segments would make it a different term from the data's.
  if (base_ && !rdf::has_iri_scheme(reference)) {
    auto r = rdf::resolve_iri(*base_, reference);
    if (!r.ok()) return error_at(t, r.error().message);
    return rdf::Term::iri(*r);
  }
  if (!rdf::has_iri_scheme(reference))
    return error_at(t, "relative IRI <" + std::string(reference) + "> without a base IRI");
  return rdf::Term::iri(reference);
}

// The token reference stays valid after take(), since taking only moves the position and tokens_
// is not changed.
base::Result<rdf::Term> Parser::iri() {
  const Token& t = peek();
  if (t.kind == TokenKind::Iri) {
    take();
    return resolve(t, t.text);
  }
  if (t.kind == TokenKind::PrefixedName) {
    take();
    auto it = prefixes_.find(t.text);
    if (it == prefixes_.end()) return error_at(t, "unknown prefix '" + t.text + ":'");
    // The parts are joined as they are, without resolving, because namespaces were made absolute
    // when they were stored.
    std::string full;
    full.reserve(it->second.size() + t.local.size());
    full += it->second;
    full += t.local;
    return rdf::Term::iri(full);
  }
  return unexpected("an IRI");
}

bool Parser::at_literal() const {
  switch (peek().kind) {
    case TokenKind::String:
    case TokenKind::Integer:
    case TokenKind::Decimal:
    case TokenKind::Double:
      return true;
    default: return is_word("true") || is_word("false");
  }
}

// Consumes the token before looking at its kind, so callers should check at_literal() first. A
// Word is not compared again here.
base::Result<rdf::Term> Parser::literal() {
  const Token& t = take();
  switch (t.kind) {
    case TokenKind::Integer: return rdf::Term::typed_literal(t.text, kXsdInteger);
    case TokenKind::Decimal: return rdf::Term::typed_literal(t.text, kXsdDecimal);
    case TokenKind::Double: return rdf::Term::typed_literal(t.text, kXsdDouble);
    case TokenKind::Word:
      // Only "true" and "false" pass at_literal(), so the length tells them apart. TRUE is stored
      // in lower case as "true".
      return rdf::Term::typed_literal(t.text.size() == 4 ? "true" : "false", kXsdBoolean);
    case TokenKind::String: break;
    default: return error_at(t, "literal expected");
  }
  if (peek().kind == TokenKind::LangTag) return rdf::Term::lang_literal(t.text, take().text);
  if (accept_punct("^^")) {
    VZ_ASSIGN_OR_RETURN(rdf::Term datatype, iri());
    return rdf::Term::typed_literal(t.text, datatype);
  }
  // With neither a language tag nor '^^' behind it, the string becomes a plain literal.
  return rdf::Term::literal(t.text);
}

base::Result<Variable> Parser::var() {
  const Token& t = peek();
  if (t.kind != TokenKind::Var) return unexpected("a variable");
  take();
  return Variable(t.text);
}

base::Result<TermPattern> Parser::var_or_iri() {
  if (peek().kind == TokenKind::Var) {
    VZ_ASSIGN_OR_RETURN(Variable v, var());
    return TermPattern(std::move(v));
  }
  VZ_ASSIGN_OR_RETURN(rdf::Term t, iri());
  return TermPattern(std::move(t));
}

// Also covers the one-token forms: each "[]" is a new blank node, and "()" is rdf:nil and needs no
// triples.
base::Result<TermPattern> Parser::var_or_term() {
  const Token& t = peek();
  switch (t.kind) {
    case TokenKind::Var: {
      take();
      return TermPattern(Variable(t.text));
    }
    case TokenKind::Iri:
    case TokenKind::PrefixedName: {
      VZ_ASSIGN_OR_RETURN(rdf::Term i, iri());
      return TermPattern(std::move(i));
    }
    case TokenKind::BlankLabel: {
      take();
      // The written label is kept as the term's label once its scope is checked; fresh_blank()
      // steers clear of it.
      VZ_TRY(check_blank_scope(t));
      return TermPattern(rdf::Term::blank(t.text));
    }
    default: break;
  }
  if (accept_punct("[]")) return TermPattern(fresh_blank());
  if (accept_punct("()")) return TermPattern(rdf::Term::iri(kRdfNil));
  if (at_literal()) {
    VZ_ASSIGN_OR_RETURN(rdf::Term l, literal());
    return TermPattern(std::move(l));
  }
  return unexpected("a variable or an RDF term");
}

// Skips numbers whose label occurs anywhere in the query. If _:b0 is written, even after this
// point, the first generated label is b1. Otherwise two unrelated nodes would become one.
rdf::Term Parser::fresh_blank() {
  while (true) {
    std::string label(1, 'b');
    label += std::to_string(next_blank_++);
    if (!written_labels_.count(label)) return rdf::Term::blank(label);
  }
}

// The first use of a label records the current scope number, and later uses must match it. A label
// first seen in scope 1 fails in scope 2 but may be repeated freely within scope 1.
base::Status Parser::check_blank_scope(const Token& t) {
  if (in_template_) return {};
  auto [it, inserted] = label_scopes_.emplace(t.text, blank_scope_);
  if (!inserted && it->second != blank_scope_)
    return error_at(t, "blank node _:" + t.text + " is used in two graph patterns");
  return {};
}

}  // namespace vezuzo::sparql::detail
