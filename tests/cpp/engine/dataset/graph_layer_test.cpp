/*
 * Exercises GraphLayer by comparing the triples its scans return with and without lookup indexes,
 * and by reading index states, budget figures and the thread profile. A layer is built from a
 * triple list, then scans with some positions left open are drained into vectors. Under the
 * default options those scans are also what gets an index built, so how many have run before an
 * expectation is part of the test. The expected sizes follow from the arithmetic that generates
 * the triples. Where a profile is read, it is started before the scans and taken on the same
 * thread.
 */
#include "engine/dataset/graph_layer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <tuple>

#include "engine/dataset/profile.h"

namespace vezuzo::dataset {
namespace {

// A predicate 1 table of n pairs (i, 1000 + i % 7), plus a few other triples.
std::vector<IdTriple> table_of(std::uint32_t n, TermId predicate = 1) {
  std::vector<IdTriple> out;
  // Each subject occurs once and objects cycle through seven values, so an object scan for 1000 +
  // r finds the subjects r, r + 7, r + 14 and so on below n.
  for (std::uint32_t i = 0; i < n; ++i) out.push_back({i, predicate, 1000 + i % 7});
  return out;
}

// Takes the cursor by value and runs it to its end, so a scan has been fully read, and has counted
// as a probe, once this returns.
std::vector<IdTriple> drain(LayerCursor c) {
  std::vector<IdTriple> out;
  for (IdTriple t; c.next(t);) out.push_back(t);
  return out;
}

// Keeps a profile running on the current thread for the length of a test. The destructor takes and
// drops whatever is left, so a test that stops early at an ASSERT does not leave its profile
// running into the next one. take() dereferences the result, so it can be used once, while the
// profile is still running.
struct ProfileScope {
  ProfileScope() { start_thread_profile(); }
  ~ProfileScope() { (void)take_thread_profile(); }
  Profile take() { return *take_thread_profile(); }
};

TEST(GraphLayer, ReverseIndexOnTheThirdObjectScanOrAtOnceWhenDemanded) {
  ProfileScope scope;
  auto layer = GraphLayer::build(table_of(64), {});
  auto first = drain(layer->scan(std::nullopt, 1, 1003));
  drain(layer->scan(std::nullopt, 1, 1003));
  // Two scans are not enough; the state is read here, between the second and the third, to pin the
  // exact count.
  EXPECT_EQ(layer->reverse_index_state(1), IndexState::NotComputed);
  auto third = drain(layer->scan(std::nullopt, 1, 1003));
  EXPECT_EQ(layer->reverse_index_state(1), IndexState::Built);
  EXPECT_EQ(first, third);  // same triples, same order, either path
  // Object 1003 belongs to subjects with i % 7 == 3, which below 64 are 3, 10, 17 and so on to 59:
  // nine triples, the lowest subject first.
  ASSERT_EQ(third.size(), 9u);
  EXPECT_EQ(third[0].subject, 3u);

  LayerOptions demanded;
  demanded.demand_predicates = {1};
  demanded.predicate_labels = {{1, "http://x/p"}};
  auto eager = GraphLayer::build(table_of(64), demanded);
  drain(eager->scan(std::nullopt, 1, 1003));
  EXPECT_EQ(eager->reverse_index_state(1), IndexState::Built);
  // One pair short of 64, the table gets no reverse index even when its predicate is demanded and
  // scanned five times.
  auto small = GraphLayer::build(table_of(63), demanded);
  for (int i = 0; i < 5; ++i) drain(small->scan(std::nullopt, 1, 1003));
  EXPECT_EQ(small->reverse_index_state(1), IndexState::NotComputed);

  Profile p = scope.take();
  // One record for the first layer and one for the demanded one, in the order they were built; the
  // 63-pair layer adds none.
  ASSERT_EQ(p.index_records.size(), 2u);
  EXPECT_EQ(p.index_records[0].reason, IndexReason::ObservedProbes);
  // The first layer was built without predicate_labels, so its record has no name to show for
  // predicate 1.
  EXPECT_FALSE(p.index_records[0].predicate.has_value());
  EXPECT_EQ(p.index_records[1].reason, IndexReason::CompiledDemand);
  EXPECT_EQ(p.index_records[1].predicate, "http://x/p");
  EXPECT_EQ(p.index_records[1].direction, "reverse");
  // A reverse index costs 8 bytes a pair, here 512 bytes for 64 pairs.
  EXPECT_EQ(p.index_records[1].bytes, 8u * 64);
  EXPECT_EQ(p.indexes_built, 2u);
  // Object-bound scans with the predicate: pattern 6, session label.
  EXPECT_EQ(p.probes[1][6].count, 3u + 1 + 5);
}

// Puts the size limit between 255 and 256 triples: below it, neither demand nor repeated scans
// bring an index, while at 256 three scans are enough without any demand.
TEST(GraphLayer, SmallLayersNeverGetSubjectOrObjectIndexes) {
  LayerOptions demand;
  demand.subject_demand = demand.object_demand = true;
  auto small = GraphLayer::build(table_of(255), demand);
  for (int i = 0; i < 5; ++i) {
    drain(small->scan(4, std::nullopt, std::nullopt));
    drain(small->scan(std::nullopt, std::nullopt, 1004));
  }
  EXPECT_EQ(small->subject_index_state(), IndexState::NotComputed);
  EXPECT_EQ(small->object_index_state(), IndexState::NotComputed);

  auto big = GraphLayer::build(table_of(256), {});
  // Kept from the first scan so that the answer given once the index is built can be compared with
  // it, order included.
  auto before = drain(big->scan(4, std::nullopt, std::nullopt));
  for (int i = 0; i < 2; ++i) drain(big->scan(4, std::nullopt, std::nullopt));
  EXPECT_EQ(big->subject_index_state(), IndexState::Built);
  EXPECT_EQ(drain(big->scan(4, std::nullopt, std::nullopt)), before);
  auto objects = drain(big->scan(std::nullopt, std::nullopt, 1004));
  for (int i = 0; i < 2; ++i) drain(big->scan(std::nullopt, std::nullopt, 1004));
  EXPECT_EQ(big->object_index_state(), IndexState::Built);
  EXPECT_EQ(drain(big->scan(std::nullopt, std::nullopt, 1004)), objects);
  // Subject and object are bound with the predicate open. Since 11 % 7 is 4, subject 11 has object
  // 1004, in one triple.
  EXPECT_EQ(drain(big->scan(11, std::nullopt, 1004)).size(), 1u);
}

// The budget is 511 bytes, one less than the 512 a reverse index over 64 pairs needs. Six scans go
// well past the third, where it would be built, yet there is a single record: a refusal is
// remembered, not tried again on each scan.
TEST(GraphLayer, RefusedIndexIsRecordedOnceAndScansStillAnswer) {
  ProfileScope scope;
  LayerOptions tight;
  tight.budget_limit = 8 * 64 - 1;
  tight.budget_per_pair_byte = 0;  // the floor alone
  auto layer = GraphLayer::build(table_of(64), tight);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(drain(layer->scan(std::nullopt, 1, 1003)).size(), 9u);
  EXPECT_EQ(layer->reverse_index_state(1), IndexState::Refused);
  // A refused index must not leave a charge behind on the budget.
  EXPECT_EQ(layer->budget_used(), 0u);
  Profile p = scope.take();
  ASSERT_EQ(p.index_records.size(), 1u);
  EXPECT_FALSE(p.index_records[0].built);
  EXPECT_EQ(p.index_records[0].allocated_bytes, 0u);
  EXPECT_EQ(p.index_records[0].budget_limit, 8u * 64 - 1);
  EXPECT_EQ(p.indexes_refused, 1u);
  EXPECT_EQ(p.index_bytes, 0u);
}

// A layer whose indexes outgrow the fixed floor still gets every one of them
// (a refused index would leave each lookup scanning the whole layer), and
// the budget keeps pace as triples are added.
TEST(GraphLayer, BudgetGrowsWithTheLayer) {
  ProfileScope scope;
  LayerOptions options;
  options.budget_limit = 64;
  auto triples = table_of(1000);
  // Gives each subject a second triple with an object of its own, so a subject scan finds two
  // triples and an object scan from 5000 up finds one.
  for (std::uint32_t i = 0; i < 1000; ++i) triples.push_back({i, 2, 5000 + i});
  auto layer = GraphLayer::build(triples, options);
  // With 2000 triples of 8 bytes and a factor of 4, the limit is 64000 bytes, far above the floor
  // of 64 set in the options.
  EXPECT_EQ(layer->budget_limit(), 4u * 8 * 2000);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(drain(layer->scan(7, std::nullopt, std::nullopt)).size(), 2u);
    EXPECT_EQ(drain(layer->scan(std::nullopt, std::nullopt, 5007)).size(), 1u);
    // The subjects are 3, 10, 17 and so on to 997, which makes (997 - 3) / 7 + 1 = 143.
    EXPECT_EQ(drain(layer->scan(std::nullopt, 1, 1003)).size(), 143u);
    EXPECT_EQ(drain(layer->scan(std::nullopt, 2, 5007)).size(), 1u);
  }
  EXPECT_EQ(layer->subject_index_state(), IndexState::Built);
  EXPECT_EQ(layer->object_index_state(), IndexState::Built);
  EXPECT_EQ(layer->reverse_index_state(1), IndexState::Built);
  EXPECT_EQ(layer->reverse_index_state(2), IndexState::Built);
  EXPECT_LE(layer->budget_used(), layer->budget_limit());

