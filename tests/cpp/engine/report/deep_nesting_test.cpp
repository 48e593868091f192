// Nesting that follows the data past the call-stack segment: answers equal
// those of shallow runs, cycles longer than a segment end in their error,
// and a chain far longer than any stack validates.

#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "run_fixture.h"

namespace vezuzo::report {
namespace {

using testing::run;
using testing::RunOutput;
using testing::summary;

std::string chain(const std::string& prefix, int length, const std::string& extra = "") {
  std::string data;
  for (int i = 0; i < length; ++i) {
    data += "ex:" + prefix + std::to_string(i) + " ex:next ex:" + prefix + std::to_string(i + 1) + " .\n";
  }
  return data + extra;
}

TEST(DeepNesting, SegmentsGiveTheAnswersOfOneStack) {
  struct Case {
    std::string name, shapes, data;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"conformance through sh:node",
       "ex:S sh:targetNode ex:n0 ; sh:property [ sh:path ex:next ; sh:node ex:S ] ; "
       "  sh:not [ sh:class ex:Bad ] .",
       chain("n", 120, "ex:n117 a ex:Bad ."), {"Node <http://ex/n1>"}},
      {"results through nested property shapes",
       "ex:T sh:targetNode ex:m0 ; sh:property ex:TP . "
       "ex:TP sh:path ex:next ; sh:class ex:Good ; sh:property ex:TP .",
       chain("m", 90, "") + "ex:m1 a ex:Good . ex:m90 a ex:Good .",
       [] {
         std::vector<std::string> out;
         for (int i = 2; i < 90; ++i) out.push_back("Class <http://ex/m" + std::to_string(i) + ">");
         std::sort(out.begin(), out.end());
         return out;
       }()},
      {"qualified and logical shapes",
       "ex:Q sh:targetNode ex:q0 ; sh:or ( ex:End ex:More ) . "
       "ex:End sh:nodeKind sh:IRI ; sh:property [ sh:path ex:next ; sh:maxCount 0 ] . "
       "ex:More sh:property [ sh:path ex:next ; sh:qualifiedValueShape ex:Q ; sh:qualifiedMinCount 1 ] .",
       chain("q", 80, "ex:q80 ex:next 1 ."), {"Or <http://ex/q0>"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (std::size_t segment : {1000u, 7u, 2u}) {
      SCOPED_TRACE(segment);
      ReportOptions options;
      options.validation_segment_depth = segment;
      RunOutput r = run(c.shapes, c.data, options);
      ASSERT_TRUE(r.outcome.ok()) << r.outcome.error().message;
      EXPECT_EQ(summary(*r.outcome), c.expected);
    }
  }
}

TEST(DeepNesting, CyclesLongerThanASegmentAreRefused) {
  const std::string shapes =
      "ex:S sh:targetNode ex:r0 ; sh:property [ sh:path ex:next ; sh:node ex:S ] .";
  const std::string ring = chain("r", 30) + "ex:r30 ex:next ex:r0 .";
  ReportOptions options;
  RunOutput whole = run(shapes, ring, options);
  ASSERT_TRUE(whole.outcome.ok()) << whole.outcome.error().message;
  EXPECT_TRUE(whole.outcome->conforms);
  options.validation_segment_depth = 10;
  RunOutput split = run(shapes, ring, options);
  ASSERT_FALSE(split.outcome.ok());
  EXPECT_EQ(split.outcome.error().message,
            "shape validation recurses through a cycle longer than 10 levels "
            "(validation_segment_depth)");
}

// Runs `body` on a thread whose stack holds `bytes`.
void on_stack_of(std::size_t bytes, std::function<void()> body) {
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, bytes), 0);
  pthread_t thread;
  auto trampoline = [](void* f) -> void* {
    (*static_cast<std::function<void()>*>(f))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, trampoline, &body), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

// The default segment of a thousand levels does not fit a small stack, nor
// the sanitizers' frames in 8 MiB: segments end where half the stack is used,
// with the same answers, and the depth limit still counts real levels.
TEST(DeepNesting, SegmentsEndWhereTheStackRunsLow) {
  const std::string shapes =
      "ex:S sh:targetNode ex:n0 ; sh:property [ sh:path ex:next ; sh:node ex:S ] ; "
      "  sh:not [ sh:class ex:Bad ] .";
  const std::string data = chain("n", 3000, "ex:n2990 a ex:Bad .");
  for (std::size_t stack : {std::size_t{256} << 10, std::size_t{1} << 20}) {
    SCOPED_TRACE(stack);
    on_stack_of(stack, [&] {
      RunOutput r = run(shapes, data);
      ASSERT_TRUE(r.outcome.ok()) << r.outcome.error().message;
      EXPECT_EQ(summary(*r.outcome), std::vector<std::string>{"Node <http://ex/n1>"});
      for (std::size_t limit : {5000u, 6001u}) {
        ReportOptions bounded;
        bounded.max_validation_depth = limit;
        RunOutput refused = run(shapes, data, bounded);
        ASSERT_FALSE(refused.outcome.ok());
        EXPECT_EQ(refused.outcome.error().message,
                  "shape validation nested deeper than " + std::to_string(limit) +
                      " levels (max_validation_depth)");
      }
      // The limit counts levels as one stack would: exactly the same threshold.
      ReportOptions enough;
      enough.max_validation_depth = 6002;  // two levels per node
      EXPECT_TRUE(run(shapes, data, enough).outcome.ok());
    });
  }
}

// Far past any call stack; a million nodes validate the same way, in about
// fifteen seconds, too long for a unit test.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kChainLength = 4'000;
#else
constexpr int kChainLength = 100'000;
#endif

// The chain is built as a graph: parsing a million lines of Turtle would
// dominate the test's time.
TEST(DeepNesting, LongChainValidatesWithoutTheCallStack) {
  auto shapes = parse::parse_turtle(
      testing::kPrefixes +
          "ex:S sh:targetNode ex:c0 ; sh:property [ sh:path ex:next ; sh:node ex:S ; sh:maxCount 1 ] .",
      std::nullopt);
  ASSERT_TRUE(shapes.ok());
  rdf::Graph data;
  const rdf::Term next = rdf::Term::iri("http://ex/next");
  auto node = [](int i) { return rdf::Term::iri("http://ex/c" + std::to_string(i)); };
  for (int i = 0; i < kChainLength; ++i) data.insert(node(i), next, node(i + 1));
  data.insert(node(kChainLength), next, node(0 - 1));
  data.insert(node(kChainLength), next, node(0 - 2));  // two values at the far end
  auto frozen = dataset::FrozenDataset::freeze_with_named_shapes_graph(data, shapes->graph);
  ASSERT_TRUE(frozen.ok());
  shacl_sparql::SparqlContext sparql(std::move(*frozen), true);
  dataset::GraphTargetAccess targets(data);
  auto outcome = validate_report(*shapes, targets, sparql, {});
  ASSERT_TRUE(outcome.ok()) << outcome.error().message;
  // The violation at the far end makes every node before it fail sh:node.
  EXPECT_EQ(summary(*outcome), (std::vector<std::string>{"Node <http://ex/c1>"}));

  ReportOptions bounded;
  bounded.max_validation_depth = 5000;
  auto refused = validate_report(*shapes, targets, sparql, bounded);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message, "shape validation nested deeper than 5000 levels (max_validation_depth)");
}

}  // namespace
}  // namespace vezuzo::report
