// Writers of the evidence JSON. Evidence trees are walked with an explicit
// stack of tasks: expanding a node turns it into the emitter calls of its
// own fields, in order, with its nested nodes left as tasks of their own.
// The same walk feeds the text emitter (compact text in one pass) and the
// tree emitter (a value tree), so both forms agree but for key order.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "algebra/json/write/emitters.h"
#include "algebra/json/write/writers.h"
#include "base/interrupt.h"
#include "engine/evidence/json/evidence_json.h"
#include "engine/evidence/json/names.h"

namespace vezuzo::evidence::json {

namespace {

namespace aj = algebra::json;

// Writes evidence values as JSON, either into a string or as a value tree, through one set of
// templates over the emitter type. Types that can nest deeply go through Walker: a describe
// function records a node's output in a Script as a list of Tasks, and the Walker moves them to
// its stack and executes them one by one, expanding a nested node only when its turn comes. Depth
// therefore costs memory in a vector and not call frames. Run records are shallow and are written
// by direct calls, with a Walker started for each verdict inside them. Tasks only point at the
// values, which must stay alive and unchanged until the write ends.
enum class Op : std::uint8_t {
  BeginObject,
  EndObject,
  BeginArray,
  EndArray,
  Comma,
  Key,
  Name,
  Uint,
  Null,
  Term,
  Iri,
  Shape,
  Path,
  Triple,
  Diagnostic,
  ShapeIds,
  Terms,
  Failure,
  Satisfaction,
  Support,
};

// One pending output step. `op` decides which other member counts: text for Key and Name, number
// for Uint, ptr for the operations that write a value or a node. The type behind ptr is not
// recorded, so the cast in Walker::execute must name the type that Script stored for that op.
struct Task {
  Task(Op o, const void* p = nullptr, std::string_view t = {}, std::uint64_t n = 0)
      : op(o), ptr(p), text(t), number(n) {}

  Op op;
  const void* ptr;
  std::string_view text;
  std::uint64_t number;
};

// The emitter calls of one node, in order; containers count their members
// so commas fall between them.
class Script {
 public:
  std::vector<Task>& tasks() { return tasks_; }
  // Emptying the vectors lets the Walker use one Script for node after node. The counts are
  // cleared too, so numbering starts afresh with each node.
  void clear() {
    tasks_.clear();
    counts_.clear();
  }

  void begin_object() { open(Op::BeginObject); }
  void end_object() { close(Op::EndObject); }
  void begin_array() { open(Op::BeginArray); }
  void end_array() { close(Op::EndArray); }
  // Places the comma that belongs before this member, so a container must be open: separate()
  // looks at the innermost count. The value that follows adds no comma of its own.
  void key(std::string_view k) {
    separate();
    tasks_.push_back({Op::Key, nullptr, k});
  }
  // Has to be called before each array member, as key() is for object members, because the calls
  // that add values never separate.
  void element() { separate(); }

  void name(std::string_view s) { tasks_.push_back({Op::Name, nullptr, s}); }
  void uint(std::uint64_t n) { tasks_.push_back({Op::Uint, nullptr, {}, n}); }
  void null() { tasks_.push_back({Op::Null}); }
  void term(const rdf::Term& t) { tasks_.push_back({Op::Term, &t}); }
  void iri(const rdf::Term& t) { tasks_.push_back({Op::Iri, &t}); }
  void shape(const algebra::Shape& s) { tasks_.push_back({Op::Shape, &s}); }
  void path(const algebra::Path& p) { tasks_.push_back({Op::Path, &p}); }
  void triple(const rdf::Triple& t) { tasks_.push_back({Op::Triple, &t}); }
  void diagnostic(const SparqlDiagnostic& d) { tasks_.push_back({Op::Diagnostic, &d}); }
  // The whole list becomes a single task, so its commas are the business of the code that executes
  // it and not of this class.
  void shape_ids(const std::vector<ShapeId>& ids) { tasks_.push_back({Op::ShapeIds, &ids}); }
  void terms(const std::vector<rdf::Term>& ts) { tasks_.push_back({Op::Terms, &ts}); }
  void failure(const Failure& f) { tasks_.push_back({Op::Failure, &f}); }
  void satisfaction(const Satisfaction& s) { tasks_.push_back({Op::Satisfaction, &s}); }
  void support(const PathSupport& p) { tasks_.push_back({Op::Support, &p}); }
  // Overloads under one name, so that subtree_list can be one template for both kinds of tree.
  void subtree(const Failure& f) { failure(f); }
  void subtree(const Satisfaction& s) { satisfaction(s); }

