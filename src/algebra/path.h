#pragma once
// Path: the algebra's property paths (Id, Pred, Inverse, Seq, Alt, Star).
// Paths are owned values. Copy, equality, hashing, destruction and the debug
// text walk the tree with an explicit stack, so paths nested to any depth do
// not exhaust the call stack. The make_* constructors build exactly the node
// asked for; seq/alt/star/inverse apply the one-level simplifications the
// builders promise (flatten, drop Id, collapse double inverse or star).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "rdf/term.h"

namespace vezuzo::algebra {

enum class PathKind : std::uint8_t { Id = 0, Pred = 1, Inverse = 2, Seq = 3, Alt = 4, Star = 5 };

class Path {
 public:
  // The empty path Id.
  Path() = default;
  Path(const Path& other);
  Path(Path&& other) noexcept;
  Path& operator=(const Path& other);
  Path& operator=(Path&& other) noexcept;
  ~Path();

  static Path id() { return Path(); }
  static Path pred(rdf::Term iri);

  // Exact nodes, no simplification (readers use these to rebuild a path as written).
  static Path make_inverse(Path inner);
  static Path make_star(Path inner);
  static Path make_seq(std::vector<Path> parts);
  static Path make_alt(std::vector<Path> parts);

  // Builders with their one-level simplifications.
  static Path seq(std::vector<Path> parts);
  static Path alt(std::vector<Path> parts);
  static Path star(Path path);
  static Path inverse(Path path);
  static Path one_or_more(Path path);
  static Path zero_or_one(Path path);

  PathKind kind() const { return kind_; }
  bool is(PathKind kind) const { return kind_ == kind; }
  // The predicate IRI of a Pred (a null term otherwise).
  const rdf::Term& iri() const { return iri_; }
  // The operand of an Inverse or Star.
  const Path& inner() const;
  // The parts of a Seq or Alt (empty for the other kinds).
  const std::vector<Path>& parts() const { return children_; }

  friend bool operator==(const Path& a, const Path& b);
  std::size_t hash() const;

  // Fixed one-line debug form, e.g. Seq([Pred(NamedNode { iri: "urn:a" }), Id]).
  std::string debug_text() const;

 private:
  Path(PathKind kind, rdf::Term iri, std::vector<Path> children);
  void swap(Path& other) noexcept;
  void release_children() noexcept;

  PathKind kind_ = PathKind::Id;
  rdf::Term iri_;
  // Inverse and Star hold their operand as the single child.
  std::vector<Path> children_;
};

struct PathHash {
  std::size_t operator()(const Path& p) const { return p.hash(); }
};

}  // namespace vezuzo::algebra