  std::vector<IdTriple> more;
  // New subjects that share object 7, which no earlier triple has. The layer grows to 5000 triples
  // and its limit to 160000 bytes.
  for (std::uint32_t i = 0; i < 3000; ++i) more.push_back({10000 + i, 2, 7});
  layer->add_triples(more);
  EXPECT_EQ(layer->budget_limit(), 4u * 8 * 5000);
  EXPECT_EQ(layer->subject_index_state(), IndexState::Built);
  EXPECT_EQ(layer->object_index_state(), IndexState::Built);
  EXPECT_EQ(layer->reverse_index_state(2), IndexState::Built);
  // The object index existed before these triples were added, so finding all 3000 shows that it
  // was brought up to date.
  EXPECT_EQ(drain(layer->scan(std::nullopt, std::nullopt, 7)).size(), 3000u);
  EXPECT_EQ(layer->budget_used(), layer->index_bytes());

  Profile p = scope.take();
  EXPECT_EQ(p.indexes_refused, 0u);
  // One subject index, one object index and two reverse indexes. Bringing them up to date in
  // add_triples does not count as building more.
  EXPECT_EQ(p.indexes_built, 4u);
}

TEST(GraphLayer, DuplicatesAreStoredOnce) {
  auto triples = table_of(10);
  triples.push_back(triples[3]);
  auto layer = GraphLayer::build(triples, {});
  EXPECT_EQ(layer->triple_count(), 10u);
  EXPECT_EQ(drain(layer->scan(std::nullopt, std::nullopt, std::nullopt)).size(), 10u);
}

// Large tables are sorted by digits of the bits in use: every identifier
// width, both halves, duplicates and predicates spread far apart must come
// out as a comparison sort leaves them, in the pair lists and the reverse
// index alike.
TEST(GraphLayer, LargeTablesSortAsAComparisonSortWould) {
  struct Case {
    const char* name;
    std::uint32_t pairs;
    std::uint32_t subject_mask;
    std::uint32_t object_mask;
    TermId predicate_stride;
  };
  // The masks decide which bits can vary in each half, and a mask of 0 makes that half the same in
  // all triples. The stride sets the distance between the three predicates: with 100000000 they
  // are 1, 100000001 and 200000001.
  const Case cases[] = {
      {"small identifiers", 5000, 0x3ff, 0xff, 1},
      {"one subject, wide objects", 4000, 0, 0xffffffff, 1},
      {"wide subjects, one object", 4000, 0xffffffff, 0, 1},
      {"full width both halves", 9000, 0xffffffff, 0xffffffff, 1},
      {"widths across a digit", 6000, 0x7ff, 0xfff, 1},
      {"predicates far apart", 8000, 0xfffff, 0xfffff, 100000000},
      {"just below the radix size", 2047, 0xffff, 0xffff, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The seed is fixed and set again for each case, so a failure repeats with the same triples.
    // It must not be zero, because the shifts and xors below would then yield only zeros.
    std::uint64_t state = 0x9e3779b97f4a7c15ull;
    auto next = [&] {
      state ^= state << 13, state ^= state >> 7, state ^= state << 17;
      return state;
    };
    std::vector<IdTriple> triples;
    for (std::uint32_t i = 0; i < c.pairs; ++i) {
      const std::uint64_t r = next();
      const TermId predicate = 1 + static_cast<TermId>(i % 3) * c.predicate_stride;
      // One draw fills both halves, the subject from its upper 32 bits and the object from its
      // lower 32.
      triples.push_back({static_cast<TermId>(r >> 32) & c.subject_mask, predicate,
                         static_cast<TermId>(r) & c.object_mask});
      if (i % 5 == 0) triples.push_back(triples.back());  // a repeat
    }
    LayerOptions options;
    // With this policy the single scan at the end is enough to find the reverse index built,
    // without the usual three.
    options.policy = IndexPolicy::Full;
    auto layer = GraphLayer::build(triples, options);
    std::vector<IdTriple> expected = triples;
    // Predicate comes first because the layer keeps one table per predicate, and subject before
    // object because the subject is the high half of a pair.
    std::sort(expected.begin(), expected.end(), [](const IdTriple& a, const IdTriple& b) {
      return std::tie(a.predicate, a.subject, a.object) < std::tie(b.predicate, b.subject, b.object);
    });
    // std::unique drops only neighbouring repeats, so it relies on the sort above.
    expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
    EXPECT_EQ(layer->triple_count(), expected.size());
    std::vector<IdTriple> stored;
    for (const auto& table : layer->tables())
      for (std::uint64_t pair : table->pairs) stored.push_back({pair_high(pair), table->predicate, pair_low(pair)});
    // Compared without sorting what was stored, so the tables must come in ascending predicate
    // order and their pairs in ascending order too.
    EXPECT_EQ(stored, expected);
    // The reverse index: every (object, subject) of a predicate in order.
    const IdTriple probe = expected[expected.size() / 2];
    // Filtering keeps the order of expected, so the scan has to return subjects ascending. The
    // probe is itself a stored triple, so the list is not empty.
    std::vector<IdTriple> by_object;
    for (const IdTriple& t : expected)
      if (t.predicate == probe.predicate && t.object == probe.object) by_object.push_back(t);
    EXPECT_EQ(drain(layer->scan(std::nullopt, probe.predicate, probe.object)), by_object);
    EXPECT_EQ(layer->reverse_index_state(probe.predicate), IndexState::Built);
  }
}

// The limit is 12 bytes for each of 300 triples, 3600 in all. The layer goes from 290 to 291
// triples and keeps its subject index, then to 311 and loses it.
TEST(GraphLayer, AddTriplesKeepsOrDropsIndexesByBudget) {
  LayerOptions options;
  options.budget_limit = 12 * 300;
  options.budget_per_pair_byte = 0;  // the floor alone
  options.policy = IndexPolicy::Adaptive;
  auto layer = GraphLayer::build(table_of(290), options);
  for (int i = 0; i < 3; ++i) drain(layer->scan(4, std::nullopt, std::nullopt));
  ASSERT_EQ(layer->subject_index_state(), IndexState::Built);
  // (4, 2, 5) appears twice in the batch and counts once; (4, 1, 1004) is already in the table,
  // since 4 % 7 is 4. The count therefore rises by one.
  layer->add_triples({{4, 2, 5}, {4, 1, 1004}, {4, 2, 5}});  // one new, one present
  EXPECT_EQ(layer->triple_count(), 291u);
  EXPECT_EQ(layer->subject_index_state(), IndexState::Built);
  EXPECT_EQ(drain(layer->scan(4, std::nullopt, std::nullopt)).size(), 2u);
  std::vector<IdTriple> many;
  for (std::uint32_t i = 0; i < 20; ++i) many.push_back({500 + i, 3, 7});
  layer->add_triples(many);  // past the budget: the index goes, its bytes return
  EXPECT_EQ(layer->subject_index_state(), IndexState::NotComputed);
  EXPECT_EQ(layer->budget_used(), 0u);
  // With the index gone, the scan still has to find the new triple.
  EXPECT_EQ(drain(layer->scan(505, std::nullopt, std::nullopt)).size(), 1u);
  EXPECT_TRUE(layer->contains(505, 3, 7));
}

// The scans that read the layer also build its indexes, through a pointer to const, so eight
// threads may meet while an index is being made. Each answer must be right whether it came before,
// during or after that.
TEST(GraphLayer, SharedLayerReadFromEightThreads) {
  auto triples = table_of(5000);
  for (std::uint32_t i = 0; i < 5000; ++i) triples.push_back({i, 2, 100000 + i});
  std::shared_ptr<const GraphLayer> layer = GraphLayer::build(triples, {});
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (std::uint32_t i = 0; i < 200; ++i) {
        // Threads differ only by t, so in the same round they ask for neighbouring subjects. The
        // remainder keeps x below 5000, where each subject has one triple under each predicate.
        const TermId x = (i * 37 + t) % 5000;
        if (drain(layer->scan(std::nullopt, 2, 100000 + x)).size() != 1) ++wrong;
        if (drain(layer->scan(x, std::nullopt, std::nullopt)).size() != 2) ++wrong;
        if (drain(layer->scan(std::nullopt, std::nullopt, 100000 + x)).size() != 1) ++wrong;
        if (!layer->contains(x, 1, 1000 + x % 7)) ++wrong;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(layer->reverse_index_state(2), IndexState::Built);
  EXPECT_EQ(layer->subject_index_state(), IndexState::Built);
  // If two threads had both charged the budget for the same index, the amount used would exceed
  // the bytes held.
  EXPECT_EQ(layer->budget_used(), layer->index_bytes());
}

}  // namespace
}  // namespace vezuzo::dataset
