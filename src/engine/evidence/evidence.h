#pragma once
// Evidence trees: why one node holds (Satisfaction) or fails (Failure) one
// shape of the algebra, with PathSupport saying how each value was reached.
// Failure and Satisfaction are mutually recursive (a failing negation holds
// the satisfaction of its inner shape and the other way round).
//
// Trees are plain owned values: copies are deep, nothing is shared but the
// immutable shapes atoms tested, there are no cycles. Their depth follows
// chains in the data, so copying, comparing and destroying walk them with
// an explicit stack instead of recursion (destroying recurses over the top
// levels only): a tree of any depth is safe on the call stack.

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "algebra/path.h"
#include "algebra/shape.h"
#include "algebra/shape_id.h"
#include "engine/shacl_sparql/diagnostic.h"
#include "rdf/term.h"
#include "rdf/triple.h"

namespace vezuzo::evidence {

using algebra::ShapeId;
using shacl_sparql::SparqlDiagnostic;

enum class RelKind : std::uint8_t { Eq, Disj, Lt, Le, UniqueLang };
enum class BlockReason : std::uint8_t { OpaqueSparql, ClosedNeedsAdd, Unsupported };
enum class EvaluationStatus : std::uint8_t { Pass, Fail };

struct Failure;
struct Satisfaction;

// How a value was reached along a path.
struct PathSupport {
  enum class Kind : std::uint8_t { Empty, Edge, Chain, Alt };

  Kind kind = Kind::Empty;
  // Edge: the triple followed, in data orientation.
  rdf::Triple edge;
  // Chain: consecutive steps in walk order; Alt: alternative routes.
  std::vector<PathSupport> children;

  static PathSupport empty() { return PathSupport(); }
  static PathSupport make_edge(rdf::Triple triple);
  static PathSupport chain(std::vector<PathSupport> steps);
  static PathSupport alt(std::vector<PathSupport> routes);

  PathSupport() = default;
  PathSupport(const PathSupport& other);
  PathSupport(PathSupport&& other) noexcept = default;
  PathSupport& operator=(const PathSupport& other);
  PathSupport& operator=(PathSupport&& other) noexcept = default;
  ~PathSupport();

  friend bool operator==(const PathSupport& a, const PathSupport& b);
};

using TermSupport = std::pair<rdf::Term, PathSupport>;

// What atoms record and many atoms repeat (the shape tested, the path that
// reached the node): shared by reference count and never changed in place,
// only replaced, so the sharing cannot be seen: copies still compare, print
// and read as deep copies do.
template <class T>
class Shared {
 public:
  Shared() : value_(fallback()) {}
  Shared(T value) : value_(std::make_shared<const T>(std::move(value))) {}
  explicit Shared(std::shared_ptr<const T> value) : value_(std::move(value)) {}
  operator const T&() const { return *value_; }
  const T& get() const { return *value_; }
  friend bool operator==(const Shared& a, const Shared& b) {
    return a.value_ == b.value_ || *a.value_ == *b.value_;
  }

