// The N3 parser's terms that cannot nest: IRIs, literals, names, verbs and
// path steps.

#include "rdf/iri.h"
#include "rdf/read/n3_parser.h"
#include "rdf/name_chars.h"
#include "rdf/vocabulary.h"

namespace vezuzo::rdf::n3 {
namespace {

constexpr std::string_view kOwlSameAs = "http://www.w3.org/2002/07/owl#sameAs";
constexpr std::string_view kLogImplies = "http://www.w3.org/2000/10/swap/log#implies";
// Serves both for a bracket where a predicate should begin and for a predicate that was read but
// is no IRI.
constexpr std::string_view kPredicateNotIri = "a predicate must be an IRI";

}  // namespace

// Leaves the cursor where it was, so callers must advance by the word's size to accept it. In
// "true." the word is "true", since scan_prefix drops a final dot; "a:b" gives nothing because of
// the colon.
std::optional<std::string> Parser::peek_word() {
  Cursor::State start = cursor_.save();
  std::string word = scan_prefix(cursor_);
  bool is_word = !word.empty() && cursor_.peek() != ':';
  cursor_.restore(start);
  if (!is_word) return std::nullopt;
  return word;
}

base::Result<Verb> Parser::verb() {
  cursor_.skip_space();
  // The two-character signs come first: "=>" would otherwise be taken as "=" with a stray ">", and
  // "<=" as the start of an IRI.
  if (cursor_.looking_at("=>")) {
    cursor_.advance(2);
    return Verb{Term::iri(kLogImplies), false};
  }
  if (cursor_.looking_at("<=")) {
    cursor_.advance(2);
    return Verb{Term::iri(kLogImplies), true};
  }
  if (cursor_.peek() == '=') {
    cursor_.advance(1);
    return Verb{Term::iri(kOwlSameAs), false};
  }
  // Keywords may also be written with "@" ("@a", "@is ... @of").
  Cursor::State start = cursor_.save();
  bool at_sign = cursor_.peek() == '@';
  if (at_sign) cursor_.advance(1);
  std::optional<std::string> word = peek_word();
  // An empty optional equals no word, so a prefixed name or "<" falls through to the general case
  // below.
  if (word == "a") {
    cursor_.advance(1);
    return Verb{Term::iri(kRdfType), false};
  }
  bool reversed = word == "is";
  // "has" changes nothing: "x has p y" states the same as "x p y". Only "is" turns the triple
  // round, and it needs the "of" checked below.
  if (word == "has" || reversed) {
    cursor_.advance(word->size());
    cursor_.skip_space();
  } else if (at_sign) {
    return Cursor::error_at(start, "expected a predicate");
  }
  Cursor::State at = cursor_.save();
  VZ_ASSIGN_OR_RETURN(Term item, simple_item(kPredicateNotIri));
  VZ_ASSIGN_OR_RETURN(Term predicate, path_steps(std::move(item)));
  // A path step always ends in a fresh blank node, so a predicate with "!" or "^" after it fails
  // here, as does a literal.
  if (!predicate.is_iri()) return Cursor::error_at(at, kPredicateNotIri);
  if (reversed) {
    cursor_.skip_space();
    if (cursor_.peek() == '@') cursor_.advance(1);
    // at_keyword only looks, so the two letters of "of" are passed over separately once they
    // match.
    if (!at_keyword("of")) return cursor_.error("expected \"of\" after \"is\" and the predicate");
    cursor_.advance(2);
  }
  return Verb{std::move(predicate), reversed};
}

// "x!p" is the y with x p y, "x^p" the y with y p x.
base::Result<Term> Parser::path_steps(Term node) {
  while (true) {
    char step = cursor_.peek();
    // A double "^" is the datatype mark of a literal and never a path step, so it ends the path.
    if (step != '!' && (step != '^' || cursor_.peek(1) == '^')) return node;
    cursor_.advance(1);
    Cursor::State at = cursor_.save();
    VZ_ASSIGN_OR_RETURN(Term predicate, simple_item("a path step must be an IRI"));
    if (!predicate.is_iri()) return Cursor::error_at(at, "a path step must be an IRI");
    // The fresh node stands for the value the step leads to and is where the next step starts:
    // "x!p!q" emits x p b1 and b1 q b2, and returns b2. A literal can be followed by "^" but not
    // by "!", which would make it a subject, and emit refuses that.
    Term next = Term::fresh_blank();
    if (step == '!') {
      VZ_TRY(emit(node, predicate, next, at));
    } else {
      VZ_TRY(emit(next, predicate, node, at));
    }
    node = std::move(next);
  }
}

// Reads a term that needs no frame. begin_node handles brackets itself before calling, so
// `nested_error` is what verbs and path steps report when they meet one.
base::Result<Term> Parser::simple_item(std::string_view nested_error) {
  cursor_.skip_space();
  Cursor::State at = cursor_.save();
  if (cursor_.at_end()) return cursor_.error("unexpected end of input");
  char c = cursor_.peek();
  switch (c) {
    case '<': {
      VZ_ASSIGN_OR_RETURN(std::string reference, scan_iriref(cursor_));
      VZ_ASSIGN_OR_RETURN(std::string iri, resolve(reference, at));
      return Term::iri(iri);
    }
    case '"':
    case '\'':
      return literal();
    case '[':
    case '(':
    case '{':
      return cursor_.error(nested_error);
    case '?':
      return cursor_.error("variables (\"?name\") are not supported");
    default:
      break;
  }
  if (c == '_' && cursor_.peek(1) == ':') return blank_label();
  bool digit_after = cursor_.peek(1) >= '0' && cursor_.peek(1) <= '9';
  bool dot_digit = cursor_.peek(1) == '.' && cursor_.peek(2) >= '0' && cursor_.peek(2) <= '9';
  // A sign starts a number only with a digit or a dot and digit behind it, as in "-3" or "+.5"; a
  // lone dot is left to end the statement.
  if ((c >= '0' && c <= '9') || ((c == '+' || c == '-') && (digit_after || dot_digit)) ||
      (c == '.' && digit_after)) {
    VZ_ASSIGN_OR_RETURN(NumberToken number, scan_number(cursor_));
    return Term::typed_literal(number.lexical, number.datatype);
  }
  // Only words without a colon get here, so "true:x" is still a prefixed name while a bare "true"
  // is a boolean.
  if (std::optional<std::string> word = peek_word()) {
    if (*word == "true" || *word == "false") {
      cursor_.advance(word->size());
      return Term::typed_literal(*word, kXsdBoolean);
    }
    return cursor_.error("unexpected word \"" + *word + "\"");
  }
  std::size_t length = 0;
  std::uint32_t code_point = cursor_.peek_code_point(&length);
  if (c == ':' || is_pn_chars_base(code_point)) return prefixed_name();
  std::string shown;
  // Every byte of the character is shown, as cutting a multi-byte one would put broken UTF-8 into
  // the message.
  for (std::size_t i = 0; i < std::max<std::size_t>(length, 1); ++i) shown += cursor_.peek(i);
  return cursor_.error("unexpected character \"" + shown + "\"");
}

base::Result<Term> Parser::blank_label() {
  cursor_.advance(2);
  VZ_ASSIGN_OR_RETURN(std::string label, scan_blank_label(cursor_));
  // One table serves the whole document, formulas included, so a label means the same node
  // wherever it appears. An existing entry is left alone, and only the first use makes a node and
  // records its label.
  auto [slot, inserted] = blanks_.try_emplace(std::move(label));
  if (inserted) {
    slot->second = Term::fresh_blank();
    if (kept_labels_) kept_labels_->emplace_back(slot->second, slot->first);
  }
  return slot->second;
}

base::Result<Term> Parser::prefixed_name() {
  Cursor::State at = cursor_.save();
  std::string prefix = scan_prefix(cursor_);
  if (cursor_.peek() != ':') return cursor_.error("expected \":\" in a prefixed name");
  cursor_.advance(1);
  VZ_ASSIGN_OR_RETURN(std::string local, scan_local_name(cursor_));
  // Looked up after the whole name is read, but reported at its start. The namespace was made
  // absolute when declared, so the local name is simply appended; with an empty local name, "ex:"
  // is the namespace itself.
  auto found = prefixes_.find(prefix);
  if (found == prefixes_.end()) return Cursor::error_at(at, "undeclared prefix \"" + prefix + "\"");
  return Term::iri(found->second + local);
}

base::Result<Term> Parser::literal() {
  VZ_ASSIGN_OR_RETURN(std::string lexical, scan_string(cursor_));
  // The tag or "^^" must touch the closing quote, as no white space is skipped here. A single "^"
  // is left for path_steps.
  if (cursor_.peek() == '@') {
    cursor_.advance(1);
    VZ_ASSIGN_OR_RETURN(std::string tag, scan_language_tag(cursor_));
    return Term::lang_literal(lexical, tag);
  }
  if (!cursor_.looking_at("^^")) return Term::literal(lexical);
  cursor_.advance(2);
  Cursor::State at = cursor_.save();
  Term datatype;
  if (cursor_.peek() == '<') {
    VZ_ASSIGN_OR_RETURN(std::string reference, scan_iriref(cursor_));
    VZ_ASSIGN_OR_RETURN(std::string iri, resolve(reference, at));
    datatype = Term::iri(iri);
  } else {
    VZ_ASSIGN_OR_RETURN(datatype, prefixed_name());
  }
  return Term::typed_literal(lexical, datatype);
}

// `at` is where the reference began, as the cursor has already moved past it. A reference with a
// scheme needs no base; any other fails without one. Both kinds are validated before they are
// returned.
base::Result<std::string> Parser::resolve(const std::string& reference, const Cursor::State& at) {
  std::string iri;
  if (has_iri_scheme(reference)) {
    iri = reference;
  } else {
    if (!base_) return Cursor::error_at(at, "relative IRI <" + reference + "> with no base IRI");
    base::Result<std::string> resolved = resolve_iri(*base_, reference);
    if (!resolved.ok()) return Cursor::error_at(at, resolved.error().message);
    iri = std::move(resolved).value();
  }
  if (base::Status valid = validate_absolute_iri(iri); !valid.ok()) {
    return Cursor::error_at(at, "invalid IRI <" + iri + ">: " + valid.error().message);
  }
  return iri;
}

// The one place where quads leave the parser, so the literal-subject rule and the current graph
// apply alike to statements, lists and path steps. An error from the sink gets the position added
// and stops the read.
base::Status Parser::emit(const Term& subject, const Term& predicate, const Term& object, const Cursor::State& at) {
  if (subject.is_literal()) return Cursor::error_at(at, "a literal cannot be the subject of a triple");
  base::Status status = sink_.on_quad(Quad{subject, predicate, object, graph_});
  if (!status.ok()) return Cursor::error_at(at, status.error().message);
  return {};
}

}  // namespace vezuzo::rdf::n3