 private:
  // The comma before a nested container was already placed by key() or element() in its parent, so
  // opening only starts a new count at 0.
  void open(Op op) {
    tasks_.push_back({op});
    counts_.push_back(0);
  }
  void close(Op op) {
    tasks_.push_back({op});
    // Drops the finished container's count, so the next key or element continues with that of its
    // parent. Each open needs its close for this to hold.
    counts_.pop_back();
  }
  void separate() {
    // The count is tested before it grows: the first member sees 0 and adds no comma, the second
    // sees 1 and adds one. Three members thus get two commas.
    if (counts_.back()++ > 0) tasks_.push_back({Op::Comma});
  }

  std::vector<Task> tasks_;
  std::vector<std::size_t> counts_;
};

// ---- what each node writes

// An array of the list, each item written by write(item).
template <class T, class F>
void array_of(Script& s, const std::vector<T>& list, F&& write) {
  s.begin_array();
  // The items must be taken by reference. Tasks keep the address of what `write` receives, and
  // they run long after this loop, so a copy made here would be gone by then.
  for (const T& item : list) {
    s.element();
    write(item);
  }
  s.end_array();
}

// A tuple, [a, b, ...], each member written by its own call.
template <class... F>
void write_tuple(Script& s, F&&... write) {
  // The members come as callables, run from left to right by the comma fold below. Values passed
  // as ordinary call arguments would have no fixed order of evaluation.
  s.begin_array();
  ((s.element(), write()), ...);
  s.end_array();
}

void term_support_list(Script& s, const std::vector<TermSupport>& list) {
  array_of(s, list, [&](const TermSupport& ts) {
    write_tuple(s, [&] { s.term(ts.first); }, [&] { s.support(ts.second); });
  });
}

void term_pair_list(Script& s, const std::vector<std::pair<rdf::Term, rdf::Term>>& list,
                    bool first_is_iri) {
  // The parameter type has to match the list's element type exactly. With a merely convertible
  // pair the reference would bind to a temporary, and the recorded addresses would dangle.
  array_of(s, list, [&](const std::pair<rdf::Term, rdf::Term>& p) {
    // With first_is_iri the first half goes through the IRI writer instead of the general term
    // writer; the second half is a term in both cases.
    write_tuple(s, [&] { first_is_iri ? s.iri(p.first) : s.term(p.first); }, [&] { s.term(p.second); });
  });
}

void supported_list(Script& s, const std::vector<SupportedSatisfaction>& list) {
  array_of(s, list, [&](const SupportedSatisfaction& m) {
    write_tuple(s, [&] { s.term(m.value); }, [&] { s.support(m.support); },
          [&] { s.satisfaction(m.satisfaction); });
  });
}

template <class Tree>
void subtree_list(Script& s, std::string_view key, const std::vector<Tree>& list) {
  s.key(key);
  array_of(s, list, [&](const Tree& child) { s.subtree(child); });
}

void qualified_match(Script& s, const QualifiedMatch& m) {
  s.begin_object();
  s.key("value");
  s.term(m.value);
  s.key("path_support");
  s.support(m.path_support);
  s.key("satisfaction");
  s.satisfaction(m.satisfaction);
  s.end_object();
}

void rejected_candidate(Script& s, const RejectedCandidate& c) {
  s.begin_object();
  s.key("value");
  s.term(c.value);
  s.key("path_support");
  s.support(c.path_support);
  s.key("failure");
  s.failure(c.failure);
  s.end_object();
}

// Opens the details with the shape and, in every variant that has one, the node.
template <class A>
void head(Script& s, std::string_view tag, const A& a) {
  // Opens two objects, the tagged record and its details, and leaves both open for the variant's
  // own fields; tail() must follow to close them. "type" goes ahead of "details", so a reader that
  // meets the keys in this order has the tag in hand before the content.
  s.begin_object();
  s.key("type");
  s.name(tag);
  s.key("details");
  s.begin_object();
  s.key("shape");
  s.uint(a.shape);
  // Irrefutable has a shape but no node, and this compile-time test leaves the key out for it, in
  // line with its reader.
  if constexpr (requires { a.node; }) {
    s.key("node");
    s.term(a.node);
  }
}

// Fields 2 and 3 of the counted variants.
template <class A>
void path_and_qualifier(Script& s, const A& a) {
  s.key("path");
  s.path(a.path);
  s.key("qualifier");
  s.uint(a.qualifier);
}

// Closes the details and then the record around it, the two objects that head() left open.
void tail(Script& s) {
  s.end_object();
  s.end_object();
}

// Stops after the key "produced_by", because its value differs: a Failure may have no support and
// then writes null, while a Satisfaction has one to write. The caller must add exactly one value
// next.
template <class A>
void atom_fields(Script& s, const A& a) {
  s.key("observed");
  s.terms(a.observed);
  s.key("expected");
  s.shape(a.expected);
  s.key("reached_by");
  s.path(a.reached_by);
  s.key("produced_by");
}

void describe(Script& s, const Failure& f) {
  // The tag is found by the index of the held alternative, so kFailureTags must list the names in
  // the order of the variant's alternatives.
  std::string_view tag = kFailureTags[f.index()];
  std::visit(
      [&](const auto& a) {
        using T = std::decay_t<decltype(a)>;
        head(s, tag, a);
        if constexpr (std::is_same_v<T, failure::Atom>) {
          atom_fields(s, a);
          a.produced_by ? s.support(*a.produced_by) : s.null();
        } else if constexpr (std::is_same_v<T, failure::Relational>) {
          s.key("kind");
          s.name(enum_name(a.kind));
          s.key("lhs");
          term_support_list(s, a.lhs);
          s.key("rhs");
          term_support_list(s, a.rhs);
          s.key("offending");
          term_pair_list(s, a.offending, false);
        } else if constexpr (std::is_same_v<T, failure::Closed>) {
          s.key("offenders");
          term_pair_list(s, a.offenders, true);
        } else if constexpr (std::is_same_v<T, failure::Not>) {
          s.key("inner");
          // Nothing is followed here: satisfaction() records a pointer, and the inner tree is
          // expanded when the Walker reaches that task. An absent inner tree is written as null.
          a.inner ? s.satisfaction(*a.inner) : s.null();
        } else if constexpr (std::is_same_v<T, failure::All>) {
          subtree_list(s, "failed", a.failed);
        } else if constexpr (std::is_same_v<T, failure::Any>) {
          subtree_list(s, "branches", a.branches);
        } else if constexpr (std::is_same_v<T, failure::CountLow>) {
          path_and_qualifier(s, a);
          s.key("have");
          s.uint(a.have);
          s.key("min");
          s.uint(a.min);
          s.key("qualifying_matches");
          array_of(s, a.qualifying_matches, [&](const QualifiedMatch& m) { qualified_match(s, m); });
          s.key("rejected_candidates");
          array_of(s, a.rejected_candidates,
                   [&](const RejectedCandidate& c) { rejected_candidate(s, c); });
          s.key("sibling_qualifiers");
          s.shape_ids(a.sibling_qualifiers);
        } else if constexpr (std::is_same_v<T, failure::CountHigh>) {
          path_and_qualifier(s, a);
          s.key("matched");
          term_support_list(s, a.matched);
          s.key("max");
          s.uint(a.max);
          s.key("excess_values");
          term_support_list(s, a.excess_values);
          s.key("per_value");
          // The pair type is spelled as the list stores it, since the addresses of both halves are
          // kept beyond this call.
          array_of(s, a.per_value, [&](const std::pair<rdf::Term, Failure>& p) {
            write_tuple(s, [&] { s.term(p.first); }, [&] { s.failure(p.second); });
          });
        } else {
          // Makes a new alternative a compile error until it has a branch of its own, rather than
          // letting it be written as Opaque.
          static_assert(std::is_same_v<T, failure::Opaque>);
          s.key("messages");
          s.terms(a.messages);
          s.key("diagnostic");
          a.diagnostic ? s.diagnostic(*a.diagnostic) : s.null();
        }
        tail(s);
      },
      f.value);
}

void optional_count(Script& s, const std::optional<std::uint64_t>& n) {
  // The key is already written when this runs, so a missing bound shows up as null instead of
  // leaving the key without a value.
  n ? s.uint(*n) : s.null();
}

// Works like the Failure overload: head, the variant's own fields under the names its reader
// expects, tail. Nested trees are again only recorded, including the Failure inside a NotHeld.
void describe(Script& s, const Satisfaction& sat) {
  std::string_view tag = kSatisfactionTags[sat.index()];
  std::visit(
      [&](const auto& a) {
        using T = std::decay_t<decltype(a)>;
        head(s, tag, a);
        if constexpr (std::is_same_v<T, satisfaction::Atom>) {
          atom_fields(s, a);
          s.support(a.produced_by);
        } else if constexpr (std::is_same_v<T, satisfaction::AllHeld>) {
          subtree_list(s, "children", a.children);
        } else if constexpr (std::is_same_v<T, satisfaction::AnyHeld>) {
          subtree_list(s, "satisfied", a.satisfied);
        } else if constexpr (std::is_same_v<T, satisfaction::CountHeld>) {
          path_and_qualifier(s, a);
          s.key("matches");
          supported_list(s, a.matches);
          s.key("observed_count");
          s.uint(a.observed_count);
          s.key("min");
          optional_count(s, a.min);
          s.key("max");
          optional_count(s, a.max);
        } else if constexpr (std::is_same_v<T, satisfaction::ForAllHeld>) {
          path_and_qualifier(s, a);
          s.key("values");
          supported_list(s, a.values);
        } else if constexpr (std::is_same_v<T, satisfaction::NotHeld>) {
          s.key("inner_fails");
          a.inner_fails ? s.failure(*a.inner_fails) : s.null();
        } else if constexpr (std::is_same_v<T, satisfaction::Blocked>) {
          s.key("reason");
          s.name(enum_name(a.reason));
        } else {
          // These two have no fields beyond those head() writes. The assertion stops any other
          // alternative from landing here and silently losing its fields.
          static_assert(std::is_same_v<T, satisfaction::Coinductive> ||
                        std::is_same_v<T, satisfaction::Irrefutable>);
        }
        tail(s);
      },
      sat.value);
}

void describe(Script& s, const PathSupport& p) {
  s.begin_object();
  s.key("type");
  s.name(kPathSupportTags[static_cast<std::size_t>(p.kind)]);
  // Empty gets no "details" key at all, the form that read_tagged accepts for its contentless
  // variant. Edge holds one triple; the remaining two kinds hold an array of supports, which is []
  // when there are no children.
  if (p.kind == PathSupport::Kind::Edge) {
    s.key("details");
    s.triple(p.edge);
  } else if (p.kind != PathSupport::Kind::Empty) {
    s.key("details");
    array_of(s, p.children, [&](const PathSupport& child) { s.support(child); });
  }
  s.end_object();
}

// ---- leaf values, written straight to the emitter

template <class E>
void write_triple(E& e, const rdf::Triple& t) {
  // Commas are written by hand here and in the functions below, since these talk to the emitter
  // directly and no Script is counting for them.
  e.begin_object();
  e.key("subject");
  aj::write_term(e, t.subject);
  e.comma();
  e.key("predicate");
  aj::write_term(e, t.predicate);
  e.comma();
  e.key("object");
  aj::write_term(e, t.object);
  e.end_object();
}

template <class E>
void write_bindings(E& e, const std::vector<shacl_sparql::VariableBinding>& bindings) {
  // Each binding becomes a two-element array of name and term, so one solution is a list of pairs
  // rather than an object keyed by variable.
  e.begin_array();
  for (std::size_t i = 0; i < bindings.size(); ++i) {
    if (i) e.comma();
    e.begin_array();
    e.string(bindings[i].first);
    e.comma();
    aj::write_term(e, bindings[i].second);
    e.end_array();
  }
  e.end_array();
}

template <class E>
void write_diagnostic(E& e, const SparqlDiagnostic& d) {
  e.begin_object();
  e.key("query");
  e.string(d.query);
  e.comma();
  e.key("bindings");
  write_bindings(e, d.bindings);
  e.comma();
  e.key("results");
  e.begin_array();
  // Each result is itself a list of bindings, so this is an array of the same lists that
  // "bindings" holds once.
  for (std::size_t i = 0; i < d.results.size(); ++i) {
    if (i) e.comma();
    write_bindings(e, d.results[i]);
  }
  e.end_array();
  e.comma();
  e.key("fallback_reason");
  d.fallback_reason ? e.string(*d.fallback_reason) : e.null();
  e.end_object();
}

// Writes one root after another to a borrowed emitter, which must outlive it. script_ is scratch
// space for the node being expanded, while stack_ holds what is still to be written, with the next
// step at the back.
template <class E>
class Walker {
 public:
  explicit Walker(E& e) : e_(e) {}