 private:
  static const std::shared_ptr<const T>& fallback() {
    static const auto value = std::make_shared<const T>();
    return value;
  }
  std::shared_ptr<const T> value_;
};
using AtomShape = Shared<algebra::Shape>;
using AtomPath = Shared<algebra::Path>;

// A value along a counted path that satisfies the qualifier.
struct QualifiedMatch;
// A value along a counted path that fails the qualifier.
struct RejectedCandidate;
// (value, support, why the value satisfies the qualifier).
struct SupportedSatisfaction;

namespace failure {

struct Atom {
  ShapeId shape = 0;
  rdf::Term node;
  std::vector<rdf::Term> observed;
  AtomShape expected;
  AtomPath reached_by;
  std::optional<PathSupport> produced_by;
};
struct Relational {
  ShapeId shape = 0;
  rdf::Term node;
  RelKind kind = RelKind::Eq;
  std::vector<TermSupport> lhs;
  std::vector<TermSupport> rhs;
  std::vector<std::pair<rdf::Term, rdf::Term>> offending;
};
struct Closed {
  ShapeId shape = 0;
  rdf::Term node;
  // (predicate IRI, object) per disallowed triple.
  std::vector<std::pair<rdf::Term, rdf::Term>> offenders;
};
struct Not {
  ShapeId shape = 0;
  rdf::Term node;
  // Why the negated shape holds; never null in a built tree.
  std::unique_ptr<Satisfaction> inner;
};
struct All {
  ShapeId shape = 0;
  rdf::Term node;
  std::vector<Failure> failed;
};
struct Any {
  ShapeId shape = 0;
  rdf::Term node;
  std::vector<Failure> branches;
};
struct CountLow {
  ShapeId shape = 0;
  rdf::Term node;
  algebra::Path path;
  ShapeId qualifier = 0;
  std::uint64_t have = 0;
  std::uint64_t min = 0;
  std::vector<QualifiedMatch> qualifying_matches;
  std::vector<RejectedCandidate> rejected_candidates;
  std::vector<ShapeId> sibling_qualifiers;
};
struct CountHigh {
  ShapeId shape = 0;
  rdf::Term node;
  algebra::Path path;
  ShapeId qualifier = 0;
  std::vector<TermSupport> matched;
  std::uint64_t max = 0;
  std::vector<TermSupport> excess_values;
  std::vector<std::pair<rdf::Term, Failure>> per_value;
};
struct Opaque {
  ShapeId shape = 0;
  rdf::Term node;
  std::vector<rdf::Term> messages;
  std::optional<SparqlDiagnostic> diagnostic;
};

}  // namespace failure

namespace satisfaction {

struct Irrefutable {
  ShapeId shape = 0;
};
struct Atom {
  ShapeId shape = 0;
  rdf::Term node;
  std::vector<rdf::Term> observed;
  AtomShape expected;
  AtomPath reached_by;
  // The empty support at the root of a tree.
  PathSupport produced_by;
};
struct AllHeld {
  ShapeId shape = 0;
  rdf::Term node;
  std::vector<Satisfaction> children;
};
struct AnyHeld {
  ShapeId shape = 0;
  rdf::Term node;
  std::vector<Satisfaction> satisfied;
};
struct CountHeld {
  ShapeId shape = 0;
  rdf::Term node;
  algebra::Path path;
  ShapeId qualifier = 0;
  std::vector<SupportedSatisfaction> matches;
  std::uint64_t observed_count = 0;
  std::optional<std::uint64_t> min;
  std::optional<std::uint64_t> max;
};
struct ForAllHeld {
  ShapeId shape = 0;
  rdf::Term node;
  algebra::Path path;
  // The negated (inner) shape of the universal.
  ShapeId qualifier = 0;
  std::vector<SupportedSatisfaction> values;
};
struct NotHeld {
  ShapeId shape = 0;
  rdf::Term node;
  // Why the negated shape fails; never null in a built tree.
  std::unique_ptr<Failure> inner_fails;
};
struct Blocked {
  ShapeId shape = 0;
  rdf::Term node;
  BlockReason reason = BlockReason::OpaqueSparql;
};
struct Coinductive {
  ShapeId shape = 0;
  rdf::Term node;
};

}  // namespace satisfaction

struct Failure {
  using Atom = failure::Atom;
  using Relational = failure::Relational;
  using Closed = failure::Closed;
  using Not = failure::Not;
  using All = failure::All;
  using Any = failure::Any;
  using CountLow = failure::CountLow;
  using CountHigh = failure::CountHigh;
  using Opaque = failure::Opaque;
  using Variant =
      std::variant<Atom, Relational, Closed, Not, All, Any, CountLow, CountHigh, Opaque>;
  static constexpr std::size_t kVariants = 9;

  Variant value;

  // An empty disjunction (Any without branches).
  Failure();
  template <class T>
    requires std::is_constructible_v<Variant, T&&> && (!std::is_same_v<std::decay_t<T>, Failure>)
  Failure(T&& alternative) : value(std::forward<T>(alternative)) {}
  Failure(const Failure& other);
  Failure(Failure&& other) noexcept;
  Failure& operator=(const Failure& other);
  Failure& operator=(Failure&& other) noexcept;
  ~Failure();

