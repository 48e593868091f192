/*
 * Runs short and generated documents through the Turtle, N-Triples, N-Quads and TriG readers and
 * checks the graph, prefixes, base and error text that come out. Many tests go through load, which
 * reads a string with read_document into a GraphSink and hands back a Loaded; those about
 * buffering and failing sources call read_file or read_stream with a sink of their own. Error
 * tests match message text with lines and columns counted from 1, so rewording a message in the
 * reader breaks them. Tests that pick triples by index rely on the graph returning them in
 * document order.
 */
#include "rdf/read/reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "base/utf8.h"
#include "rdf/isomorphism.h"
#include "rdf/write/ntriples_writer.h"

namespace vezuzo::rdf {
namespace {

// What one read left behind. load fills prefixes and base whether or not the read succeeded, so a
// test looks at status before it trusts the rest.
struct Loaded {
  base::Status status;
  Graph graph;
  std::vector<std::pair<std::string, std::string>> prefixes;
  // The base in force when the read ended: an @base in the document replaces the one passed to
  // load.
  std::optional<std::string> base;
};

// Reads doc from memory. The defaults give no base, let named graphs through and keep no labels;
// kept_labels is borrowed and must outlive the call.
Loaded load(ReadSyntax syntax, std::string_view doc, std::optional<std::string> base = {},
            bool allow_named_graphs = true, WrittenLabels* kept_labels = nullptr) {
  Loaded out;
  // The sink fills out.graph in place, so out has to be declared before it; prefixes and base live
  // in the sink and are copied out before it goes away.
  GraphSink sink(out.graph);
  ReadOptions options;
  options.base = std::move(base);
  options.allow_named_graphs = allow_named_graphs;
  options.kept_labels = kept_labels;
  out.status = read_document(syntax, doc, options, sink);
  out.prefixes = sink.prefixes();
  out.base = sink.base();
  return out;
}

// Asks for status.error() only after a failure, so it can be streamed behind an assertion
// whichever way the read went.
std::string error_of(const Loaded& l) { return l.status.ok() ? "" : l.status.error().message; }

TEST(Reader, ReadsTurtleWithPrefixesBaseAndResolution) {
  Loaded l = load(ReadSyntax::Turtle,
                  "@prefix ex: <http://ex.org/ns#> .\n"
                  "@base <http://base.org/a/b/> .\n"
                  "<../c/./d> ex:p \"v\"@en, \"1\"^^ex:int ; ex:q <#frag> .\n"
                  "@prefix ex: <other/> .\n"
                  "ex:s ex:p ex:o .\n",
                  "http://first.org/");
  ASSERT_TRUE(l.status.ok()) << error_of(l);
  EXPECT_EQ(write_ntriples(l.graph),
            "<http://base.org/a/c/d> <http://ex.org/ns#p> \"v\"@en .\n"
            "<http://base.org/a/c/d> <http://ex.org/ns#p> \"1\"^^<http://ex.org/ns#int> .\n"
            "<http://base.org/a/c/d> <http://ex.org/ns#q> <http://base.org/a/b/#frag> .\n"
            "<http://base.org/a/b/other/s> <http://base.org/a/b/other/p> "
            "<http://base.org/a/b/other/o> .\n");
  // Declaring ex: twice leaves one entry with the later IRI, not two.
  EXPECT_EQ(l.prefixes, (std::vector<std::pair<std::string, std::string>>{
                            {"ex", "http://base.org/a/b/other/"}}));
  EXPECT_EQ(l.base, "http://base.org/a/b/");
}

TEST(Reader, ErrorsCarryPositions) {
  struct Case {
    ReadSyntax syntax;
    const char* doc;
    // A fragment the message must contain; some cases fix the full position, others just the line
    // or the wording.
    const char* error;
  } cases[] = {
      {ReadSyntax::Turtle, "<http://a> <http://b> \"\\ud800\" .", "line 1, column 24: escape of surrogate U+D800"},
      {ReadSyntax::Turtle, "<http://a> <http://b>\n <http://c\\u0020> .", "line 2, column 11: escaped character U+0020"},
      {ReadSyntax::Turtle, "<http://a> <http://b> <http://c d> .", "line 1, column 32: character U+0020"},
      {ReadSyntax::Turtle, "<http://a>\n  ex:p <http://c> .", "line 2, column 3: undefined prefix \"ex:\""},
      {ReadSyntax::Turtle, "<a> <http://b> <http://c> .", "line 1, column 1: relative IRI with no base IRI"},
      {ReadSyntax::Turtle, "@prefix p: <http://p/> .\n_:s:o p:o .", "line 2, column 4: undefined prefix \":\""},
      {ReadSyntax::Turtle, "<http://a> <http://b> \"x\\qy\" .", "bad escape \\q in string"},
      {ReadSyntax::Turtle, "<http://a> <http://b> \"bad\xff\" .", "invalid UTF-8"},
      {ReadSyntax::Turtle, "<http://a> <http://b> <http://c> ;; .\n<http://a> <http://b> .", "line 2"},
      {ReadSyntax::NTriples, "<http://a> <http://b> <c> .", "line 1"},
      {ReadSyntax::NTriples, "<http://a> <http://b> ex:c .", "line 1, column 23: prefixed names are not allowed"},
      {ReadSyntax::NTriples, "<http://a> <http://b>\nword .", "line 2, column 1: unexpected word \"word\""},
      {ReadSyntax::NQuads, "[] <http://b> <http://c> .", "line 1, column 1: '[' is not allowed here"},
      {ReadSyntax::TriG, "{ <http://a> <http://b> 1e0 . } }", "line 1, column 33: unbalanced '}'"},
      {ReadSyntax::Turtle, "@prefix : <http://p/> .\n:s :p :o .\nword :p :o .", "line 3, column 1: unexpected word \"word\""},
      {ReadSyntax::Turtle, "<http://g> { <http://a> <http://b> <http://c> . }", "line 1, column 12: '{' is not allowed outside TriG"},
      {ReadSyntax::NTriples, "<http://a> <http://b> \"x\" <http://g> .", "line 1"},
      {ReadSyntax::NQuads, "<http://a> <http://b> \"x\" <http://g> <http://h> .", "line 1"},
      // A directive cut short: the end of the input is named, not shown as a raw byte.
      {ReadSyntax::Turtle, "@pr", "line 1, column 4: expected `e', not end of document"},
      {ReadSyntax::Turtle, "@prefix", "line 1, column 8: expected `:', not end of document"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.doc);
    Loaded l = load(c.syntax, c.doc);
    ASSERT_FALSE(l.status.ok());
    EXPECT_NE(error_of(l).find(c.error), std::string::npos) << error_of(l);
    // Holds for the cases whose expected fragment has no position too, so a message without one
    // fails here.
    EXPECT_TRUE(error_of(l).starts_with("line ")) << error_of(l);
    // A message about a document with a raw \xff byte must not carry that byte into its own text.
    EXPECT_TRUE(base::is_valid_utf8(error_of(l))) << error_of(l);
  }
}

// Statement dots and line ends are taken without the byte-by-byte path: the
// lines, columns and the per-statement term count after them must not move.
TEST(Reader, PositionsAfterStatementEnds) {
  struct Case {
    ReadSyntax syntax;
    const char* doc;
    // The start of the message, compared with starts_with, so the position is checked in every
    // case here.
    const char* error;
  } cases[] = {
      {ReadSyntax::NTriples, "<http://a> <http://b> <http://c> .\n<http://a> <http://b> <http://c> .\n\tword .",
       "line 3, column 2: unexpected word \"word\""},
      {ReadSyntax::NTriples, "<http://a> <http://b> <http://c>.\n\n  word .", "line 3, column 3: unexpected word \"word\""},
      {ReadSyntax::NTriples, "<http://a> <http://b> \"x\" . . word .", "line 1, column 31: unexpected word \"word\""},
      {ReadSyntax::Turtle, "<http://a> <http://b> <http://c> .\r\n<http://a> <http://b> <http://c> .\n(",
       "line 3, column 1"},
      {ReadSyntax::NQuads, "<http://a> <http://b> <http://c> .\n<http://a> <http://b> <http://c> <http://g> .",
       "line 2, column 34: Named graphs are not allowed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.doc);
    // Refusing named graphs makes the term count visible: in the N-Quads case the first statement
    // has three terms, and the fourth term of the second, at column 34, must be the one refused. A
    // count carried over from the first statement would refuse an earlier term.
    Loaded l = load(c.syntax, c.doc, {}, /*allow_named_graphs=*/false);
    ASSERT_FALSE(l.status.ok());
    EXPECT_TRUE(error_of(l).starts_with(c.error)) << error_of(l);
  }
}

// Runs of ordinary bytes are skipped many at a time; a refused byte must
// still be caught, with its column, wherever it falls in the run.
TEST(Reader, RefusedBytesAreCaughtAtEveryOffsetInLongTokens) {
  // One token is built as before, a run of 'a's, bad, then after, and sits in the object position.
  struct Case {
    const char* before;  // the token up to the run of 'a's
    const char* bad;
    const char* after;
    const char* error;
    // It is 1 where the fault shows on the second byte: the q after a backslash, or the byte after
    // \xc3 that cannot continue the sequence.
    std::size_t column_shift = 0;  // the error points this far past the bad text's start
  } cases[] = {
      {"<http://example.org/", " ", ">", "character U+0020 not allowed in an IRI"},
      {"<http://example.org/", "{", ">", "character U+007B not allowed in an IRI"},
      {"<http://example.org/", "`", ">", "character U+0060 not allowed in an IRI"},
      {"<http://example.org/", "\\q", ">", "bad escape \\q in IRI", 1},
      {"<http://example.org/", "\xc3(", ">", "invalid UTF-8", 1},
      {"\"", "\n", "\"", "line end in short string"},
      {"\"", "\\q", "\"", "bad escape \\q in string", 1},
      {"\"", "\xff", "\"", "invalid UTF-8"},
  };
  for (const auto& c : cases) {
    // Lengths 0 to 39 move the bad byte through 40 neighbouring offsets, so a check that handles
    // several bytes per step meets it at different places within a step.
    for (std::size_t run = 0; run < 40; ++run) {
      std::string prefix = "<http://s> <http://p> " + std::string(c.before) + std::string(run, 'a');
      std::string doc = prefix + c.bad + c.after + " .\n";
      SCOPED_TRACE(doc);
      Loaded l = load(ReadSyntax::NTriples, doc);
      ASSERT_FALSE(l.status.ok());
      EXPECT_NE(error_of(l).find(c.error), std::string::npos) << error_of(l);
      // The prefix is ASCII, so its size is also its column count. For an IRI with no 'a's it is
      // 22 + 20 = 42 bytes, which puts the bad byte at column 43, or 44 with a shift of 1.
      std::string column = "column " + std::to_string(prefix.size() + 1 + c.column_shift) + ":";
      // For a line end as the bad text, the message is checked but not the column.
      if (std::string_view(c.bad) != "\n") {
        EXPECT_NE(error_of(l).find(column), std::string::npos) << error_of(l);
      }
    }
  }
  // Allowed bytes at the same offsets read back unchanged.
  for (std::size_t run = 0; run < 40; ++run) {
    // Here the document holds an escaped quote, which must come back as a bare quote; the two-byte
    // character and the apostrophe stay as written.
    std::string text = std::string(run, 'a') + "\xc3\xa9'\\\"~";
    // The percent escape must survive as the three characters %20: reading an IRI does not decode
    // it.
    std::string iri = "http://example.org/" + std::string(run, 'a') + "\xc3\xa9~%20";
    Loaded l = load(ReadSyntax::NTriples, "<" + iri + "> <http://p> \"" + text + "\" .\n");
    ASSERT_TRUE(l.status.ok()) << error_of(l);
    ASSERT_EQ(l.graph.size(), 1u);
    Triple t = *l.graph.begin();
    EXPECT_EQ(t.subject.value(), iri);
    EXPECT_EQ(t.object.value(), std::string(run, 'a') + "\xc3\xa9'\"~");
  }
}

TEST(Reader, NamedGraphsRefusedWhenAsked) {
  struct Case {
    ReadSyntax syntax;
    const char* doc;
  } cases[] = {
      {ReadSyntax::TriG, "<http://g> { <http://a> <http://b> <http://c> . }"},
      {ReadSyntax::TriG, "GRAPH _:g { <http://a> <http://b> <http://c> }"},
      {ReadSyntax::NQuads, "<http://a> <http://b> \"x\"^^<http://t> <http://g> .\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.doc);
    // The same document must load when named graphs are allowed, so the refusal below is due to
    // the option and not to a syntax error.
    EXPECT_TRUE(load(c.syntax, c.doc).status.ok());
    Loaded l = load(c.syntax, c.doc, {}, false);
    EXPECT_NE(error_of(l).find("Named graphs are not allowed"), std::string::npos) << error_of(l);
  }
  // Default-graph blocks and datatypes are not graph names.
  for (const char* doc : {"PREFIX ex: <http://ex.org/>\n{ ex:a ex:b ex:c }",
                          "{ <http://a> <http://b> \"1\"^^<http://t> . }"}) {
    SCOPED_TRACE(doc);
    Loaded l = load(ReadSyntax::TriG, doc, {}, false);
    EXPECT_TRUE(l.status.ok()) << error_of(l);
    EXPECT_EQ(l.graph.size(), 1u);
  }
  // The language tag follows the object directly and must not be counted as a fourth term.
  Loaded l = load(ReadSyntax::NQuads, "<http://a> <http://b> \"x\"@en .\n", {}, false);
  EXPECT_TRUE(l.status.ok()) << error_of(l);
}

TEST(Reader, BlankNodesAreFreshPerDocumentAndKeepIdentityWithin) {
  // Gives five triples: the two between _:x and _:y, one from [] to the list, and the rdf:first
  // and rdf:rest of its single cell.
  const char* doc = "_:x <http://p> _:y . _:y <http://p> _:x . [] <http://p> (1) .";
  Loaded a = load(ReadSyntax::Turtle, doc), b = load(ReadSyntax::Turtle, doc);
  ASSERT_TRUE(a.status.ok() && b.status.ok());
  std::vector<Triple> ta = a.graph.triples(), tb = b.graph.triples();
  ASSERT_EQ(ta.size(), 5u);
  EXPECT_EQ(ta[0].subject, ta[1].object);
  EXPECT_EQ(ta[0].object, ta[1].subject);
  // Both reads see the label x, yet the nodes differ, so merging two graphs does not join their
  // blank nodes.
  EXPECT_NE(ta[0].subject, tb[0].subject);
  EXPECT_NE(ta[0].subject.value(), "x");
}

// The reader hands a statement's terms out as it holds them: a new blank
// label met as the object (the label table grows) or an IRI whose cache slot
// the subject's took must leave the subject and predicate as read.
TEST(Reader, TermsOfAStatementStayAsReadWhileItsOtherTermsAreMade) {
  // Each round writes two statements, so link i is triple 2i and the one-IRI statement is 2i + 1,
  // 6000 triples in all.
  constexpr int kChain = 3000;
  std::string doc;
  for (int i = 0; i < kChain; ++i) {
    const std::string n = std::to_string(i), next = std::to_string(i + 1);
    // The object label is new in this statement and becomes the subject of the next link, so the
    // label table gains an entry while the subject is already held.
    doc += "_:n" + n + " <http://e/p" + n + "> _:n" + next + " .\n";
    doc += "<http://e/s" + n + "> <http://e/s" + n + "> <http://e/s" + n + "> .\n";
  }
  Loaded l = load(ReadSyntax::NTriples, doc);
  ASSERT_TRUE(l.status.ok()) << error_of(l);
  std::vector<Triple> t = l.graph.triples();
  ASSERT_EQ(t.size(), 2u * kChain);
  for (int i = 0; i < kChain; ++i) {
    SCOPED_TRACE(i);
    const Triple& chain = t[2 * i];
    const Triple& same = t[2 * i + 1];
    ASSERT_TRUE(chain.subject.is_blank() && chain.object.is_blank());
    EXPECT_NE(chain.subject, chain.object);
    // Link 0 has no link before it. For i = 1, t[2].subject must be t[0].object, since both were
    // written _:n1.
    if (i > 0) {
      EXPECT_EQ(chain.subject, t[2 * i - 2].object);
    }
    EXPECT_EQ(chain.predicate.value(), "http://e/p" + std::to_string(i));
    EXPECT_EQ(same.subject.value(), "http://e/s" + std::to_string(i));
    EXPECT_EQ(same.subject, same.predicate);
    EXPECT_EQ(same.predicate, same.object);
  }
}

// The labels b1, B1, b_1 and bb and the node of [] have to stay apart while repeated labels still
// join: B1 links the first two triples, b_1 the next two, and b1 the last with the first.
TEST(Reader, LabelsSerdWouldRenameStayDistinct) {
  // serd renames b1 to B1 for its own generated labels and then refuses a
  // document that also uses B1; both must load as different nodes.
  Loaded l = load(ReadSyntax::Turtle,
                  "_:b1 <http://p> _:B1 .\n_:B1 <http://p> _:b_1 .\n_:b_1 <http://p> [] .\n"
                  "_:bb <http://p> _:b1 .");
  ASSERT_TRUE(l.status.ok()) << error_of(l);
  std::vector<Triple> t = l.graph.triples();
  ASSERT_EQ(t.size(), 4u);
  EXPECT_EQ(t[0].object, t[1].subject);
  EXPECT_EQ(t[1].object, t[2].subject);
  EXPECT_EQ(t[3].object, t[0].subject);
  EXPECT_NE(t[0].subject, t[0].object);
  EXPECT_NE(t[0].subject, t[1].object);
  // The anonymous node gets a generated label, which must not fall on the one b1 ended up with.
  EXPECT_NE(t[2].object, t[0].subject);
}

TEST(Reader, DeepNestingFailsCleanly) {
  // Deep enough that parsing by recursion without a limit would risk running out of stack; the
  // reader has to refuse it with an error instead.
  const std::size_t depth = 100000;
  std::string lists = "<http://a> <http://b> " + std::string(depth, '(') + std::string(depth, ')') + " .";
  std::string bnodes = "<http://a> <http://b> ";
  for (std::size_t i = 0; i < depth; ++i) bnodes += "[ <http://p> ";
  bnodes += "<http://o>" + std::string(depth, ']') + " .";
  // Lists and bracketed blank nodes nest through different syntax, so the limit is checked for
  // both.
  for (const std::string* doc : {&lists, &bnodes}) {
    Loaded l = load(ReadSyntax::Turtle, *doc);
    EXPECT_NE(error_of(l).find("nesting deeper than"), std::string::npos) << error_of(l);
  }
  // Just under the limit still loads.
  std::string ok = "<http://a> <http://b> " + std::string(kMaxNestingDepth, '(') + "1" +
                   std::string(kMaxNestingDepth, ')') + " .";
  // Exactly kMaxNestingDepth open parentheses are accepted, so the limit itself is still allowed.
  EXPECT_TRUE(load(ReadSyntax::Turtle, ok).status.ok());
}

TEST(Reader, StreamsFilesAcrossBufferBoundaries) {
  // Long strings, escapes and names straddle the 8192-byte pages.
  std::string doc = "@prefix ex: <http://ex.org/> .\n";
  for (int i = 0; i < 3000; ++i) {
    doc += "ex:s" + std::to_string(i) + " ex:p \"\"\"long \\u00e9 \"quoted\" " + std::to_string(i) +
           "\"\"\" , 'short', _:b" + std::to_string(i % 7) + " .\n";
  }
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  std::fwrite(doc.data(), 1, doc.size(), file);
  // The writes left the file position at the end; without rewinding, the read would start there
  // and find nothing.
  std::rewind(file);
  Graph from_file;
  GraphSink sink(from_file);
  base::Status st = read_file(ReadSyntax::Turtle, file, {}, sink);
  std::fclose(file);
  ASSERT_TRUE(st.ok()) << st.error().message;
  Loaded from_memory = load(ReadSyntax::Turtle, doc);
  EXPECT_EQ(from_file.size(), 9000u);
  // 3000 subjects and 3000 long strings, plus one predicate, one 'short' and the seven blank nodes
  // b0 to b6: 6009 distinct terms.
  EXPECT_EQ(from_file.term_count(), 3000u * 2 + 1 + 1 + 7);
  // The two reads give the blank nodes different labels, so the graphs are compared up to
  // renaming.
  EXPECT_TRUE(isomorphic(from_file, from_memory.graph));
}

TEST(GraphSink, LargeDocumentsKeepDocumentOrder) {
  // Many triples, with a duplicate of the first at the very end.
  std::string doc;
  // Each literal is the index of its triple, so document order can be checked by counting up. The
  // subjects repeat every 1000 triples.
  const int n = 70000;
  for (int i = 0; i < n; ++i) {
    doc += "<http://ex.org/s" + std::to_string(i % 1000) + "> <http://ex.org/p> \"" +
           std::to_string(i) + "\" .\n";
  }
  doc += "<http://ex.org/s0> <http://ex.org/p> \"0\" .\n";  // a duplicate at the very end
  // Each round starts from an empty graph, and the second must give the same result as the first.
  for (int round = 0; round < 2; ++round) {
    Graph g;
    GraphSink sink(g);
    base::Status st = read_document(ReadSyntax::NTriples, doc, {}, sink);
    ASSERT_TRUE(st.ok()) << st.error().message;
    // The repeated last triple adds nothing. It must not move the first one either, or the walk
    // below would meet "1" where it expects "0".
    ASSERT_EQ(g.size(), static_cast<std::size_t>(n));
    int expected = 0;
    for (const Triple& t : g) {
      // Stops at the first mismatch, as one lost triple would otherwise report every later one.
      if (t.object.value() != std::to_string(expected)) {
        ADD_FAILURE() << "triple " << expected << " out of order: " << t.object.value();
        break;
      }
      ++expected;
    }
    // Subject s7 gets the literals 7, 1007 and so on up to 69007, which makes 70.
    EXPECT_EQ(g.objects(Term::iri("http://ex.org/s7"), Term::iri("http://ex.org/p")).size(), 70u);
  }
}

TEST(Reader, FileErrorsFarIntoTheDocumentKeepTheirPosition) {
  std::string good;
  for (int i = 0; i < 5000; ++i) good += "<http://ex.org/s> <http://ex.org/p> \"" + std::to_string(i) + "\" .\n";
  struct Case {
    std::string tail;
    const char* error;
  } cases[] = {
      {"<http://a> <http://b> \"\\ud800\" .\n", "line 5001, column 24: escape of surrogate"},
      {"<http://a> <http://b> .\n", "line 5001"},
      {"<http://a> <http://b> <http://c> .\n<http://a> <http://b> <http://c>", "line 5002"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail);
    std::string doc = good + c.tail;
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    std::fwrite(doc.data(), 1, doc.size(), file);
    std::rewind(file);
    Graph g;
    GraphSink sink(g);
    base::Status st = read_file(ReadSyntax::NTriples, file, {}, sink);
    std::fclose(file);
    ASSERT_FALSE(st.ok());
    EXPECT_NE(st.error().message.find(c.error), std::string::npos) << st.error().message;
  }
}

TEST(Reader, ASourceFailureEndsTheStreamedRead) {
  // Whole statements on the first page, so a failure on the second shows
  // which bytes were read.
  std::string doc;
  while (doc.size() < 3 * kReadBufferSize) doc += "<http://ex.org/s> <http://ex.org/p> <http://ex.org/o> .\n";
  // Every syntax gets a fresh counter and position, so the second call is the failing one in each
  // read.
  for (ReadSyntax syntax : {ReadSyntax::Turtle, ReadSyntax::NTriples, ReadSyntax::NQuads, ReadSyntax::TriG}) {
    SCOPED_TRACE(static_cast<int>(syntax));
    std::size_t calls = 0;
    std::size_t position = 0;
    ReadBytes read = [&](char* out, std::size_t size) -> base::Result<std::size_t> {
      // Fails before copying anything, so the reader has a good first page and no bytes from the
      // second.
      if (++calls == 2) return base::fail("the disk went away");
      std::size_t n = std::min(size, doc.size() - position);
      doc.copy(out, n, position);
      position += n;
      return n;
    };
    Graph g;
    GraphSink sink(g);
    base::Status st = read_stream(syntax, read, {}, sink);
    ASSERT_FALSE(st.ok());
    // The source's failure is what gets reported, not a syntax error for a statement cut off at
    // the end of the first page.
    EXPECT_EQ(st.error().message, "read error: the disk went away");
    // Once the source has failed, the reader must not ask it for more.
    EXPECT_EQ(calls, 2u);
  }
}

TEST(Reader, SinkErrorsStopTheRead) {
  // Overrides on_quad alone, so the triples of N-Triples input have to reach it through the base
  // class. It accepts the first and refuses the second.
  struct Refuser : QuadSink {
    int seen = 0;
    base::Status on_quad(Quad&&) override {
      // Both arms are spelled as base::Status because the conditional operator needs one common
      // type.
      return ++seen == 2 ? base::Status(base::fail("enough")) : base::Status();
    }
  } sink;
  base::Status st = read_document(ReadSyntax::NTriples,
                                  "<http://a> <http://b> <http://c> .\n"
                                  "<http://a> <http://b> <http://d> .\n"
                                  "<http://a> <http://b> <http://e> .\n",
                                  {}, sink);
  ASSERT_FALSE(st.ok());
  // The sink's message comes back word for word, with no line or column put in front.
  EXPECT_EQ(st.error().message, "enough");
  // A count of 3 would mean the last triple was still delivered after the refusal.
  EXPECT_EQ(sink.seen, 2);
}

TEST(Reader, SkipsByteOrderMark) {
  for (ReadSyntax syntax : {ReadSyntax::Turtle, ReadSyntax::NTriples}) {
    // The three bytes are the UTF-8 byte order mark; kept as input, they would stand before the
    // first IRI and break the statement.
    Loaded l = load(syntax, "\xEF\xBB\xBF<http://a> <http://b> <http://c> .\n");
    EXPECT_TRUE(l.status.ok()) << error_of(l);
    EXPECT_EQ(l.graph.size(), 1u);
  }
}

TEST(Reader, BadBaseIsIgnoredNotFatal) {
  Loaded l = load(ReadSyntax::Turtle, "<http://a> <http://b> <c> .", "not a base");
  // The unusable base counts as none, so the complaint is about the relative <c> in the document
  // and not about the base.
  EXPECT_NE(error_of(l).find("relative IRI"), std::string::npos);
  // All IRIs here are absolute, so no base is needed and the read must succeed.
  EXPECT_TRUE(load(ReadSyntax::Turtle, "<http://a> <http://b> <http://c> .", "").status.ok());
}

// The data document's written labels, for naming its nodes as the caller
// did: Turtle's anonymous nodes wrote none, and a read not asked keeps none.
TEST(Reader, KeepsTheWrittenLabelsOfTheDocumentAskedFor) {
  struct Case {
    ReadSyntax syntax;
    std::string_view doc;
    // The labels expected, in the order the document first writes them.
    std::vector<std::string> written;
  };
  const Case cases[] = {
      {ReadSyntax::NTriples, "_:alice <http://p> _:b1 .\n_:B1 <http://p> _:N0a .\n_:b_ <http://p> _:b .\n",
       {"alice", "b1", "B1", "N0a", "b_", "b"}},
      {ReadSyntax::Turtle, "_:alice <http://p> [ <http://p> _:bob ] , ( 1 ) , _:b1 .", {"alice", "bob", "b1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.doc);
    WrittenLabels kept;
    Loaded l = load(c.syntax, c.doc, {}, true, &kept);
    ASSERT_TRUE(l.status.ok()) << error_of(l);
    ASSERT_TRUE(load(c.syntax, c.doc).status.ok());  // not kept
    std::vector<std::string> written;
    for (const auto& [node, label] : kept) {
      written.push_back(label);
      bool found = false;
      // A kept entry pairs the fresh node with its label, so the node must be one that occurs in
      // this read's graph.
      for (const Triple& t : l.graph) found = found || t.subject == node || t.object == node;
      EXPECT_TRUE(found) << label;
    }
    // Compares order and spelling: b1 and B1 both come back as written, although serd itself would
    // rename b1.
    EXPECT_EQ(written, c.written);
  }
  // A failed read takes back what it kept, and only that: the caller may try
  // the same bytes in another syntax.
  WrittenLabels kept{{Term::blank("earlier"), "earlier"}};
  // The a keyword is Turtle, not N-Triples, so the second line fails after alice and bob have been
  // read; their entries must go again.
  EXPECT_FALSE(load(ReadSyntax::NTriples, "_:alice <http://p> _:bob .\n_:carol a <http://c> .\n", {}, true, &kept)
                   .status.ok());
  ASSERT_TRUE(load(ReadSyntax::Turtle, "_:dan a <http://c> .", {}, true, &kept).status.ok());
  // The entry that was there before and the one from the Turtle read; any more would be left from
  // the failed read, and fewer would mean the rollback cleared the caller's own entry.
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0].second, "earlier");
  EXPECT_EQ(kept[1].second, "dan");
}

}  // namespace
}  // namespace vezuzo::rdf