  template <class N>
  void run(const N& root) {
    script_.clear();
    // These two records have no Op and never become tasks as a whole; their parents write their
    // fields inline. As a root they need the same functions called directly, while the other types
    // have a describe overload.
    if constexpr (std::is_same_v<N, QualifiedMatch>) {
      qualified_match(script_, root);
    } else if constexpr (std::is_same_v<N, RejectedCandidate>) {
      rejected_candidate(script_, root);
    } else {
      describe(script_, root);
    }
    drain();
  }

  // For an Evidence argument this overload is chosen over the template above, because a
  // non-template wins when both match equally well.
  void run(const Evidence& evidence) {
    const auto* s = std::get_if<Satisfaction>(&evidence.verdict);
    run_verdict(s ? nullptr : &std::get<Failure>(evidence.verdict), s);
  }

  // {"status", "evidence"} of one verdict; exactly one of the two is set.
  void run_verdict(const Failure* failure, const Satisfaction* satisfaction) {
    script_.clear();
    script_.begin_object();
    // The verdict becomes a single task, so the closing brace recorded here comes out only after
    // the whole tree has been written.
    script_.key("status");
    script_.name(enum_name(failure ? EvaluationStatus::Fail : EvaluationStatus::Pass));
    script_.key("evidence");
    if (failure) {
      script_.failure(*failure);
    } else {
      script_.satisfaction(*satisfaction);
    }
    script_.end_object();
    drain();
  }

