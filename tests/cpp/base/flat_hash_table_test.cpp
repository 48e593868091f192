// Each operation on a table is run with every allocation it makes failing in
// turn: a failed operation must leave the table as it was (checked against a
// model), and the table must go on working.

#include "base/flat_hash_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "failing_allocations.h"

namespace vezuzo::base {
namespace {

// Runs op with its first, second, ... allocation failing until it succeeds;
// after each failure, check() must hold (the table is as it was).
template <class Op, class Check>
void run_failing_each_allocation(Op op, Check check) {
  for (long n = 1;; ++n) {
    allocations::fail_nth(n);
    try {
      op();
    } catch (const std::bad_alloc&) {
      bool failed = allocations::failed();
      allocations::fail_nth(0);
      ASSERT_TRUE(failed) << "bad_alloc not from the failed allocation";
      check();
      continue;
    }
    allocations::fail_nth(0);
    return;
  }
}

// Long enough that a copy allocates.
std::string text(int i) { return "a value long enough to live on the heap #" + std::to_string(i); }

template <class Table, class Model>
void expect_same_as_map(const Table& table, const Model& model) {
  ASSERT_EQ(table.size(), model.size());
  std::size_t seen = 0;
  for (const auto& [key, value] : table) {
    ++seen;
    auto expected = model.find(key);
    ASSERT_NE(expected, model.end());
    ASSERT_EQ(value, expected->second);
  }
  ASSERT_EQ(seen, model.size());
}

template <class Table, class Model>
void expect_same_as_set(const Table& table, const Model& model) {
  ASSERT_EQ(table.size(), model.size());
  std::size_t seen = 0;
  for (const auto& value : table) {
    ++seen;
    ASSERT_TRUE(model.count(value));
  }
  for (const auto& value : model) ASSERT_TRUE(table.contains(value));
  ASSERT_EQ(seen, model.size());
}

TEST(FlatHashTable, FailedInsertionsLeaveTheSetAsItWas) {
  FlatHashSet<std::string> table;
  std::set<std::string> model;
  auto check = [&] { expect_same_as_set(table, model); };
  // Past many growths, with copies that allocate; every third key repeats.
  for (int i = 0; i < 1200; ++i) {
    std::string key = text(i % 3 == 2 ? i - 1 : i);
    run_failing_each_allocation([&] { table.insert(key); }, check);
    model.insert(key);
    if (i % 300 == 0) check();
  }
  check();
}

TEST(FlatHashTable, FailedInsertionsLeaveTheMapAsItWas) {
  using Value = std::vector<std::string>;
  FlatHashMap<std::string, Value> table;
  std::map<std::string, Value> model;
  auto check = [&] { expect_same_as_map(table, model); };
  for (int i = 0; i < 1000; ++i) {
    std::string key = text(i);
    Value value{text(-i)};
    switch (i % 5) {
      case 0:
        run_failing_each_allocation([&] { table.try_emplace(key, value); }, check);
        model.try_emplace(key, value);
        break;
      case 1:
        run_failing_each_allocation([&] { table[key]; }, check);
        model[key];
        break;
      case 2:
        run_failing_each_allocation([&] { table.emplace(key, value); }, check);
        model.emplace(key, value);
        break;
      case 3:
        run_failing_each_allocation([&] { table.insert({key, value}); }, check);
        model.insert({key, value});
        break;
      case 4:
        // An existing key: assigning never touches the table's own memory.
        run_failing_each_allocation([&] { table.insert_or_assign(text(i - 4), value); }, check);
        model.insert_or_assign(text(i - 4), value);
        break;
    }
  }
  check();
}

TEST(FlatHashTable, FailedGrowthAmongTombstonesLeavesTheTableAsItWas) {
  // Erasures leave tombstones, which can make abseil grow a table that is not
  // full; keys and values never allocate, so only growth can fail. Sizes stay
  // small at first to cover the tables held in one probing group.
  FlatHashMap<std::uint64_t, std::uint64_t> table;
  std::map<std::uint64_t, std::uint64_t> model;
  auto check = [&] { expect_same_as_map(table, model); };
  std::uint64_t next = 0;
  for (int round = 0; round < 400; ++round) {
    int inserts = round < 100 ? 3 : 40;
    for (int i = 0; i < inserts; ++i, ++next) {
      run_failing_each_allocation([&] { table.insert({next, next * 7}); }, check);
      model.insert({next, next * 7});
    }
    for (std::uint64_t key = next - inserts; key < next; key += 2) {
      table.erase(key);
      model.erase(key);
    }
  }
  check();
}

TEST(FlatHashTable, FailedCopiesAndReservationsLeaveTheSourceWhole) {
  FlatHashSet<std::string> source;
  std::set<std::string> model;
  for (int i = 0; i < 300; ++i) {
    source.insert(text(i));
    model.insert(text(i));
  }
  auto check = [&] { expect_same_as_set(source, model); };
  run_failing_each_allocation([&] { FlatHashSet<std::string> copy(source); }, check);
  FlatHashSet<std::string> target{text(-1), text(-2)};
  std::set<std::string> target_model{text(-1), text(-2)};
  run_failing_each_allocation([&] { target = source; },
                              [&] { check(), expect_same_as_set(target, target_model); });
  expect_same_as_set(target, model);
  run_failing_each_allocation([&] { source.reserve(100000); }, check);
  EXPECT_GE(source.capacity(), 100000u);
  check();
}

}  // namespace
}  // namespace vezuzo::base