  // Declaration index 0 (Atom) to 8 (Opaque).
  std::size_t index() const { return value.index(); }
  ShapeId shape() const;
  // The term the shape was evaluated at.
  const rdf::Term& node() const;

  friend bool operator==(const Failure& a, const Failure& b);
};

struct Satisfaction {
  using Irrefutable = satisfaction::Irrefutable;
  using Atom = satisfaction::Atom;
  using AllHeld = satisfaction::AllHeld;
  using AnyHeld = satisfaction::AnyHeld;
  using CountHeld = satisfaction::CountHeld;
  using ForAllHeld = satisfaction::ForAllHeld;
  using NotHeld = satisfaction::NotHeld;
  using Blocked = satisfaction::Blocked;
  using Coinductive = satisfaction::Coinductive;
  using Variant = std::variant<Irrefutable, Atom, AllHeld, AnyHeld, CountHeld, ForAllHeld,
                               NotHeld, Blocked, Coinductive>;
  static constexpr std::size_t kVariants = 9;

  Variant value;

  // Irrefutable with shape 0.
  Satisfaction();
  template <class T>
    requires std::is_constructible_v<Variant, T&&> &&
                 (!std::is_same_v<std::decay_t<T>, Satisfaction>)
  Satisfaction(T&& alternative) : value(std::forward<T>(alternative)) {}
  Satisfaction(const Satisfaction& other);
  Satisfaction(Satisfaction&& other) noexcept;
  Satisfaction& operator=(const Satisfaction& other);
  Satisfaction& operator=(Satisfaction&& other) noexcept;
  ~Satisfaction();

  // Declaration index 0 (Irrefutable) to 8 (Coinductive).
  std::size_t index() const { return value.index(); }
  ShapeId shape() const;
  // The term the shape was evaluated at; null for Irrefutable.
  const rdf::Term& node() const;

  friend bool operator==(const Satisfaction& a, const Satisfaction& b);
};

struct QualifiedMatch {
  rdf::Term value;
  PathSupport path_support;
  Satisfaction satisfaction;
  friend bool operator==(const QualifiedMatch&, const QualifiedMatch&) = default;
};

struct RejectedCandidate {
  rdf::Term value;
  PathSupport path_support;
  Failure failure;
  friend bool operator==(const RejectedCandidate&, const RejectedCandidate&) = default;
};

struct SupportedSatisfaction {
  rdf::Term value;
  PathSupport support;
  Satisfaction satisfaction;
  friend bool operator==(const SupportedSatisfaction&, const SupportedSatisfaction&) = default;
};

// The outcome of evaluating one shape at one node.
struct Evidence {
  std::variant<Satisfaction, Failure> verdict;

  static Evidence pass(Satisfaction s) { return Evidence{std::move(s)}; }
  static Evidence fail(Failure f) { return Evidence{std::move(f)}; }
  EvaluationStatus status() const {
    return verdict.index() == 0 ? EvaluationStatus::Pass : EvaluationStatus::Fail;
  }
  friend bool operator==(const Evidence&, const Evidence&) = default;
};

// The statement index of a node evaluated against a bare shape.
inline constexpr std::uint64_t kNoStatement = std::numeric_limits<std::uint64_t>::max();

// Why one focus node fails one statement.
struct FocusFailure {
  rdf::Term focus;
  std::uint64_t statement = kNoStatement;
  Failure failure;
  friend bool operator==(const FocusFailure&, const FocusFailure&) = default;
};

// Why one focus node satisfies one statement.
struct FocusSatisfaction {
  rdf::Term focus;
  std::uint64_t statement = kNoStatement;
  Satisfaction satisfaction;
  friend bool operator==(const FocusSatisfaction&, const FocusSatisfaction&) = default;
};

// One number for the kind of an evidence node: Satisfaction variants 0 to 8,
// Failure variants 9 to 17.
inline std::uint8_t evidence_kind(const Satisfaction& s) {
  return static_cast<std::uint8_t>(s.index());
}
inline std::uint8_t evidence_kind(const Failure& f) {
  return static_cast<std::uint8_t>(Satisfaction::kVariants + f.index());
}
inline bool evidence_kind_is_pass(std::uint8_t kind) { return kind < Satisfaction::kVariants; }

}  // namespace vezuzo::evidence