 private:
  void drain() {
    push_script();
    while (!stack_.empty()) {
      // The task is copied and popped before it runs, because execute may push onto stack_; a
      // reference to its back would not survive that.
      Task t = stack_.back();
      stack_.pop_back();
      execute(t);
    }
  }

  void push_script() {
    auto& tasks = script_.tasks();
    // Pushed from last to first, so that the first task ends on top. For [BeginObject, Key, Name,
    // EndObject] the EndObject goes in first and BeginObject is popped first. A nested node's
    // tasks land above the rest of its parent's, which puts its output exactly where the parent
    // had it.
    for (auto it = tasks.rbegin(); it != tasks.rend(); ++it) stack_.push_back(*it);
  }

  template <class N>
  void expand(const N& node) {
    // The Script can be reused at once: the parent's tasks were copied to the stack, and nothing
    // in it is needed any more.
    script_.clear();
    describe(script_, node);
    push_script();
  }

  void execute(const Task& t) {
    // Leaf operations write their value in full. The three node operations write nothing
    // themselves and only push the node's tasks, so execute never calls itself however deep the
    // tree is.
    switch (t.op) {
      case Op::BeginObject: e_.begin_object(); break;
      case Op::EndObject: e_.end_object(); break;
      case Op::BeginArray: e_.begin_array(); break;
      case Op::EndArray: e_.end_array(); break;
      case Op::Comma: e_.comma(); break;
      case Op::Key: e_.key(t.text); break;
      case Op::Name: e_.name(t.text); break;
      case Op::Uint: e_.unsigned_number(t.number); break;
      case Op::Null: e_.null(); break;
      case Op::Term: aj::write_term(e_, *static_cast<const rdf::Term*>(t.ptr)); break;
      case Op::Iri: aj::write_iri(e_, *static_cast<const rdf::Term*>(t.ptr)); break;
      case Op::Shape: aj::write_shape(e_, *static_cast<const algebra::Shape*>(t.ptr)); break;
      case Op::Path: aj::write_path(e_, *static_cast<const algebra::Path*>(t.ptr)); break;
      case Op::Triple: write_triple(e_, *static_cast<const rdf::Triple*>(t.ptr)); break;
      case Op::Diagnostic:
        write_diagnostic(e_, *static_cast<const SparqlDiagnostic*>(t.ptr));
        break;
      case Op::ShapeIds:
        aj::write_shape_ids(e_, *static_cast<const std::vector<ShapeId>*>(t.ptr));
        break;
      case Op::Terms: {
        const auto& terms = *static_cast<const std::vector<rdf::Term>*>(t.ptr);
        // An empty list gives [] here, and the commas come from the index, as Script saw only one
        // task.
        e_.begin_array();
        for (std::size_t i = 0; i < terms.size(); ++i) {
          if (i) e_.comma();
          aj::write_term(e_, terms[i]);
        }
        e_.end_array();
        break;
      }
      // The pointer leads into the tree being written, so expanding it copies no evidence.
      case Op::Failure: expand(*static_cast<const Failure*>(t.ptr)); break;
      case Op::Satisfaction: expand(*static_cast<const Satisfaction*>(t.ptr)); break;
      case Op::Support: expand(*static_cast<const PathSupport*>(t.ptr)); break;
    }
  }

