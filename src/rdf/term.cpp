/*
 * Keeps each RDF term as a handle to a reference-counted node that holds the text, the language
 * tag and a hash computed when the node is built. The factories build a node and then take a
 * reference to its datatype node; copies of a Term share the node, and the last release frees it.
 * Equality and order compare content, so two nodes built apart can be the same term. LiteralView
 * hashes and compares a literal by the same rules without building a node. Fresh blank labels come
 * from the thread's current BlankLabels, or else from a counter shared by all threads.
 */
#include "rdf/term.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "rdf/language_tag.h"
#include "rdf/literal_view.h"
#include "rdf/write/ntriples_writer.h"

namespace vezuzo::rdf {
namespace detail {

// Header followed by the value bytes then the language bytes, in one allocation.
struct TermNode {
  std::atomic<std::uint32_t> refs;
  std::uint32_t value_size;
  std::uint32_t language_size;
  TermKind kind;
  std::size_t hash;
  TermNode* datatype;  // literals only; holds a reference

  // The text starts right after the header and has no terminating NUL; the two sizes alone mark
  // where value and language end.
  char* chars() { return reinterpret_cast<char*>(this + 1); }
  std::string_view value_view() const { return {reinterpret_cast<const char*>(this + 1), value_size}; }
  std::string_view value() { return {chars(), value_size}; }
  std::string_view language() { return {chars() + value_size, language_size}; }
};

namespace {

// Every input bit reaches every output bit: tables and caches index by the
// low bits.
std::uint64_t mix64(std::uint64_t x) {
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdull;
  x ^= x >> 33;
  x *= 0xc4ceb9fe1a85ec53ull;
  x ^= x >> 33;
  return x;
}

// Tags that differ only in ASCII case name one term, so the tag is hashed
// in lower case.
std::size_t language_hash(std::string_view language) {
  // Tags of up to 32 bytes are lowered on the stack, without a heap allocation.
  char small[32];
  std::string large;
  char* out = small;
  if (language.size() > sizeof small) {
    large.resize(language.size());
    out = large.data();
  }
  for (std::size_t i = 0; i < language.size(); ++i) {
    char c = language[i];
    out[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
  }
  return text_hash(std::string_view(out, language.size()));
}

// A node's hash from its parts; equal content gives equal parts.
std::size_t node_hash(TermKind kind, std::size_t value_hash, const TermNode* datatype,
                      std::string_view language) {
  // The added 1 keeps a kind of value 0 from leaving the hash unchanged. Whatever operator==
  // treats as equal must hash alike here, since it rejects on unequal hashes first.
  std::uint64_t h = value_hash ^ (static_cast<std::uint64_t>(kind) + 1) * 0x9e3779b97f4a7c15ull;
  if (datatype) h = mix64(h ^ (datatype->hash * 0xc2b2ae3d27d4eb4full));
  if (!language.empty()) h = mix64(h + language_hash(language));
  return static_cast<std::size_t>(h);
}

// Orders tags as their lower-case forms would order.
std::strong_ordering compare_language(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    auto lower = [](char c) {
      return static_cast<unsigned char>((c >= 'A' && c <= 'Z') ? c + 32 : c);
    };
    if (auto c = lower(a[i]) <=> lower(b[i]); c != 0) return c;
  }
  // With a common start the shorter tag comes first: "en" before "en-GB".
  return a.size() <=> b.size();
}

void retain(TermNode* n) {
  // Relaxed order is enough, because the caller already has a live reference to the node.
  if (n) n->refs.fetch_add(1, std::memory_order_relaxed);
}

void release(TermNode* n) {
  // fetch_sub gives the count before the call, so 1 means this was the last reference. The node's
  // own reference to its datatype is then dropped by the next turn of the loop, without recursion.
  while (n && n->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    TermNode* next = n->datatype;
    n->~TermNode();
    ::operator delete(n);
    n = next;
  }
}

// The node holds a reference to `datatype`, which the caller takes once the
// node is made: a node that cannot be allocated leaves the count as it was.
TermNode* make_node(TermKind kind, std::string_view value, std::size_t value_hash,
                    std::string_view language, TermNode* datatype) {
  void* mem = ::operator new(sizeof(TermNode) + value.size() + language.size());
  auto* n = new (mem) TermNode;
  n->refs.store(1, std::memory_order_relaxed);
  n->value_size = static_cast<std::uint32_t>(value.size());
  n->language_size = static_cast<std::uint32_t>(language.size());
  n->kind = kind;
  n->datatype = datatype;
  // An empty view may have a null pointer, which memcpy must not be given even for zero bytes.
  if (!value.empty()) std::memcpy(n->chars(), value.data(), value.size());
  if (!language.empty()) std::memcpy(n->chars() + value.size(), language.data(), language.size());
  n->hash = node_hash(kind, value_hash, datatype, language);
  return n;
}

TermNode* make_node(TermKind kind, std::string_view value, std::string_view language,
                    TermNode* datatype) {
  return make_node(kind, value, text_hash(value), language, datatype);
}

// Shared datatype nodes for the literals built most often; never released.
TermNode* common_datatype(std::string_view iri) {
  static TermNode* const xsd_string = [] {
    TermNode* n = make_node(TermKind::Iri, kXsdString, {}, nullptr);
    // Literals still retain and release this node like any other; the high start keeps the count
    // far from zero.
    n->refs.store(1u << 30, std::memory_order_relaxed);
    return n;
  }();
  static TermNode* const lang_string = [] {
    TermNode* n = make_node(TermKind::Iri, kRdfLangString, {}, nullptr);
    n->refs.store(1u << 30, std::memory_order_relaxed);
    return n;
  }();
  if (iri == kXsdString) return xsd_string;
  if (iri == kRdfLangString) return lang_string;
  return nullptr;
}

// A reference to the datatype node of `iri`, taken for the caller.
TermNode* datatype_node(std::string_view iri) {
  if (TermNode* n = common_datatype(iri)) {
    retain(n);
    return n;
  }
  return make_node(TermKind::Iri, iri, {}, nullptr);
}

std::atomic<std::uint64_t> blank_counter{0};
// Set per thread by BlankLabelScope, so a scope on one thread does not affect labels drawn on
// another.
thread_local BlankLabels* blank_scope = nullptr;

}  // namespace
}  // namespace detail

using detail::TermNode;

std::size_t text_hash(std::string_view text) {
  // Eight bytes per step: hashing runs once per term built while loading.
  const char* p = text.data();
  std::size_t n = text.size();
  // The length goes into the seed because the last partial word is padded with zeros: without it
  // "a" and "a" followed by a NUL byte would hash alike.
  std::uint64_t h = 0x2545f4914f6cdd1dull ^ (n * 0xff51afd7ed558ccdull);
  while (n >= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    h = (h ^ word) * 0xbf58476d1ce4e5b9ull;
    h ^= h >> 31;
    p += 8;
    n -= 8;
  }
  if (n > 0) {
    std::uint64_t word = 0;
    std::memcpy(&word, p, n);
    h = (h ^ word) * 0xbf58476d1ce4e5b9ull;
  }
  return static_cast<std::size_t>(detail::mix64(h));
}

Term::Term(const Term& other) noexcept : node_(other.node_) { detail::retain(node_); }

Term& Term::operator=(const Term& other) noexcept {
  // Handles that already share a node, self-assignment included, leave the count alone.
  if (node_ != other.node_) {
    detail::retain(other.node_);
    detail::release(node_);
    node_ = other.node_;
  }
  return *this;
}

Term& Term::operator=(Term&& other) noexcept {
  if (this != &other) {
    detail::release(node_);
    node_ = other.node_;
    // The source becomes an empty term: its value reads as empty and its hash as 0.
    other.node_ = nullptr;
  }
  return *this;
}

Term::~Term() { detail::release(node_); }

Term Term::iri(std::string_view iri) {
  return Term(detail::make_node(TermKind::Iri, iri, {}, nullptr));
}

// `iri_hash` must equal text_hash(iri). With another value the term would compare unequal to the
// same IRI built by the overload above.
Term Term::iri(std::string_view iri, std::size_t iri_hash) {
  return Term(detail::make_node(TermKind::Iri, iri, iri_hash, {}, nullptr));
}

Term Term::blank(std::string_view label) {
  return Term(detail::make_node(TermKind::Blank, label, {}, nullptr));
}

Term Term::fresh_blank() {
  if (BlankLabels* scope = detail::blank_scope) return scope->draw();
  std::uint64_t n = detail::blank_counter.fetch_add(1, std::memory_order_relaxed) + 1;
  return blank("vzb" + std::to_string(n));
}

Term BlankLabels::draw() {
  // Number 42 gives "vzb00000042". From 100000000 on the prefix is "vzc" with 20 digits, enough
  // for any 64-bit number, and "vzc" sorts after every "vzb" label.
  const std::uint64_t n = ++drawn_;
  // Zero-padded to a fixed width per prefix, so text order is number order.
  constexpr std::uint64_t kShortLimit = 100000000;
  std::string digits = std::to_string(n);
  const std::size_t width = n < kShortLimit ? 8 : 20;
  std::string label = n < kShortLimit ? "vzb" : "vzc";
  label.append(width - digits.size(), '0');
  label += digits;
  return Term::blank(label);
}

// Scopes nest: the destructor puts the outer one back, so they must end in reverse order on the
// thread that opened them. `labels` is held by pointer and has to outlive the scope.
BlankLabelScope::BlankLabelScope(BlankLabels& labels) : outer_(detail::blank_scope) { detail::blank_scope = &labels; }

BlankLabelScope::~BlankLabelScope() { detail::blank_scope = outer_; }

Term Term::literal(std::string_view lexical) {
  static detail::TermNode* const xsd_string = detail::common_datatype(kXsdString);
  Term literal(detail::make_node(TermKind::Literal, lexical, {}, xsd_string));
  detail::retain(xsd_string);
  return literal;
}

Term Term::typed_literal(std::string_view lexical, std::string_view datatype_iri) {
  // Held, so that it goes if the literal cannot be made.
  Term datatype(detail::datatype_node(datatype_iri));
  Term literal(detail::make_node(TermKind::Literal, lexical, {}, datatype.node_));
  // The literal has taken over this reference, so the handle is emptied without a release.
  datatype.node_ = nullptr;
  return literal;
}

Term Term::typed_literal(std::string_view lexical, const Term& datatype) {
  // A datatype that is not an IRI gives only its text, from which a new IRI node is made; an IRI's
  // node is shared.
  if (!datatype.is_iri()) return typed_literal(lexical, datatype.value());
  Term literal(detail::make_node(TermKind::Literal, lexical, {}, datatype.node_));
  detail::retain(datatype.node_);
  return literal;
}

Term Term::lang_literal(std::string_view lexical, std::string_view language) {
  static detail::TermNode* const lang_string = detail::common_datatype(kRdfLangString);
  // The tag keeps the case it was given; hashing and comparing fold it.
  Term literal(detail::make_node(TermKind::Literal, lexical, language, lang_string));
  detail::retain(lang_string);
  return literal;
}

namespace {

// A language tag outranks a given datatype, and neither means xsd:string, the same choice
// to_term() makes. No reference is taken for the caller.
const detail::TermNode* view_datatype(const LiteralView& literal) {
  if (!literal.language.empty()) return detail::common_datatype(kRdfLangString);
  if (literal.datatype == nullptr) return detail::common_datatype(kXsdString);
  return static_cast<const detail::TermNode*>(literal.datatype->node_identity());
}

}  // namespace

// With an IRI as datatype this is the hash of the term to_term() builds, so a term can be looked
// up by hash before a node exists.
std::size_t LiteralView::hash() const {
  return detail::node_hash(TermKind::Literal, text_hash(lexical), view_datatype(*this), language);
}

bool LiteralView::matches(const Term& term) const {
  if (!term.is_literal() || term.value() != lexical) return false;
  const detail::TermNode* type = view_datatype(*this);
  return term.datatype_iri() == (type ? type->value_view() : std::string_view()) &&
         language_tags_equal(term.language(), language);
}

Term LiteralView::to_term() const {
  if (!language.empty()) return Term::lang_literal(lexical, language);
  if (datatype == nullptr) return Term::literal(lexical);
  return Term::typed_literal(lexical, *datatype);
}

// `hash` must be this view's own hash(). It spares hashing the lexical text again: make_node()
// gets 0 in its place, and the result is overwritten before the node is shared.
Term LiteralView::to_term(std::size_t hash) const {
  // A datatype that is not an IRI takes the path that makes one of it.
  if (datatype != nullptr && !datatype->is_iri()) return to_term();
  auto* type = const_cast<detail::TermNode*>(view_datatype(*this));
  // The node's hash from its parts is the view's: take the one given.
  detail::TermNode* node = detail::make_node(TermKind::Literal, lexical, 0, language, type);
  detail::retain(type);
  node->hash = hash;
  return Term(node);
}

// Needs a term with a node, unlike the accessors below, which give an empty result or 0 for an
// empty term.
TermKind Term::kind() const { return node_->kind; }

// The view points into the node, so it is valid only while some Term still holds that node.
std::string_view Term::value() const { return node_ ? node_->value() : std::string_view(); }

Term Term::datatype() const {
  if (!node_ || !node_->datatype) return Term();
  // The constructor from a node takes over a reference without adding one, so it is added here
  // first.
  detail::retain(node_->datatype);
  return Term(node_->datatype);
}

std::string_view Term::datatype_iri() const {
  return node_ && node_->datatype ? node_->datatype->value() : std::string_view();
}

std::string_view Term::language() const { return node_ ? node_->language() : std::string_view(); }

std::size_t Term::hash() const { return node_ ? node_->hash : 0; }

bool operator==(const Term& a, const Term& b) {
  if (a.node_ == b.node_) return true;
  if (!a.node_ || !b.node_) return false;
  // Unequal hashes settle most comparisons cheaply; equal ones prove nothing, so the content is
  // still compared. Datatypes are compared by text because the same IRI can sit in separate nodes.
  if (a.node_->hash != b.node_->hash || a.node_->kind != b.node_->kind) return false;
  return a.value() == b.value() && a.datatype_iri() == b.datatype_iri() &&
         language_tags_equal(a.language(), b.language());
}

// An empty term comes first, then kind decides, then text. Values are ordered as text, not as
// numbers: "10" comes before "9".
std::strong_ordering operator<=>(const Term& a, const Term& b) {
  if (a.node_ == b.node_) return std::strong_ordering::equal;
  if (!a.node_) return std::strong_ordering::less;
  if (!b.node_) return std::strong_ordering::greater;
  if (auto c = a.kind() <=> b.kind(); c != 0) return c;
  if (auto c = a.value() <=> b.value(); c != 0) return c;
  if (auto c = a.datatype_iri() <=> b.datatype_iri(); c != 0) return c;
  return detail::compare_language(a.language(), b.language());
}

namespace {
void append_hex_escape(std::string& out, unsigned code) {
  static const char* digits = "0123456789ABCDEF";
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += digits[(code >> shift) & 0xF];
}
}  // namespace

// Only these four characters are escaped; tabs, other control bytes and UTF-8 sequences are copied
// as they are.
void append_escaped_literal(std::string& out, std::string_view lexical) {
  for (char c : lexical) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
}

bool iri_char_needs_escape(char c) {
  // Unsigned, because where char is signed a byte from 0x80 up would be negative, pass the test
  // against 0x20 and break UTF-8 text apart.
  unsigned char u = static_cast<unsigned char>(c);
  return u <= 0x20 || c == '<' || c == '>' || c == '"' || c == '{' || c == '}' || c == '|' ||
         c == '^' || c == '`' || c == '\\';
}

void append_escaped_iri(std::string& out, std::string_view iri) {
  for (char c : iri) {
    if (iri_char_needs_escape(c)) {
      append_hex_escape(out, static_cast<unsigned char>(c));
    } else {
      out += c;
    }
  }
}

void Term::append_ntriples(std::string& out) const {
  append_term(out, *this, LiteralEscapes::Minimal);
}

std::string Term::to_ntriples() const {
  std::string out;
  append_ntriples(out);
  return out;
}

}  // namespace vezuzo::rdf
