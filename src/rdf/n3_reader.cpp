/*
 * Parses N3 by recursive descent, one cursor moving over the bytes while triples go to the sink as
 * the parse proceeds. statements() drives the document and, through formula(), the inside of each
 * {...}. path() reads a node, emits the triples it implies (path steps, [...] and (...)) and
 * returns the term that stands for it. Base, prefixes, blank labels, current graph and depth are
 * parser state that changes along the way, so a declaration affects only the text after it. The
 * first error ends the read, and quads sent before it are not taken back.
 */
#include "rdf/n3_reader.h"

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "rdf/iri.h"
#include "rdf/n3_cursor.h"
#include "rdf/utf8.h"

namespace vezuzo::rdf {
namespace {

using n3::Cursor;

constexpr std::string_view kRdfType = "http://www.w3.org/1999/02/22-rdf-syntax-ns#type";
constexpr std::string_view kRdfFirst = "http://www.w3.org/1999/02/22-rdf-syntax-ns#first";
constexpr std::string_view kRdfRest = "http://www.w3.org/1999/02/22-rdf-syntax-ns#rest";
constexpr std::string_view kRdfNil = "http://www.w3.org/1999/02/22-rdf-syntax-ns#nil";
constexpr std::string_view kOwlSameAs = "http://www.w3.org/2002/07/owl#sameAs";
constexpr std::string_view kLogImplies = "http://www.w3.org/2000/10/swap/log#implies";
constexpr std::string_view kXsdBoolean = "http://www.w3.org/2001/XMLSchema#boolean";

struct Verb {
  Term predicate;
  bool reversed = false;  // "is p of" and "<=": the object is the subject
};

// Holds references to the options and the sink, so both must outlive the parser. One instance
// reads one text: after an error depth_ and graph_ are not restored.
class N3Parser {
 public:
  N3Parser(std::string_view text, const ReadOptions& options, QuadSink& sink)
      : cursor_(text), options_(options), sink_(sink), base_(options.base) {}

  base::Status parse();

 private:
  base::Status statements(bool in_formula);
  base::Status end_of_statement(bool in_formula);
  base::Status at_directive(bool in_formula);
  base::Status prefix_directive();
  base::Status base_directive();
  base::Status triples();
  base::Status predicate_object_list(const Term& subject);
  base::Status object_list(const Term& subject, const Verb& verb);
  base::Result<Verb> verb();
  base::Result<Term> path();
  base::Result<Term> path_item();
  base::Result<Term> iri_predicate();
  base::Result<Term> literal();
  base::Result<Term> prefixed_name();
  base::Result<Term> blank_node_property_list();
  base::Result<Term> collection();
  base::Result<Term> formula();
  base::Result<std::string> resolve(const std::string& reference, const Cursor::State& at);
  base::Status emit(const Term& subject, const Term& predicate, const Term& object, const Cursor::State& at);
  base::Status enter(const Cursor::State& at);
  // The bare word at the cursor when it is not the prefix of a prefixed name.
  std::optional<std::string> peek_word();
  // Looks without consuming; the caller advances past the word itself.
  bool at_keyword(std::string_view word) {
    std::optional<std::string> found = peek_word();
    return found && *found == word;
  }

