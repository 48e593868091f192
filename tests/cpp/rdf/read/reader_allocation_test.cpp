// The readers run our code from inside C libraries (serd, raptor): an
// exception thrown there must come out of the reader as it was thrown (an
// allocation failure as std::bad_alloc, never as a syntax error), after the
// library has been stopped and freed. This binary fails allocations on demand
// (failing_allocations.h) and compares the heap in use before and after.

#include <malloc.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>

#include "base/failing_allocations.h"
#include "rdf/read/graph_sink.h"
#include "rdf/read/rdfxml_reader.h"
#include "rdf/read/reader.h"

namespace vezuzo::rdf {
namespace {

std::size_t heap_in_use() {
  struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// glibc counts blocks in its per-thread cache as in use: the heap is counted
// only when that cache is off (ctest runs this binary with
// GLIBC_TUNABLES=glibc.malloc.tcache_count=0). The sanitizers' allocator keeps
// its own books; their leak check at exit stands in.
bool heap_counted() {
#if defined(__SANITIZE_ADDRESS__)
  return false;
#else
  const std::size_t before = heap_in_use();
  void* block = std::malloc(24);
  asm volatile("" : : "r"(block) : "memory");
  const std::size_t taken = heap_in_use();
  std::free(block);
  return taken > before && heap_in_use() == before;
#endif
}

using Read = std::function<base::Status(QuadSink&)>;

// Blank labels starting with b are lengthened on the way to serd (the carry
// path), and every kind of callback runs: base, prefix, statement, literal.
constexpr std::string_view kTurtle =
    "@base <http://example.org/> .\n@prefix ex: <http://example.org/ns#> .\n"
    "<s> ex:p \"one\", \"two\"@en, \"3\"^^ex:int ; ex:q [ ex:r _:b1 ], ( 1 2 ) .\n"
    "_:b1 ex:p \"\"\"long\ntext\"\"\" .\n";
constexpr std::string_view kTriG = "@prefix ex: <http://example.org/> .\nex:g { ex:s ex:p _:b1, \"v\" }\n";
constexpr std::string_view kRdfXml =
    "<?xml version=\"1.0\"?>\n<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" "
    "xmlns:ex=\"http://example.org/\" xml:lang=\"en\">\n"
    "<rdf:Description rdf:about=\"http://example.org/s\" ex:q=\"attribute\">\n"
    "  <ex:p>text</ex:p><ex:r><rdf:Description ex:z=\"inner\"/></ex:r>\n"
    "</rdf:Description>\n</rdf:RDF>\n";

struct Reader {
  const char* name;
  Read read;
};

std::vector<Reader> readers() {
  ReadOptions options;
  options.base = "http://example.org/base/";
  auto stream = [options](std::string_view doc) {
    return [options, doc](QuadSink& sink) {
      std::size_t at = 0;
      ReadBytes bytes = [&](char* out, std::size_t size) -> base::Result<std::size_t> {
        std::size_t n = std::min(size, doc.size() - at);
        std::memcpy(out, doc.data() + at, n);
        at += n;
        return n;
      };
      return read_stream(ReadSyntax::Turtle, bytes, options, sink);
    };
  };
  return {
      {"Turtle", [options](QuadSink& sink) { return read_document(ReadSyntax::Turtle, kTurtle, options, sink); }},
      {"Turtle stream", stream(kTurtle)},
      {"TriG", [options](QuadSink& sink) { return read_document(ReadSyntax::TriG, kTriG, options, sink); }},
      {"RDF/XML", [options](QuadSink& sink) { return read_rdfxml(kRdfXml, options, sink); }},
  };
}

enum class Outcome { Read, OutOfMemory, Refused };

// The n-th allocation of the read fails (0: none does); `failed` tells
// whether the read got that far.
Outcome read_into_graph(const Read& read, long n, std::string* error, bool* failed = nullptr) {
  Graph graph;
  GraphSink sink(graph);
  Outcome outcome;
  allocations::fail_nth(n);
  try {
    base::Status status = read(sink);
    outcome = status.ok() ? Outcome::Read : Outcome::Refused;
    if (!status.ok()) *error = status.error().message;
  } catch (const std::bad_alloc&) {
    outcome = Outcome::OutOfMemory;
  }
  if (failed) *failed = allocations::failed();
  allocations::fail_nth(0);
  return outcome;
}

TEST(ReaderAllocations, EveryFailedAllocationComesOutAsBadAllocWithNothingKept) {
  for (const Reader& reader : readers()) {
    SCOPED_TRACE(reader.name);
    std::string error;
    ASSERT_EQ(read_into_graph(reader.read, 0, &error), Outcome::Read) << error;  // the library's first-use state
    const bool counted = heap_counted();
    bool finished = false;
    for (long n = 1; !finished && n < 100000; ++n) {
      const std::size_t before = heap_in_use();
      bool failed = false;
      Outcome outcome = read_into_graph(reader.read, n, &error, &failed);
      const std::size_t after = heap_in_use();
      finished = !failed;
      EXPECT_EQ(outcome, finished ? Outcome::Read : Outcome::OutOfMemory) << "allocation " << n << ": " << error;
      if (counted) {
        EXPECT_EQ(after, before) << "allocation " << n;
      }
    }
    EXPECT_TRUE(finished);
  }
}

// A sink that breaks its contract by throwing on the second triple.
class ThrowingSink : public GraphSink {
 public:
  using GraphSink::GraphSink;
  base::Status on_quad(Quad&& quad) override {
    if (++quads_ == 2) throw std::runtime_error("sink broke");
    return GraphSink::on_quad(std::move(quad));
  }
  base::Status on_literal_triple(const Term& subject, const Term& predicate, const LiteralView& object) override {
    return on_quad(Quad{subject, predicate, object.to_term(), Term()});
  }
  base::Status on_triple(const Term& subject, const Term& predicate, const Term& object) override {
    return on_quad(Quad{subject, predicate, object, Term()});
  }

 private:
  int quads_ = 0;
};

TEST(ReaderAllocations, AnyOtherExceptionComesOutAsThrown) {
  for (const Reader& reader : readers()) {
    SCOPED_TRACE(reader.name);
    std::string error;
    ASSERT_EQ(read_into_graph(reader.read, 0, &error), Outcome::Read) << error;
    const bool counted = heap_counted();
    const std::size_t before = heap_in_use();
    {
      Graph graph;
      ThrowingSink sink(graph);
      try {
        base::Status status = reader.read(sink);
        ADD_FAILURE() << "read returned " << (status.ok() ? "ok" : status.error().message);
      } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "sink broke");
      }
    }
    if (counted) {
      EXPECT_EQ(heap_in_use(), before);
    }
  }
}

}  // namespace
}  // namespace vezuzo::rdf