  E& e_;
  Script script_;
  std::vector<Task> stack_;
};

// ---- run records (shallow; their evidence goes through the walker)

template <class E> void write_record(E& e, const EvidenceSummary& r);
// write_list calls write_record on an element type known only when it is instantiated, so
// overloads defined further down are declared ahead of it to be visible there.
template <class E> void write_record(E& e, const ChildEvaluation& r);
template <class E> void write_record(E& e, const EvaluationProgress& r);
template <class E> void write_record(E& e, const FocusEvaluation& r);
template <class E> void write_record(E& e, const StatementEvaluation& r);
template <class E> void write_record(E& e, const ConstraintRecord& r);
template <class E> void write_record(E& e, const ConstraintCatalog& r);

template <class E>
void write_optional_uint(E& e, const std::optional<std::uint64_t>& n) {
  n ? e.unsigned_number(*n) : e.null();
}

template <class E>
void write_record(E& e, const EvidenceSummary& r) {
  e.begin_object();
  e.key("constraint_id");
  e.unsigned_number(r.constraint_id);
  e.comma();
  e.key("constraint_kind");
  aj::write_constraint_kind(e, r.constraint_kind);
  e.comma();
  e.key("status");
  e.name(enum_name(r.status));
  e.end_object();
}

template <class E>
void write_record(E& e, const ChildEvaluation& r) {
  e.begin_object();
  e.key("source_constraint_ref");
  e.unsigned_number(r.source_constraint_ref);
  e.comma();
  e.key("normalized_constraint_ref");
  // The source reference is a plain number, but the normalized one is optional and is written as
  // null when there is none.
  write_optional_uint(e, r.normalized_constraint_ref);
  e.comma();
  e.key("status");
  e.name(enum_name(r.status));
  e.comma();
  e.key("evidence_summary");
  write_record(e, r.evidence_summary);
  e.end_object();
}

// Shared by the record lists; the overload of write_record is picked from the element type. An
// empty list gives [].
template <class E, class T>
void write_list(E& e, const std::vector<T>& list) {
  e.begin_array();
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i) e.comma();
    write_record(e, list[i]);
  }
  e.end_array();
}

