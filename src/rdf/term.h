#pragma once
// RDF terms: IRIs, blank nodes and literals. A Term is one pointer to an
// immutable, reference-counted node, so copying is cheap and hashing uses a
// cached value. Terms are not interned globally: two equal terms may be
// distinct nodes (equality compares content, with a pointer fast path).
// Language tags are kept as written but compare, hash and order without
// ASCII case: "a"@en and "a"@EN are one term.
// Constructors do not validate; readers check IRIs and tags before building.

#include <atomic>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "rdf/vocabulary.h"

namespace vezuzo::rdf {

enum class TermKind : std::uint8_t { Iri = 0, Blank = 1, Literal = 2 };


namespace detail {
struct TermNode;
}

class Term {
 public:
  // The null term: holds nothing; only is_null() and comparisons are meaningful.
  Term() = default;
  Term(const Term& other) noexcept;
  Term(Term&& other) noexcept : node_(other.node_) { other.node_ = nullptr; }
  Term& operator=(const Term& other) noexcept;
  Term& operator=(Term&& other) noexcept;
  ~Term();

  static Term iri(std::string_view iri);
  // As iri(), for a caller that already holds text_hash(iri).
  static Term iri(std::string_view iri, std::size_t iri_hash);
  static Term blank(std::string_view label);
  // A blank node with a fresh label: from the thread's BlankLabels when one
  // is in scope, else from a counter for the whole process ("vzb1",
  // "vzb2", ...). Either way a label is never drawn twice in its scope.
  static Term fresh_blank();
  // A simple literal (datatype xsd:string).
  static Term literal(std::string_view lexical);
  static Term typed_literal(std::string_view lexical, std::string_view datatype_iri);
  static Term typed_literal(std::string_view lexical, const Term& datatype);
  // Datatype rdf:langString; the tag is kept as given.
  static Term lang_literal(std::string_view lexical, std::string_view language);

  bool is_null() const { return node_ == nullptr; }
  TermKind kind() const;
  bool is_iri() const { return node_ && kind() == TermKind::Iri; }
  bool is_blank() const { return node_ && kind() == TermKind::Blank; }
  bool is_literal() const { return node_ && kind() == TermKind::Literal; }

  // IRI text, blank-node label or literal lexical form.
  std::string_view value() const;
  // Literal datatype as an IRI term (null for non-literals).
  Term datatype() const;
  std::string_view datatype_iri() const;
  // Language tag of an rdf:langString literal, else empty.
  std::string_view language() const;
  bool has_language() const { return !language().empty(); }

  std::size_t hash() const;

  friend bool operator==(const Term& a, const Term& b);
  // Order: null < IRIs < blank nodes < literals; then by value, datatype,
  // language (case-blind).
  friend std::strong_ordering operator<=>(const Term& a, const Term& b);

  // N-Triples form: <iri>, _:label, "lexical" with canonical escapes, then
  // @lang or ^^<datatype> (omitted for xsd:string).
  std::string to_ntriples() const;
  void append_ntriples(std::string& out) const;

  // Identity of the underlying node, for pointer-keyed caches.
  const void* node_identity() const { return node_; }

 private:
  friend struct LiteralView;  // builds a node from a hash it already holds
  explicit Term(detail::TermNode* node) : node_(node) {}
  detail::TermNode* node_ = nullptr;
};

// A blank node and the label its document wrote for it.
using WrittenLabels = std::vector<std::pair<Term, std::string>>;

// Fresh labels for one call or session: a counter that starts afresh, so the
// same input gets the same labels whatever the process did before. Labels
// are "vzb" and eight digits, then "vzc" and twenty: their text sorts in
// drawing order, and they never meet the process counter's "vzb{n}".
// Not shared between threads; a session that runs on from a compiled shapes
// graph starts after the labels the compilation drew.
class BlankLabels {
 public:
  explicit BlankLabels(std::uint64_t drawn = 0) : drawn_(drawn) {}
  BlankLabels(const BlankLabels&) = delete;
  BlankLabels& operator=(const BlankLabels&) = delete;

  Term draw();
  std::uint64_t drawn() const { return drawn_; }

 private:
  std::uint64_t drawn_;
};

// Makes `labels` the thread's scope until destroyed; scopes nest.
class BlankLabelScope {
 public:
  explicit BlankLabelScope(BlankLabels& labels);
  BlankLabelScope(const BlankLabelScope&) = delete;
  BlankLabelScope& operator=(const BlankLabelScope&) = delete;
  ~BlankLabelScope();

 private:
  BlankLabels* outer_;
};

struct TermHash {
  std::size_t operator()(const Term& t) const { return t.hash(); }
};

// The hash of a text that term hashes are built from (deterministic across runs).
std::size_t text_hash(std::string_view text);

// Appends the N-Triples escaped body of a literal's lexical form (no quotes).
void append_escaped_literal(std::string& out, std::string_view lexical);
// Whether N-Triples forbids the character in IRIREF (it is written as \uXXXX).
bool iri_char_needs_escape(char c);
// Appends an IRI's text with characters N-Triples forbids in IRIREF written as \uXXXX.
void append_escaped_iri(std::string& out, std::string_view iri);

}  // namespace vezuzo::rdf

template <>
struct std::hash<vezuzo::rdf::Term> {
  std::size_t operator()(const vezuzo::rdf::Term& t) const { return t.hash(); }
};
