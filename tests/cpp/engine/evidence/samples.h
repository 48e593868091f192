/*
 * Builds evidence trees in memory, from small helpers for terms, paths and edges up to a whole
 * run. sample_run puts sample_failure and sample_satisfaction under its foci, and the two overlap:
 * the failure's Not holds the complete sample satisfaction, whose NotHeld in turn holds an atom
 * failure. The deep builders wrap a value from the inside out in a loop, so building needs no
 * recursion. held_run takes a finished run apart into headers and pointers, and its result is
 * usable only while that run lives.
 */
#pragma once
// Evidence values that hold every variant of every record at least once
// (empty lists, absent optionals, the largest counts, escapes in texts), and
// deep chains for the stack tests.

#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "engine/evidence/evidence.h"
#include "engine/evidence/json/evidence_json.h"
#include "engine/evidence/run.h"

namespace vezuzo::evidence::testing {

// Joins the local name to one fixed base, so the same local name gives the same term wherever it
// is used.
inline rdf::Term iri(std::string_view local) {
  return rdf::Term::iri("http://example.org/" + std::string(local));
}
inline algebra::Path pred(std::string_view local) { return algebra::Path::pred(iri(local)); }
inline rdf::Triple edge_triple(std::string_view s, std::string_view p, rdf::Term o) {
  return rdf::Triple{iri(s), iri(p), std::move(o)};
}
inline PathSupport edge(std::string_view s, std::string_view p, rdf::Term o) {
  return PathSupport::make_edge(edge_triple(s, p, std::move(o)));
}
inline algebra::Shape const_shape(rdf::Term t) {
  return algebra::Shape(algebra::Shape::TestConst{std::move(t)});
}

inline SparqlDiagnostic sample_diagnostic() {
  SparqlDiagnostic d;
  // The text holds quotes, a backslash and a newline, which JSON has to escape.
  d.query = "SELECT ?value WHERE { ?this <urn:p> ?value . FILTER(?value != \"a\\b\") }\n";
  d.bindings = {{"this", iri("focus")}, {"currentShape", rdf::Term::blank("s1")}};
  // Two result rows, the second without any binding, so an empty row is covered next to a filled
  // one.
  d.results = {{{"value", rdf::Term::lang_literal("x", "en")}, {"z", rdf::Term::literal("1")}},
               {}};
  d.fallback_reason = "uses FILTER";
  return d;
}

inline Satisfaction sample_satisfaction_atom() {
  return Satisfaction(satisfaction::Atom{
      1, iri("focus"), {iri("focus")}, const_shape(iri("focus")), algebra::Path::id(),
      PathSupport::empty()});
}

inline Failure sample_failure_atom(bool with_support) {
  // The literal mixes a quote, a backslash, a newline, a control character and a two-byte UTF-8
  // letter. The space after \x01 is needed: a hex escape takes every hex digit that follows, so
  // without it the letters of "caf" would become part of the escape.
  failure::Atom a{2,
                  rdf::Term::literal("q\"uote\\ line\n\x01 caf\xc3\xa9"),
                  {rdf::Term::literal("q\"uote\\ line\n\x01 caf\xc3\xa9")},
                  const_shape(rdf::Term::typed_literal("5", "http://www.w3.org/2001/XMLSchema#integer")),
                  pred("p"),
                  std::nullopt};
  // The support edge ends at the atom's own node. Without it produced_by stays nullopt, so the
  // flag covers both states of the optional.
  if (with_support) a.produced_by = edge("focus", "p", a.node);
  return Failure(std::move(a));
}

// One of each Satisfaction variant, nested so that every one occurs.
inline Satisfaction sample_satisfaction() {
  std::vector<Satisfaction> children;
  children.push_back(Satisfaction(satisfaction::Irrefutable{0}));
  children.push_back(sample_satisfaction_atom());
  children.push_back(Satisfaction(satisfaction::AnyHeld{3, iri("focus"), {}}));
  // The last two members are optional counts. Here the first is absent and the second is 0; the
  // other CountHeld below has the largest u64 and then an absent one. Each is so seen both set and
  // unset, and 0 is kept distinct from absent.
  satisfaction::CountHeld count{4, iri("focus"), pred("p"), 7, {}, 1, std::nullopt, 0};
  count.matches.push_back(SupportedSatisfaction{
      iri("v"), PathSupport::chain({edge("focus", "p", iri("v"))}),
      Satisfaction(satisfaction::Coinductive{7, iri("v")})});
  children.push_back(Satisfaction(std::move(count)));
  children.push_back(Satisfaction(satisfaction::CountHeld{
      4, iri("focus"), pred("p"), 7, {}, 0, std::numeric_limits<std::uint64_t>::max(),
      std::nullopt}));
  satisfaction::ForAllHeld all{5, rdf::Term::blank("b1"), algebra::Path::make_inverse(pred("q")),
                               8, {}};
  all.values.push_back(SupportedSatisfaction{
      iri("w"), PathSupport::alt({PathSupport::empty(), edge("w", "q", rdf::Term::blank("b1"))}),
      Satisfaction(satisfaction::Blocked{8, iri("w"), BlockReason::ClosedNeedsAdd})});
  children.push_back(Satisfaction(std::move(all)));
  // Satisfaction and Failure contain each other, so the inner value is held through a pointer.
  children.push_back(Satisfaction(satisfaction::NotHeld{
      6, iri("focus"), std::make_unique<Failure>(sample_failure_atom(false))}));
  children.push_back(
      Satisfaction(satisfaction::Blocked{9, iri("focus"), BlockReason::Unsupported}));
  return Satisfaction(satisfaction::AllHeld{10, iri("focus"), std::move(children)});
}

// One of each Failure variant.
inline Failure sample_failure() {
  std::vector<Failure> failed;
  failed.push_back(sample_failure_atom(true));
  failed.push_back(sample_failure_atom(false));
  failed.push_back(Failure(failure::Relational{
      11, iri("focus"), RelKind::Lt,
      {{rdf::Term::literal("3"), edge("focus", "a", rdf::Term::literal("3"))}},
      {{rdf::Term::literal("2"), PathSupport::empty()}},
      {{rdf::Term::literal("3"), rdf::Term::literal("2")}}}));
  failed.push_back(Failure(failure::Closed{12, iri("focus"), {{iri("extra"), iri("o")}}}));
  // Nests the whole sample satisfaction, so a walk over this one failure also meets the
  // Satisfaction variants.
  failed.push_back(Failure(failure::Not{13, iri("focus"),
                                        std::make_unique<Satisfaction>(sample_satisfaction())}));
  failed.push_back(Failure(failure::Any{14, iri("focus"), {}}));
  failure::CountLow low{15, iri("focus"), pred("p"), 16, 0, 2, {}, {}, {16, 17}};
  // A qualifying match carries the satisfaction that let it count, a rejected candidate the
  // failure that ruled it out.
  low.qualifying_matches.push_back(
      QualifiedMatch{iri("m"), edge("focus", "p", iri("m")), sample_satisfaction_atom()});
  low.rejected_candidates.push_back(
      RejectedCandidate{iri("r"), edge("focus", "p", iri("r")), sample_failure_atom(false)});
  failed.push_back(Failure(std::move(low)));
  failed.push_back(Failure(failure::CountLow{15, iri("focus"), algebra::Path::id(), 16, 0, 0,
                                             {}, {}, {}}));
  failure::CountHigh high{18, iri("focus"), pred("p"), 19, {}, 0, {}, {}};
  high.matched = {{iri("a"), edge("focus", "p", iri("a"))}, {iri("b"), PathSupport::empty()}};
  // Copied, so both lists hold the same two values, one with an edge as support and one with the
  // empty support.
  high.excess_values = high.matched;
  high.per_value.emplace_back(iri("a"), sample_failure_atom(false));
  failed.push_back(Failure(std::move(high)));
  failed.push_back(Failure(failure::Opaque{20, iri("focus"), {rdf::Term::literal("msg")},
                                           sample_diagnostic()}));
  failed.push_back(Failure(failure::Opaque{21, iri("focus"), {}, std::nullopt}));
  return Failure(failure::All{22, iri("focus"), std::move(failed)});
}

inline EvidenceRun sample_run() {
  EvidenceRun run;
  run.conforms = false;
  run.constraints.source.push_back(
      ConstraintRecord{0, algebra::ConstraintKind::Top, algebra::Shape(algebra::Shape::Top{})});
  run.constraints.normalized.push_back(
      ConstraintRecord{3, algebra::ConstraintKind::Constant, const_shape(iri("c"))});
  StatementEvaluation s;
  s.source_statement_id = 0;
  // The largest u64, to show whether an id loses digits on the way through JSON.
  s.normalized_statement_id = std::numeric_limits<std::uint64_t>::max();
  s.source_constraint_id = 0;
  s.normalized_constraint_id = 3;
  s.constraint_kind = algebra::ConstraintKind::Constant;
  s.constraint = const_shape(iri("c"));
  s.selector = algebra::Selector(algebra::Selector::HasOut{iri("p")});
  // The three foci cover the states of progress: absent here, filled in pass, and present but
  // without children in empty_progress. The last must not be confused with the first.
  FocusEvaluation fail{iri("focus"), Evidence::fail(sample_failure()), std::nullopt};
  EvaluationProgress progress;
  progress.evaluated_children.push_back(
      ChildEvaluation{1, std::nullopt, EvaluationStatus::Pass,
                      EvidenceSummary{1, algebra::ConstraintKind::Top, EvaluationStatus::Pass}});
  progress.evaluated_children.push_back(ChildEvaluation{
      2, 5, EvaluationStatus::Fail,
      EvidenceSummary{5, algebra::ConstraintKind::Cardinality, EvaluationStatus::Fail}});
  FocusEvaluation pass{rdf::Term::blank("x"), Evidence::pass(sample_satisfaction()), progress};
  FocusEvaluation empty_progress{iri("f3"), Evidence::pass(Satisfaction()),
                                 EvaluationProgress{}};
  s.selected_foci = {fail, pass, empty_progress};
  run.statements.push_back(s);
  // Sets only an id and a selector, so the other members keep their defaults and the statement has
  // no foci.
  StatementEvaluation bare;
  bare.source_statement_id = 1;
  bare.selector = algebra::Selector(algebra::Selector::HasIn{iri("q")});
  run.statements.push_back(bare);
  return run;
}

// A tree n levels deep: conjunctions and double negations in turn around
// an atom, with a per-value failure every 64 levels.
inline Failure deep_failure(std::size_t n) {
  Failure f = sample_failure_atom(true);
  rdf::Term node = iri("n");
  for (std::size_t i = 0; i < n; ++i) {
    ShapeId id = static_cast<ShapeId>(i);
    // Tested first because 63, 127 and so on are odd and would otherwise become negations. For n =
    // 4 the levels are All, Not, All, Not; n = 64 ends in a CountHigh.
    if (i % 64 == 63) {
      failure::CountHigh high{id, node, pred("p"), id, {}, 0, {}, {}};
      high.per_value.emplace_back(node, std::move(f));
      f = Failure(std::move(high));
    } else if (i % 2 == 0) {
      std::vector<Failure> failed;
      // Filled by push_back with a move, as an initializer list would copy the whole tree at each
      // level.
      failed.push_back(std::move(f));
      f = Failure(failure::All{id, node, std::move(failed)});
    } else {
      // A Not failure holds a Satisfaction, so the tree so far goes into a NotHeld first. Such a
      // level adds two nested values.
      Satisfaction held(satisfaction::NotHeld{id, node, std::make_unique<Failure>(std::move(f))});
      f = Failure(failure::Not{id, node, std::make_unique<Satisfaction>(std::move(held))});
    }
  }
  return f;
}

// A path support n chains deep around one edge.
inline PathSupport deep_support(std::size_t n) {
  PathSupport p = edge("a", "p", iri("b"));
  for (std::size_t i = 0; i < n; ++i) {
    std::vector<PathSupport> steps;
    steps.push_back(std::move(p));
    p = PathSupport::chain(std::move(steps));
  }
  return p;
}

// A run's foci as views, and its statements without their own foci: what a
// caller whose foci moved on to other owners holds. Views point into run.
struct HeldRun {
  // Both vectors go by statement: foci[i] holds the views that belong to headers[i].
  std::vector<StatementEvaluation> headers;
  std::vector<std::vector<json::FocusView>> foci;
};

// The views keep addresses inside run, so run must outlive the result and stay unchanged; a
// temporary would leave them dangling.
inline HeldRun held_run(const EvidenceRun& run) {
  HeldRun held;
  for (const StatementEvaluation& statement : run.statements) {
    std::vector<json::FocusView>& views = held.foci.emplace_back();
    for (const FocusEvaluation& focus : statement.selected_foci) {
      json::FocusView view;
      view.focus = &focus.focus;
      // get_if gives null when the verdict is not a Satisfaction, and the branch then takes the
      // Failure. One of the two pointers is set for each focus.
      if (const auto* s = std::get_if<Satisfaction>(&focus.evidence.verdict)) {
        view.satisfaction = s;
      } else {
        view.failure = &std::get<Failure>(focus.evidence.verdict);
      }
      // Null stands for absent progress; progress without children still gives a pointer.
      view.progress = focus.progress ? &*focus.progress : nullptr;
      views.push_back(view);
    }
    StatementEvaluation& header = held.headers.emplace_back();
    header = statement;
    // Clears only the header's own copy. The views point into run and stay valid.
    header.selected_foci.clear();
  }
  return held;
}

}  // namespace vezuzo::evidence::testing
