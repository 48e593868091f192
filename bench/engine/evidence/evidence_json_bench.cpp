// Writing and reading back the JSON of an evidence run: 10,000 failing foci,
// each a conjunction of a count failure with rejected candidates and an
// atom. Compact text is the hot path of evidence output; the value tree and
// reading it back is the relabelling road; the compact encoding is written
// focus by focus, as a run does, or from the whole text. Also a chain
// 100,000 deep.

#include <benchmark/benchmark.h>

#include <string>

#include "algebra/json/json_text.h"
#include "engine/evidence/compact/compact.h"
#include "engine/evidence/json/evidence_json.h"

namespace vezuzo::evidence::json {
namespace {

constexpr std::size_t kFoci = 10'000;

rdf::Term iri(std::string_view prefix, std::size_t i) {
  return rdf::Term::iri("http://example.org/" + std::string(prefix) + std::to_string(i));
}

// Makes an All failure with two parts: a CountLow holding three rejected candidates, and a Closed.
// The candidate values follow from i, so focus 2 gets 6, 7 and 8 and no two foci share a value.
Failure focus_failure(std::size_t i) {
  rdf::Term focus = iri("node", i);
  rdf::Term p = rdf::Term::iri("http://example.org/p");
  // The failure structs are filled by position, so these lists must follow the field order;
  // swapping two fields of like type would still compile.
  failure::CountLow low{3, focus, algebra::Path::pred(p), 4, 0, 1, {}, {}, {5}};
  for (std::size_t k = 0; k < 3; ++k) {
    rdf::Term value = rdf::Term::typed_literal(std::to_string(i * 3 + k),
                                               "http://www.w3.org/2001/XMLSchema#integer");
    // The atom takes copies of value, which is needed again just below for the candidate and its
    // own edge from focus to value.
    failure::Atom atom{4, value, {value}, algebra::Shape(algebra::Shape::TestConst{focus}), algebra::Path::pred(p), PathSupport::make_edge(rdf::Triple{focus, p, value})};
    low.rejected_candidates.push_back(RejectedCandidate{
        value, PathSupport::make_edge(rdf::Triple{focus, p, value}), Failure(std::move(atom))});
  }
  std::vector<Failure> failed;
  failed.push_back(Failure(std::move(low)));
  // The tab in the literal has to be escaped in JSON, so the writer's escaping path is exercised
  // once per focus.
  failed.push_back(Failure(failure::Closed{6, focus, {{p, rdf::Term::literal("x\ty")}}}));
  return Failure(failure::All{2, focus, std::move(failed)});
}

// Built on the first call and handed out by reference afterwards. One statement carries the 10,000
// foci, each with a Fail verdict; BM_CompactRunByFocus depends on that.
const EvidenceRun& run() {
  static const EvidenceRun r = [] {
    EvidenceRun out;
    out.conforms = false;
    StatementEvaluation s;
    s.selector = algebra::Selector(algebra::Selector::HasOut{rdf::Term::iri("http://example.org/p")});
    for (std::size_t i = 0; i < kFoci; ++i) {
      s.selected_foci.push_back(FocusEvaluation{iri("node", i), Evidence::fail(focus_failure(i)),
                                                std::nullopt});
    }
    out.statements.push_back(std::move(s));
    return out;
  }();
  return r;
}

// Length of the plain JSON text. The other benchmarks over this run use it for their byte rate, so
// their speeds share one measure whatever form they write or read.
std::size_t text_size() {
  static const std::size_t size = [] {
    std::string text;
    serialize_json(run(), text);
    return text.size();
  }();
  return size;
}

void BM_WriteRunText(benchmark::State& state) {
  std::string text;
  for (auto _ : state) {
    // Clearing keeps the capacity in practice, so later passes write into a buffer that is already
    // large enough.
    text.clear();
    serialize_json(run(), text);
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text_size()));
}
BENCHMARK(BM_WriteRunText)->Unit(benchmark::kMillisecond);

void BM_WriteRunTree(benchmark::State& state) {
  // The tree is a temporary that is destroyed within the pass, so the time covers building and
  // freeing it.
  for (auto _ : state) benchmark::DoNotOptimize(serialize_value(run()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text_size()));
}
BENCHMARK(BM_WriteRunTree)->Unit(benchmark::kMillisecond);

void BM_ReadRunTree(benchmark::State& state) {
  for (auto _ : state) {
    // The read takes the tree by move, so a new one is made for each pass with the clock stopped.
    state.PauseTiming();
    JsonValue tree = serialize_value(run());
    state.ResumeTiming();
    auto read = deserialize<EvidenceRun>(std::move(tree));
    benchmark::DoNotOptimize(read.ok());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text_size()));
}
BENCHMARK(BM_ReadRunTree)->Unit(benchmark::kMillisecond);

void BM_ParseAndReadRunText(benchmark::State& state) {
  std::string text;
  // Written once before the loop, so the passes time the parse and the typed read but not the
  // writing.
  serialize_json(run(), text);
  for (auto _ : state) {
    auto tree = algebra::json::parse_json_text(text);
    auto read = deserialize<EvidenceRun>(std::move(*tree));
    benchmark::DoNotOptimize(read.ok());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseAndReadRunText)->Unit(benchmark::kMillisecond);

void BM_CompactRunByFocus(benchmark::State& state) {
  const StatementEvaluation& statement = run().statements[0];
  // The statement is given in two parts: a header that carries only the selector, and the matching
  // list of foci at the same index.
  std::vector<StatementEvaluation> headers(1);
  headers[0].selector = statement.selector;
  std::vector<std::vector<FocusView>> foci(1);
  for (const FocusEvaluation& focus : statement.selected_foci) {
    // The views point into the static run, which outlives them, so no failure tree is copied.
    // std::get would throw for a verdict that is not a Failure; the run has none.
    foci[0].push_back(FocusView{&focus.focus, &std::get<Failure>(focus.evidence.verdict), nullptr, nullptr});
  }
  for (auto _ : state) {
    auto text = compact_run_json(run().conforms, run().constraints, headers, foci, true);
    benchmark::DoNotOptimize(text.ok());
  }
  // Measured against the plain text and not the compact output, so the figure can be set beside
  // the road through the whole text below.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text_size()));
}
BENCHMARK(BM_CompactRunByFocus)->Unit(benchmark::kMillisecond);

// Writes the full text and then compacts it, both timed and with a new string in each pass; the
// benchmark above skips the detour through plain text.
void BM_CompactRunThroughWholeText(benchmark::State& state) {
  for (auto _ : state) {
    std::string text;
    serialize_json(run(), text);
    auto compact = compact_run_text(text, true);
    benchmark::DoNotOptimize(compact.ok());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text_size()));
}
BENCHMARK(BM_CompactRunThroughWholeText)->Unit(benchmark::kMillisecond);

// Wraps the failure of focus 0 in 100,000 All failures with one child each, moving the chain into
// and out of the list at each level. The copy equals the original, so the comparison meets no
// difference at which it could stop early. The copy's destruction is timed as well, and a walk
// that took a stack frame per level could run out of stack at this depth.
void BM_CopyCompareDeepChain(benchmark::State& state) {
  Failure deep = focus_failure(0);
  for (std::size_t i = 0; i < 100'000; ++i) {
    std::vector<Failure> failed;
    failed.push_back(std::move(deep));
    deep = Failure(failure::All{1, iri("n", 0), std::move(failed)});
  }
  for (auto _ : state) {
    Failure copy = deep;
    benchmark::DoNotOptimize(copy == deep);
  }
}
BENCHMARK(BM_CopyCompareDeepChain)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vezuzo::evidence::json
