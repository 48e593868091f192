// raptor and libxml2 show a failed allocation in many ways: a message, a
// statement missing a term, a complaint about markup that is fine, a
// statement left out, a crash. Whichever allocation of a read fails, the
// reader gives std::bad_alloc, and the next read is whole.

#include <gtest/gtest.h>

#include <new>
#include <string>

#include "rdf/read/failing_malloc.h"
#include "rdf/read/graph_sink.h"
#include "rdf/read/rdfxml_reader.h"
#include "rdf/write/ntriples_writer.h"

namespace vezuzo::rdf {
namespace {

// A language in scope (the first pass over the markup runs), attributes as
// properties, a nested node, a datatype, a relative IRI and an xml:base with
// a query (raptor is given a stand-in for it).
constexpr std::string_view kDocument =
    "<?xml version=\"1.0\"?>\n<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" "
    "xmlns:ex=\"http://example.org/\" xml:lang=\"en\">\n"
    "<rdf:Description rdf:about=\"http://example.org/s\" ex:q=\"one\">\n"
    "  <ex:p>text one</ex:p>\n"
    "  <ex:n rdf:datatype=\"http://www.w3.org/2001/XMLSchema#integer\">5</ex:n>\n"
    "  <ex:r><rdf:Description ex:z=\"inner\"/></ex:r>\n"
    "</rdf:Description>\n"
    "<ex:Thing rdf:about=\"relative\"><ex:p xml:lang=\"fr\">deux</ex:p></ex:Thing>\n"
    "<rdf:Description xml:base=\"http://example.org/b?v=1\" rdf:about=\"#x\" ex:q=\"three\"/>\n"
    "</rdf:RDF>\n";

struct Read {
  bool out_of_memory = false;
  bool failed_allocation = false;
  std::string error;
  std::string ntriples;
};

// The n-th allocation of the read fails (0: none does). Blank nodes are
// labelled alike in every read.
Read read(long n) {
  BlankLabels labels;
  BlankLabelScope scope(labels);
  Graph graph;
  Read out;
  {
    GraphSink sink(graph);
    ReadOptions options;
    options.base = "http://example.org/base/";
    malloc_failures::fail_nth(n);
    try {
      base::Status status = read_rdfxml(kDocument, options, sink);
      if (!status.ok()) out.error = status.error().message;
    } catch (const std::bad_alloc&) {
      out.out_of_memory = true;
    }
    out.failed_allocation = malloc_failures::failed();
    malloc_failures::fail_nth(0);
  }
  if (!out.out_of_memory && out.error.empty()) out.ntriples = write_ntriples(graph);
  return out;
}

TEST(RdfXmlAllocations, EveryFailedAllocationComesOutAsBadAlloc) {
  const Read whole = read(0);
  ASSERT_EQ(whole.error, "");
  ASSERT_NE(whole.ntriples, "");
  bool finished = false;
  for (long n = 1; !finished && n < 100000; ++n) {
    const Read got = read(n);
    finished = !got.failed_allocation;
    if (finished) {
      EXPECT_EQ(got.ntriples, whole.ntriples);
    } else {
      EXPECT_TRUE(got.out_of_memory) << "allocation " << n << ": "
                                     << (got.error.empty() ? "read " + got.ntriples : got.error);
    }
    ASSERT_EQ(read(0).ntriples, whole.ntriples) << "after allocation " << n;
  }
  EXPECT_TRUE(finished);
}

}  // namespace
}  // namespace vezuzo::rdf