  Cursor cursor_;
  const ReadOptions& options_;
  QuadSink& sink_;
  // Starts as the caller's base and is replaced by each base directive; empty means that relative
  // IRIs are errors.
  std::optional<std::string> base_;
  // Prefix name, without the colon, to its resolved namespace. A later declaration of the same
  // prefix replaces the earlier one.
  std::unordered_map<std::string, std::string> prefixes_;
  // Label to node for the whole parse, so "_:x" gives the same node wherever it appears.
  std::unordered_map<std::string, Term> blanks_;
  Term graph_;  // null outside formulas
  // Open "[", "(" and "{" together, since each of them recurses.
  std::size_t depth_ = 0;
};

// The ':' test is what lets a keyword double as a prefix: "a" is a word in "a :C" but not in
// "a:C". The cursor is put back in either case.
std::optional<std::string> N3Parser::peek_word() {
  Cursor::State start = cursor_.save();
  std::string word = n3::scan_prefix(cursor_);
  bool is_word = !word.empty() && cursor_.peek() != ':';
  cursor_.restore(start);
  if (!is_word) return std::nullopt;
  return word;
}

// Bounds the recursion, and so the stack that deeply nested input can use. Exactly
// kMaxNestingDepth levels are accepted and the next one fails. The caller lowers depth_ again once
// its closing bracket is read.
base::Status N3Parser::enter(const Cursor::State& at) {
  if (++depth_ > kMaxNestingDepth) {
    return Cursor::error_at(at, "nesting deeper than " + std::to_string(kMaxNestingDepth) + " levels");
  }
  return {};
}

base::Status N3Parser::parse() {
  // Checked up front, since the base comes from the options and has no position in the text to
  // report.
  if (base_) {
    if (base::Status valid = validate_absolute_iri(*base_); !valid.ok()) {
      return base::fail("invalid base IRI <" + *base_ + ">: " + valid.error().message);
    }
  }
  // A UTF-8 byte order mark is three bytes and is skipped only at the very start.
  if (cursor_.looking_at("\xEF\xBB\xBF")) cursor_.advance(3);
  return statements(false);
}

base::Status N3Parser::statements(bool in_formula) {
  while (true) {
    cursor_.skip_space();
    if (cursor_.at_end()) {
      if (in_formula) return cursor_.error("unterminated formula: expected \"}\"");
      return {};
    }
    // The "}" is left for formula() to consume. Outside a formula it falls through to triples()
    // and is reported as an error.
    if (in_formula && cursor_.peek() == '}') return {};
    if (cursor_.peek() == '@') {
      VZ_TRY(at_directive(in_formula));
      continue;
    }
    if (std::optional<std::string> word = peek_word()) {
      // Upper-casing a copy makes the match case-insensitive, while the "@" forms are matched
      // exactly. Only a bare word gets here, so a subject such as "base:x" is not taken for a
      // directive.
      std::string upper = *word;
      for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
      // SPARQL-style directives take no final ".".
      if (upper == "PREFIX" || upper == "BASE") {
        cursor_.advance(word->size());
        VZ_TRY(upper == "PREFIX" ? prefix_directive() : base_directive());
        continue;
      }
    }
    VZ_TRY(triples());
    VZ_TRY(end_of_statement(in_formula));
  }
}

// A statement ends with "."; the last one of a formula may leave it out.
base::Status N3Parser::end_of_statement(bool in_formula) {
  cursor_.skip_space();
  if (cursor_.peek() == '.') {
    cursor_.advance(1);
    return {};
  }
  // The closing brace is only looked at, so that statements() sees it next and returns.
  if (in_formula && cursor_.peek() == '}') return {};
  if (in_formula && cursor_.at_end()) return cursor_.error("unterminated formula: expected \"}\"");
  if (cursor_.at_end()) return cursor_.error("expected \".\" at end of input");
  return cursor_.error("expected \".\"");
}

base::Status N3Parser::at_directive(bool in_formula) {
  Cursor::State at = cursor_.save();
  cursor_.advance(1);
  std::string name = n3::scan_prefix(cursor_);
  if (name == "prefix") {
    VZ_TRY(prefix_directive());
  } else if (name == "base") {
    VZ_TRY(base_directive());
  } else if (name == "keywords" || name == "forAll" || name == "forSome") {
    return Cursor::error_at(at, "@" + name + " is not supported");
  } else {
    return Cursor::error_at(at, "unknown directive \"@" + name + "\"");
  }
  return end_of_statement(in_formula);
}

base::Status N3Parser::prefix_directive() {
  cursor_.skip_space();
  std::string prefix = n3::scan_prefix(cursor_);
  if (cursor_.peek() != ':') return cursor_.error("expected \":\" after the prefix name");
  cursor_.advance(1);
  cursor_.skip_space();
  if (cursor_.peek() != '<') return cursor_.error("expected an IRI for the prefix");
  Cursor::State at = cursor_.save();
  VZ_ASSIGN_OR_RETURN(std::string reference, n3::scan_iriref(cursor_));
  VZ_ASSIGN_OR_RETURN(std::string namespace_iri, resolve(reference, at));
  // The sink must be told first, as the next line moves both strings away.
  sink_.on_prefix(prefix, namespace_iri);
  prefixes_[std::move(prefix)] = std::move(namespace_iri);
  return {};
}

base::Status N3Parser::base_directive() {
  cursor_.skip_space();
  if (cursor_.peek() != '<') return cursor_.error("expected an IRI for the base");
  Cursor::State at = cursor_.save();
  VZ_ASSIGN_OR_RETURN(std::string reference, n3::scan_iriref(cursor_));
  // A relative reference is resolved against the base in force so far, so successive base
  // directives build on each other.
  VZ_ASSIGN_OR_RETURN(std::string base, resolve(reference, at));
  base_ = base;
  sink_.on_base(base);
  return {};
}

base::Status N3Parser::triples() {
  char first = cursor_.peek();
  VZ_ASSIGN_OR_RETURN(Term subject, path());
  cursor_.skip_space();
  // "[ :p :o ] ." and a bare formula stand alone.
  char next = cursor_.peek();
  // Such a node has already emitted its contents while path() read it, so nothing more is
  // required. The test uses the first character because the returned term is just a blank node;
  // any other subject must have predicates.
  if ((first == '[' || first == '{') && (next == '.' || next == '}' || cursor_.at_end())) return {};
  return predicate_object_list(subject);
}

base::Status N3Parser::predicate_object_list(const Term& subject) {
  while (true) {
    VZ_ASSIGN_OR_RETURN(Verb verb, this->verb());
    VZ_TRY(object_list(subject, verb));
    cursor_.skip_space();
    if (cursor_.peek() != ';') return {};
    // Repeated semicolons count as one, and a trailing one may come before the end of the list:
    // ":s :p :o ;; ." is a single triple.
    while (cursor_.peek() == ';') {
      cursor_.advance(1);
      cursor_.skip_space();
    }
    char next = cursor_.peek();
    if (next == '.' || next == ']' || next == '}' || cursor_.at_end()) return {};
  }
}

base::Status N3Parser::object_list(const Term& subject, const Verb& verb) {
  while (true) {
    cursor_.skip_space();
    // Saved after the white space, so that an error from the sink points at the object itself.
    Cursor::State at = cursor_.save();
    VZ_ASSIGN_OR_RETURN(Term object, path());
    // With ":x is :p of :y, :z" the subject passed in is :x, and the triples emitted are ":y :p
    // :x" and ":z :p :x".
    if (verb.reversed) {
      VZ_TRY(emit(object, verb.predicate, subject, at));
    } else {
      VZ_TRY(emit(subject, verb.predicate, object, at));
    }
    cursor_.skip_space();
    if (cursor_.peek() != ',') return {};
    cursor_.advance(1);
  }
}

base::Result<Verb> N3Parser::verb() {
  cursor_.skip_space();
  // The two-character operators are tested first: "=>" would otherwise be read as "=", and "<=" as
  // the start of an IRI.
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
  if (word == "a") {
    cursor_.advance(1);
    return Verb{Term::iri(kRdfType), false};
  }
  if (word == "has") {
    cursor_.advance(3);
    VZ_ASSIGN_OR_RETURN(Term predicate, iri_predicate());
    return Verb{std::move(predicate), false};
  }
  if (word == "is") {
    cursor_.advance(2);
    VZ_ASSIGN_OR_RETURN(Term predicate, iri_predicate());
    cursor_.skip_space();
    // Accepts "@of" as well as "of", whichever way "is" was written.
    if (cursor_.peek() == '@') cursor_.advance(1);
    if (!at_keyword("of")) return cursor_.error("expected \"of\" after \"is\" and the predicate");
    cursor_.advance(2);
    return Verb{std::move(predicate), true};
  }
  // After "@" only the keywords above are valid, so the error points back at the "@".
  if (at_sign) return Cursor::error_at(start, "expected a predicate");
  VZ_ASSIGN_OR_RETURN(Term predicate, iri_predicate());
  return Verb{std::move(predicate), false};
}

base::Result<Term> N3Parser::iri_predicate() {
  cursor_.skip_space();
  Cursor::State at = cursor_.save();
  // A path step always ends in a fresh blank node, so a predicate written with "!" or "^" is
  // refused by the check below.
  VZ_ASSIGN_OR_RETURN(Term predicate, path());
  if (!predicate.is_iri()) return Cursor::error_at(at, "a predicate must be an IRI");
  return predicate;
}

// A node followed by resource-path steps: "x!p" is the y with x p y, "x^p"
// the y with y p x.
base::Result<Term> N3Parser::path() {
  VZ_ASSIGN_OR_RETURN(Term node, path_item());
  while (true) {
    char step = cursor_.peek();
    // "^^" introduces a datatype and must not be taken for a path step.
    if (step != '!' && (step != '^' || cursor_.peek(1) == '^')) return node;
    cursor_.advance(1);
    Cursor::State at = cursor_.save();
    VZ_ASSIGN_OR_RETURN(Term predicate, path_item());
    if (!predicate.is_iri()) return Cursor::error_at(at, "a path step must be an IRI");
    // Each step introduces a new node that becomes the start of the next one: "x!p!q" emits "x p
    // n1" and "n1 q n2" and returns n2.
    Term next = Term::fresh_blank();
    if (step == '!') {
      VZ_TRY(emit(node, predicate, next, at));
    } else {
      VZ_TRY(emit(next, predicate, node, at));
    }
    node = std::move(next);
  }
}

base::Result<Term> N3Parser::path_item() {
  cursor_.skip_space();
  Cursor::State at = cursor_.save();
  char c = cursor_.peek();
  if (cursor_.at_end()) return cursor_.error("unexpected end of input");
  switch (c) {
    case '<': {
      VZ_ASSIGN_OR_RETURN(std::string reference, n3::scan_iriref(cursor_));
      VZ_ASSIGN_OR_RETURN(std::string iri, resolve(reference, at));
      return Term::iri(iri);
    }
    case '"':
    case '\'':
      return literal();
    case '[':
      return blank_node_property_list();
    case '(':
      return collection();
    case '{':
      return formula();
    case '?':
      return cursor_.error("variables (\"?name\") are not supported");
    default:
      break;
  }
  if (c == '_' && cursor_.peek(1) == ':') {
    cursor_.advance(2);
    VZ_ASSIGN_OR_RETURN(std::string label, n3::scan_blank_label(cursor_));
    // The first use of a label creates its node and later uses find it. The document's label is
    // not kept in the term, so equal labels in two documents do not merge.
    auto [slot, inserted] = blanks_.try_emplace(std::move(label));
    if (inserted) slot->second = Term::fresh_blank();
    return slot->second;
  }
  // A sign or a dot starts a number only when digits follow: "-5", "+.5" and ".5" are numbers,
  // while a lone "." is not.
  bool digit_after = cursor_.peek(1) >= '0' && cursor_.peek(1) <= '9';
  bool dot_digit = cursor_.peek(1) == '.' && cursor_.peek(2) >= '0' && cursor_.peek(2) <= '9';
  if ((c >= '0' && c <= '9') || ((c == '+' || c == '-') && (digit_after || dot_digit)) ||
      (c == '.' && digit_after)) {
    VZ_ASSIGN_OR_RETURN(n3::NumberToken number, n3::scan_number(cursor_));
    return Term::typed_literal(number.lexical, number.datatype);
  }
  // Must come before the prefixed-name case: "true" is a boolean, but "true:x" is no bare word and
  // goes on to be read as a name.
  if (std::optional<std::string> word = peek_word()) {
    if (*word == "true" || *word == "false") {
      cursor_.advance(word->size());
      return Term::typed_literal(*word, kXsdBoolean);
    }
    return cursor_.error("unexpected word \"" + *word + "\"");
  }
  std::size_t length = 0;
  std::uint32_t code_point = cursor_.peek_code_point(&length);
  if (c == ':' || n3::is_pn_chars_base(code_point)) return prefixed_name();
  std::string shown;
  // Shows all the bytes of a multi-byte character, and at least one byte when the length is zero.
  for (std::size_t i = 0; i < std::max<std::size_t>(length, 1); ++i) shown += cursor_.peek(i);
  return cursor_.error("unexpected character \"" + shown + "\"");
}

base::Result<Term> N3Parser::prefixed_name() {
  Cursor::State at = cursor_.save();
  std::string prefix = n3::scan_prefix(cursor_);
  if (cursor_.peek() != ':') return cursor_.error("expected \":\" in a prefixed name");
  cursor_.advance(1);
  VZ_ASSIGN_OR_RETURN(std::string local, n3::scan_local_name(cursor_));
  auto found = prefixes_.find(prefix);
  // The error is placed at the start of the name, not after its local part.
  if (found == prefixes_.end()) return Cursor::error_at(at, "undeclared prefix \"" + prefix + "\"");
  return Term::iri(found->second + local);
}

base::Result<Term> N3Parser::literal() {
  VZ_ASSIGN_OR_RETURN(std::string lexical, n3::scan_string(cursor_));
  if (cursor_.peek() == '@') {
    cursor_.advance(1);
    VZ_ASSIGN_OR_RETURN(std::string tag, n3::scan_language_tag(cursor_));
    return Term::lang_literal(lexical, tag);
  }
  if (!cursor_.looking_at("^^")) return Term::literal(lexical);
  cursor_.advance(2);
  Cursor::State at = cursor_.save();
  Term datatype;
  if (cursor_.peek() == '<') {
    VZ_ASSIGN_OR_RETURN(std::string reference, n3::scan_iriref(cursor_));
    VZ_ASSIGN_OR_RETURN(std::string iri, resolve(reference, at));
    datatype = Term::iri(iri);
  } else {
    // Anything but "<" after "^^" must be a prefixed name, so the general path() is not used and
    // no path step can follow inside the datatype.
    VZ_ASSIGN_OR_RETURN(datatype, prefixed_name());
  }
  return Term::typed_literal(lexical, datatype);
}

base::Result<Term> N3Parser::blank_node_property_list() {
  VZ_TRY(enter(cursor_.save()));
  cursor_.advance(1);
  // Created before the contents are read, because it is the subject of every triple in the list.
  Term node = Term::fresh_blank();
  cursor_.skip_space();
  if (cursor_.peek() != ']') VZ_TRY(predicate_object_list(node));
  cursor_.skip_space();
  if (cursor_.peek() != ']') return cursor_.error("expected \"]\"");
  cursor_.advance(1);
  --depth_;
  return node;
}

base::Result<Term> N3Parser::collection() {
  VZ_TRY(enter(cursor_.save()));
  cursor_.advance(1);
  // Items are kept with their positions, since the cells are emitted only after ")" and an error
  // should still point at the item concerned.
  std::vector<std::pair<Term, Cursor::State>> items;
  while (true) {
    cursor_.skip_space();
    if (cursor_.peek() == ')') break;
    Cursor::State at = cursor_.save();
    VZ_ASSIGN_OR_RETURN(Term item, path());
    items.emplace_back(std::move(item), at);
  }
  cursor_.advance(1);
  --depth_;
  Term head = Term::iri(kRdfNil);
  if (items.empty()) return head;
  Term first = Term::iri(kRdfFirst);
  Term rest = Term::iri(kRdfRest);
  std::vector<Term> cells(items.size());
  for (Term& cell : cells) cell = Term::fresh_blank();
  // "(1 2)" becomes c0 first 1, c0 rest c1, c1 first 2, c1 rest nil, and c0 is returned. An empty
  // list has no cells and is nil itself. Triples implied by the items were emitted earlier, while
  // they were read.
  for (std::size_t i = 0; i < items.size(); ++i) {
    VZ_TRY(emit(cells[i], first, items[i].first, items[i].second));
    VZ_TRY(emit(cells[i], rest, i + 1 < cells.size() ? cells[i + 1] : head, items[i].second));
  }
  return cells.front();
}

base::Result<Term> N3Parser::formula() {
  Cursor::State at = cursor_.save();
  if (!options_.allow_named_graphs) return Cursor::error_at(at, "Named graphs are not allowed");
  VZ_TRY(enter(at));
  cursor_.advance(1);
  Term name = Term::fresh_blank();
  // Quads emitted until the swap back carry the new name as their graph. Keeping the outer one
  // here makes nested formulas work, and the triple that mentions this formula lands in the outer
  // graph.
  Term outer = std::exchange(graph_, name);
  VZ_TRY(statements(true));
  cursor_.advance(1);  // "}"
  graph_ = std::move(outer);
  --depth_;
  return name;
}

base::Result<std::string> N3Parser::resolve(const std::string& reference, const Cursor::State& at) {
  std::string iri;
  if (has_iri_scheme(reference)) {
    iri = reference;
  } else {
    if (!base_) return Cursor::error_at(at, "relative IRI <" + reference + "> with no base IRI");
    base::Result<std::string> resolved = resolve_iri(*base_, reference);
    if (!resolved.ok()) return Cursor::error_at(at, resolved.error().message);
    iri = std::move(resolved).value();
  }
  // Applied to absolute and resolved references alike, so each IRI returned has passed the check.
  if (base::Status valid = validate_absolute_iri(iri); !valid.ok()) {
    return Cursor::error_at(at, "invalid IRI <" + iri + ">: " + valid.error().message);
  }
  return iri;
}

base::Status N3Parser::emit(const Term& subject, const Term& predicate, const Term& object,
                            const Cursor::State& at) {
  // Catches literals from every route: a plain subject, the object of a reversed verb, or the
  // start of a "!" step. Predicates need no test here, as callers pass either a fixed IRI or one
  // they have checked.
  if (subject.is_literal()) return Cursor::error_at(at, "a literal cannot be the subject of a triple");
  base::Status status = sink_.on_quad(Quad{subject, predicate, object, graph_});
  if (!status.ok()) return Cursor::error_at(at, status.error().message);
  return {};
}

// Offset of the first byte that is not part of valid UTF-8, or npos.
std::size_t invalid_utf8_offset(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    // Moves a whole character at a time; length zero marks an undecodable sequence. For the bytes
    // 61 C3 A9 FF the index goes 0, 1, 3 and the result is 3.
    std::size_t length = decode_utf8(text.substr(i)).length;
    if (length == 0) return i;
    i += length;
  }
  return std::string_view::npos;
}

}  // namespace

base::Status read_n3(std::string_view bytes, const ReadOptions& options, QuadSink& sink) {
  // The entire input is checked before parsing, so badly encoded text sends nothing to the sink.
  // The cursor is moved to the bad byte to give the error its position.
  if (std::size_t bad = invalid_utf8_offset(bytes); bad != std::string_view::npos) {
    Cursor cursor(bytes);
    cursor.advance(bad);
    return cursor.error("invalid UTF-8");
  }
  N3Parser parser(bytes, options, sink);
  return parser.parse();
}

}  // namespace vezuzo::rdf