template <class E>
void write_record(E& e, const EvaluationProgress& r) {
  e.begin_object();
  e.key("evaluated_children");
  write_list(e, r.evaluated_children);
  e.end_object();
}

// The view borrows from `r` and owns nothing, so it must not outlive it. Only the pointer for the
// held verdict is set, since run_verdict tells the two cases apart by whether the failure is null.
FocusView view_of(const FocusEvaluation& r) {
  FocusView view;
  view.focus = &r.focus;
  if (const auto* s = std::get_if<Satisfaction>(&r.evidence.verdict)) {
    view.satisfaction = s;
  } else {
    view.failure = &std::get<Failure>(r.evidence.verdict);
  }
  view.progress = r.progress ? &*r.progress : nullptr;
  return view;
}

template <class E>
void write_focus(E& e, const FocusView& r) {
  e.begin_object();
  e.key("focus");
  aj::write_term(e, *r.focus);
  e.comma();
  e.key("evidence");
  // run_verdict empties its stack before it returns, so the verdict is complete when the next
  // comma is written and the temporary Walker can go.
  Walker<E>(e).run_verdict(r.failure, r.satisfaction);
  e.comma();
  e.key("progress");
  if (r.progress) {
    write_record(e, *r.progress);
  } else {
    e.null();
  }
  e.end_object();
}

template <class E>
void write_record(E& e, const FocusEvaluation& r) {
  write_focus(e, view_of(r));
}

// A statement's fields but its foci, which are focus_at(0...foci - 1). With
// `stop`, a check before every focus; the first failed one is left in *stop
// and ends the write.
template <class E, class FocusAt>
void write_statement(E& e, const StatementEvaluation& r, std::size_t foci, FocusAt focus_at,
                     base::Status* stop) {
  e.begin_object();
  e.key("source_statement_id");
  e.unsigned_number(r.source_statement_id);
  e.comma();
  e.key("normalized_statement_id");
  write_optional_uint(e, r.normalized_statement_id);
  e.comma();
  e.key("source_constraint_id");
  e.unsigned_number(r.source_constraint_id);
  e.comma();
  e.key("normalized_constraint_id");
  write_optional_uint(e, r.normalized_constraint_id);
  e.comma();
  e.key("constraint_kind");
  aj::write_constraint_kind(e, r.constraint_kind);
  e.comma();
  e.key("constraint");
  aj::write_shape(e, r.constraint);
  e.comma();
  e.key("selector");
  aj::write_selector(e, r.selector);
  e.comma();
  e.key("selected_foci");
  e.begin_array();
  for (std::size_t i = 0; i < foci; ++i) {
    // A null `stop` turns the checks off. When a check fails, the return leaves the array and the
    // object open, so the text so far is not complete JSON and the caller must look at the status.
    if (stop) {
      if (*stop = base::check_interrupt(); !stop->ok()) return;
    }
    if (i) e.comma();
    write_focus(e, focus_at(i));
  }
  e.end_array();
  e.end_object();
}

