// Values that fit in 64 bits must be read and compared without touching the
// heap: this binary counts every operator new while such work runs.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "xsd/compare.h"
#include "xsd/literal_rules.h"
#include "xsd/value.h"

namespace {
// Shared by the replaced operator new and the tests. GoogleTest allocates through it too, so a
// test looks at the difference between two readings, not at the total.
std::atomic<long> allocations{0};
}

// The replacements pair malloc with free; GCC cannot see that they match.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  // malloc(0) may return null, which would be taken here for exhausted memory, so an empty request
  // asks for one byte.
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace vezuzo::xsd {
namespace {

constexpr const char* kInteger = "http://www.w3.org/2001/XMLSchema#integer";
constexpr const char* kDecimal = "http://www.w3.org/2001/XMLSchema#decimal";
constexpr const char* kDateTime = "http://www.w3.org/2001/XMLSchema#dateTime";

TEST(Allocation, ComparesSmallLiteralsWithoutTheHeap) {
  struct Case {
    const char* a;
    const char* b;
    const char* datatype;
  };
  // The integers are the two ends of the signed 64-bit range. The first dateTime is
  // 17:00:00.123456789 in UTC, and the second has no timezone and lies within 14 hours of it, so
  // that pair has no definite order; the check below asks only that no pair is Equal.
  const Case cases[] = {
      {"-9223372036854775808", "9223372036854775807", kInteger},
      {"123456789.123456789", "-0.000000000000000001", kDecimal},
      {"2002-10-10T12:00:00.123456789-05:00", "2002-10-10T17:00:00", kDateTime},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.a);
    // The two readings enclose just the calls under test; the EXPECT macros come after the second
    // one because they may allocate themselves.
    long before = allocations.load();
    ValueOrdering order = compare_literal_values(c.a, c.datatype, c.b, c.datatype);
    bool well_formed = literal_is_well_formed(c.a, c.datatype);
    long after = allocations.load();
    EXPECT_NE(order, ValueOrdering::Equal);
    EXPECT_TRUE(well_formed);
    EXPECT_EQ(after - before, 0);
  }
}

TEST(Allocation, ComparesParsedSmallValuesWithoutTheHeap) {
  auto a = parse_value("9223372036854775807", Datatype::Long);
  auto b = parse_value("-12.5", Datatype::Decimal);
  ASSERT_TRUE(a.ok() && b.ok());
  // Parsing is finished before this reading, so only the comparison is measured.
  long before = allocations.load();
  ValueOrdering order = compare_values(*a, *b);
  long after = allocations.load();
  EXPECT_EQ(order, ValueOrdering::Greater);
  EXPECT_EQ(after - before, 0);
}

}  // namespace
}  // namespace vezuzo::xsd
