// Threads: a session whose lazy parts are built is read from eight threads
// at once; sessions of eight threads share one preparation, whose plan and
// frozen shapes graph are built once under their guards.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "session_fixtures.h"

namespace vezuzo::session {
namespace {

using testing::iri;
using testing::open_session;
using testing::prepare;

constexpr int kThreads = 8;

// A shared label, rules that tag every subject of ex:p, a shape that wants ex:q.
constexpr std::string_view kShapes =
    "ex:S a sh:NodeShape ; sh:targetSubjectsOf ex:p ; sh:property _:b0 ;\n"
    "  sh:rule [ a sh:TripleRule ; sh:subject sh:this ; sh:predicate ex:tag ; sh:object ex:t ] .\n"
    "_:b0 sh:path ex:q ; sh:minCount 1 .\n";
constexpr std::string_view kData = "_:b0 ex:p ex:o . ex:a ex:p ex:o . ex:c ex:q ex:o .\n";

template <class Body>
void run_threads(Body body) {
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      while (!go.load()) std::this_thread::yield();
      body(i);
    });
  }
  go.store(true);
  for (auto& t : threads) t.join();
}

TEST(SessionThreads, OneBuiltSessionReadFromEightThreads) {
  auto prep = prepare(kShapes);
  SessionOptions options;
  options.run_infer = true;
  auto s = open_session(prep, kData, options);
  const rdf::Term b0 = rdf::Term::blank("b0");
  // Build every lazy part on this thread first; reads after that change nothing.
  s->prepared_validator();
  const rdf::Term held = s->internal_term(b0);
  const rdf::Term fresh = s->external_term(b0);
  const ViolationKey key = s->violation_key(held);
  auto graph = s->evaluated_graph();
  const std::vector<rdf::Triple> inferred = s->inferred_triples();
  auto shapes = s->relabelled_data_graph();
  ASSERT_TRUE(shapes.has_value());
  ASSERT_EQ(inferred.size(), 2u);

  std::atomic<int> mismatches{0};
  run_threads([&](int) {
    for (int round = 0; round < 200; ++round) {
      bool ok = s->internal_term(b0) == held && s->external_term(held) == b0 &&
                s->external_term(b0) == fresh && s->violation_key(held) == key &&
                s->evaluated_graph() == graph && s->inferred_triples() == inferred &&
                s->external_triple({held, iri("p"), b0}) == rdf::Triple{b0, iri("p"), fresh};
      if (round % 50 == 0) {
        auto again = s->relabelled_data_graph();
        ok = ok && again.has_value() && again->size() == shapes->size();
        for (const rdf::Triple& t : *shapes) ok = ok && again->contains(t);
      }
      if (!ok) ++mismatches;
    }
  });
  EXPECT_EQ(mismatches.load(), 0);
}

TEST(SessionThreads, SessionsOnEightThreadsShareOnePreparation) {
  auto prep = prepare(kShapes);
  ASSERT_FALSE(prep->plan_built());
  std::vector<std::size_t> violations(kThreads), results(kThreads);
  // One byte per thread: vector<bool> packs the flags, and writes from
  // several threads would race on one word.
  std::vector<char> conforms(kThreads, 1);
  run_threads([&](int i) {
    SessionOptions options;
    options.run_infer = i % 2 == 0;
    options.graph_mode = static_cast<GraphMode>(i % 3);
    Opened opened = EvaluationSession::open(
        prep, SessionInput::separate(testing::turtle(kData).graph), options);
    if (!opened.ok()) return;
    ValidationOptions v;
    v.sort_results = true;
    auto algebra = opened.session->validate_algebra(v);
    auto w3c = opened.session->validate_w3c(v);
    violations[i] = algebra.violations.size();
    results[i] = w3c.ok() ? w3c.value().results.size() : 99;
    conforms[i] = opened.session->validate_conformance({}).conforms;
  });
  EXPECT_TRUE(prep->plan_built());
  for (int i = 0; i < kThreads; ++i) {
    EXPECT_EQ(violations[i], 2u) << i;  // _:b0 and ex:a lack ex:q
    EXPECT_EQ(results[i], 2u) << i;
    EXPECT_FALSE(conforms[i]) << i;
  }
}

}  // namespace
}  // namespace vezuzo::session