template <class E>
void write_record(E& e, const StatementEvaluation& r) {
  // Each view is made when its focus is about to be written, so the stored foci are neither copied
  // nor listed beforehand.
  write_statement(
      e, r, r.selected_foci.size(), [&](std::size_t i) { return view_of(r.selected_foci[i]); }, nullptr);
}

template <class E>
void write_record(E& e, const ConstraintRecord& r) {
  e.begin_object();
  e.key("id");
  e.unsigned_number(r.id);
  e.comma();
  e.key("constraint_kind");
  aj::write_constraint_kind(e, r.constraint_kind);
  e.comma();
  e.key("constraint");
  aj::write_shape(e, r.constraint);
  e.end_object();
}

template <class E>
void write_record(E& e, const ConstraintCatalog& r) {
  e.begin_object();
  e.key("source");
  write_list(e, r.source);
  e.comma();
  e.key("normalized");
  write_list(e, r.normalized);
  e.end_object();
}

template <class E>
void write_record(E& e, const EvidenceRun& r) {
  // serialize_run_json writes the same three keys in the same order, so a change to the run's
  // layout belongs in both.
  e.begin_object();
  e.key("conforms");
  e.boolean(r.conforms);
  e.comma();
  e.key("constraints");
  write_record(e, r.constraints);
  e.comma();
  e.key("statements");
  e.begin_array();
  for (std::size_t i = 0; i < r.statements.size(); ++i) {
    if (i) e.comma();
    write_record(e, r.statements[i]);
  }
  e.end_array();
  e.end_object();
}

// Lets a bare list of statements pass through write_any like a single record.
template <class E>
void write_record(E& e, const std::vector<StatementEvaluation>& list) {
  write_list(e, list);
}

template <class E>
void write_record(E& e, const SparqlDiagnostic& d) {
  write_diagnostic(e, d);
}

// The enumerations have overloads too, so a value on its own takes the same route as a record and
// comes out as its name.
template <class E>
void write_record(E& e, RelKind v) {
  e.name(enum_name(v));
}
template <class E>
void write_record(E& e, BlockReason v) {
  e.name(enum_name(v));
}
template <class E>
void write_record(E& e, EvaluationStatus v) {
  e.name(enum_name(v));
}

template <class E, class N>
void write_any(E& e, const N& value) {
  // The types listed here hold evidence of unbounded depth and need the Walker; the others go to a
  // write_record overload. A new type that can contain itself belongs in this list, or it would
  // need call frames for its depth.
  if constexpr (std::is_same_v<N, Failure> || std::is_same_v<N, Satisfaction> ||
                std::is_same_v<N, PathSupport> || std::is_same_v<N, QualifiedMatch> ||
                std::is_same_v<N, RejectedCandidate> || std::is_same_v<N, Evidence>) {
    Walker<E>(e).run(value);
  } else {
    write_record(e, value);
  }
}

template <class N>
void to_text(const N& value, std::string& out) {
  aj::TextEmitter e(out);
  write_any(e, value);
}

template <class N>
JsonValue to_value(const N& value) {
  aj::TreeEmitter e;
  write_any(e, value);
  // The tree is taken only after write_any has returned, when the outermost value is closed.
  return e.take();
}

}  // namespace

// The three lookups rely on the tag tables following the order of the variant alternatives or of
// the Kind enumerators; describe uses the same indexing.
std::string_view tag_name(const Failure& value) { return kFailureTags[value.index()]; }
std::string_view tag_name(const Satisfaction& value) { return kSatisfactionTags[value.index()]; }
std::string_view tag_name(const PathSupport& value) {
  return kPathSupportTags[static_cast<std::size_t>(value.kind)];
}
// The reverse of the cast in read_rel_kind: an enumerator's number is its position in the name
// table. The overloads below work the same way with their own tables.
std::string_view enum_name(RelKind value) {
  return kRelKindNames[static_cast<std::size_t>(value)];
}
std::string_view enum_name(BlockReason value) {
  return kBlockReasonNames[static_cast<std::size_t>(value)];
}
std::string_view enum_name(EvaluationStatus value) {
  return kStatusNames[static_cast<std::size_t>(value)];
}

// Defines the text and the tree form for one type. The type needs a place in write_any, either in
// its Walker list or through a write_record overload.
#define VZ_EVIDENCE_WRITERS(T)                                                        \
  void serialize_json(const T& value, std::string& out) { to_text(value, out); }    \
  JsonValue serialize_value(const T& value) { return to_value(value); }

VZ_EVIDENCE_WRITERS(Evidence)
VZ_EVIDENCE_WRITERS(Failure)
VZ_EVIDENCE_WRITERS(Satisfaction)
VZ_EVIDENCE_WRITERS(PathSupport)
VZ_EVIDENCE_WRITERS(QualifiedMatch)
VZ_EVIDENCE_WRITERS(RejectedCandidate)
VZ_EVIDENCE_WRITERS(SparqlDiagnostic)
VZ_EVIDENCE_WRITERS(EvidenceRun)
VZ_EVIDENCE_WRITERS(StatementEvaluation)
VZ_EVIDENCE_WRITERS(FocusEvaluation)
VZ_EVIDENCE_WRITERS(EvaluationProgress)
VZ_EVIDENCE_WRITERS(ChildEvaluation)
VZ_EVIDENCE_WRITERS(EvidenceSummary)
VZ_EVIDENCE_WRITERS(ConstraintCatalog)
VZ_EVIDENCE_WRITERS(ConstraintRecord)

#undef VZ_EVIDENCE_WRITERS

base::Status serialize_run_json(bool conforms, const ConstraintCatalog& constraints,
                                const std::vector<StatementEvaluation>& statements,
                                const std::vector<std::vector<FocusView>>& foci, std::string& out) {
  aj::TextEmitter e(out);
  base::Status stop;
  e.begin_object();
  e.key("conforms");
  e.boolean(conforms);
  e.comma();
  e.key("constraints");
  write_record(e, constraints);
  e.comma();
  e.key("statements");
  e.begin_array();
  for (std::size_t i = 0; i < statements.size(); ++i) {
    if (i) e.comma();
    // Entry i of `foci` belongs to statement i, and the statements' own selected_foci are not
    // consulted. If there are fewer entries than statements, the rest are written with no foci:
    // with three statements and two entries, the third gets an empty array.
    const std::vector<FocusView>* views = i < foci.size() ? &foci[i] : nullptr;
    // The callback dereferences `views` only when asked for a focus. With a null pointer the count
    // is 0, so it is never called.
    write_statement(
        e, statements[i], views ? views->size() : 0, [&](std::size_t k) { return (*views)[k]; }, &stop);
    // Ends the run at the first failed check. `out` then holds only the beginning of the JSON,
    // which the returned status tells the caller. Checks happen per focus, so a statement without
    // foci adds none.
    if (!stop.ok()) return stop;
  }
  e.end_array();
  e.end_object();
  return stop;
}

JsonValue serialize_value(const std::vector<StatementEvaluation>& value) {
  return to_value(value);
}

void serialize_json(const FocusView& value, std::string& out) {
  aj::TextEmitter e(out);
  write_focus(e, value);
}

void serialize_statement_header(const StatementEvaluation& value, std::string& out) {
  aj::TextEmitter e(out);
  // With a count of 0 the callback never runs and "selected_foci" is written as an empty array,
  // whatever foci the statement holds. The result is still a complete object.
  write_statement(e, value, 0, [](std::size_t) { return FocusView{}; }, nullptr);
}

// The enumerations are passed by value, so they are written out here instead of through the macro,
// which takes its argument by reference.
void serialize_json(RelKind value, std::string& out) { to_text(value, out); }
void serialize_json(BlockReason value, std::string& out) { to_text(value, out); }
void serialize_json(EvaluationStatus value, std::string& out) { to_text(value, out); }
JsonValue serialize_value(RelKind value) { return to_value(value); }
JsonValue serialize_value(BlockReason value) { return to_value(value); }
JsonValue serialize_value(EvaluationStatus value) { return to_value(value); }

}  // namespace vezuzo::evidence::json
