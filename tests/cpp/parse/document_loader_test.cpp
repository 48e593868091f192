/*
 * Loads RDF documents from files and from memory and checks what load_document returns or reports.
 * Every file is written to a temporary directory whose name holds the process id, which keeps
 * parallel runs apart. One test compares the loader with a second, simpler reading of the same
 * file; another lets the file grow while it is being read; the last follows the written blank node
 * labels into the map that the source points to.
 */
#include "parse/document_loader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "parse/rdf_auto_loader.h"
#include "rdf/isomorphism.h"

namespace vezuzo::parse {
namespace {

namespace fs = std::filesystem;

// A path with format auto whose extension names Turtle or N-Triples is read
// as a stream; everything it gives (graph, prefixes, base, error texts) must
// be what reading the whole file and detecting its syntax gives.
base::Result<ParsedRdf> read_whole(const std::string& path, const DocumentSource& source,
                                   const std::optional<std::string>& base) {
  // The source's size bound applies here too, so a file that is too large fails on both sides.
  base::Result<std::string> content = read_regular_file(path, source.max_file_bytes);
  // The wording has to match load_document's exactly, since the test compares the two messages as
  // text.
  if (!content.ok()) return base::fail("failed to open " + path + ": " + content.error().message);
  // The caller's base wins; otherwise relative IRIs resolve against the file's own IRI.
  std::optional<std::string> document_base = base ? base : std::optional<std::string>(file_iri(path));
  base::Result<DetectedRdf> read = parse_rdf_auto(*content, std::nullopt, path, document_base);
  if (!read.ok()) return base::fail("parse error: " + read.error().message);
  return std::move(read.value().rdf);
}

TEST(DocumentLoader, StreamedAutoReadGivesTheWholeRead) {
  const fs::path dir = fs::temp_directory_path() / ("vezuzo-document-loader-" + std::to_string(::getpid()));
  // Makes the parent directory and, inside it, a directory with a Turtle extension for the case
  // that tries to read one as a file.
  fs::create_directories(dir / "folder.ttl");
  struct Case {
    const char* name;
    const char* file;
    // Empty text means that no file is written, as for the missing file and the directory.
    std::string_view text;
    std::optional<std::string> base = std::nullopt;
    // The last case lowers this to 8 bytes for a line of 41.
    std::uint64_t max_file_bytes = kDefaultMaxFileBytes;
  };
  const Case cases[] = {
      {"n-triples", "data.nt",
       "<http://x/a> <http://x/p> \"v\"@en .\n_:b <http://x/p> \"7\"^^<http://www.w3.org/2001/XMLSchema#integer> .\n"},
      {"turtle, relative IRIs against the file", "data.ttl",
       "@prefix ex: <http://x/> .\n<a> ex:p [ ex:q \"w\" ], 7 .\n"},
      {"turtle with its own base", "based.TTL", "@base <http://y/> .\n<a> <p> <b> .\n"},
      {"turtle, a caller's base", "given.ttl", "<a> <p> <b> .\n", std::string("http://z/")},
      {"turtle cut short", "short.ttl", "<http://x/a> <http://x/p> "},
      {"turtle in a .nt file", "prefixed.nt", "@prefix ex: <http://x/> .\nex:a ex:p ex:b .\n"},
      {"bad escape", "escape.nt", "<http://x/a> <http://x/p> \"\\q\" .\n"},
      {"missing", "missing.ttl", {}},
      {"a directory", "folder.ttl", {}},
      {"over the size bound", "large.nt", "<http://x/a> <http://x/p> <http://x/b> .\n", std::nullopt, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = (dir / c.file).string();
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // it is loaded. Binary mode keeps the line ends as written.
    if (!c.text.empty()) std::ofstream(path, std::ios::binary) << c.text;
    DocumentSource source{path, DocumentFormat::Auto, c.max_file_bytes};
    base::Result<ParsedRdf> streamed = load_document(source, c.base);
    base::Result<ParsedRdf> whole = read_whole(path, source, c.base);
    // The two reads must agree on success before either value is used; if they differ, the message
    // shown is that of the read that failed.
    ASSERT_EQ(streamed.ok(), whole.ok()) << (streamed.ok() ? whole.error().message : streamed.error().message);
    if (!whole.ok()) {
      EXPECT_EQ(streamed.error().message, whole.error().message);
      continue;
    }
    // Blank nodes draw fresh labels on each read, so the graphs can be equal only up to renaming.
    // The size is compared as well.
    EXPECT_TRUE(rdf::isomorphic(streamed->graph, whole->graph));
    EXPECT_EQ(streamed->graph.size(), whole->graph.size());
    EXPECT_EQ(streamed->prefixes, whole->prefixes);
    EXPECT_EQ(streamed->base, whole->base);
  }
  fs::remove_all(dir);
}

// Appends to the file being read when the first triple arrives: the file
// passed the size check at opening and grows past the limit while streamed.
class GrowingTarget final : public RdfTarget {
 public:
  GrowingTarget(std::string path, std::string more) : path_(std::move(path)), more_(std::move(more)) {}
  base::Status on_quad(rdf::Quad&&) override {
    // Closing the stream here puts the added bytes in the file before the loader reads on.
    if (!grown_) std::ofstream(path_, std::ios::binary | std::ios::app) << more_;
    grown_ = true;
    ++triples_;
    return {};
  }
  // Drops the count of an abandoned pass. grown_ stays set, so a second pass does not append
  // again.
  void restart() override { triples_ = 0; }
  std::size_t triples() const { return triples_; }

 private:
  std::string path_;
  std::string more_;
  bool grown_ = false;
  std::size_t triples_ = 0;
};

TEST(DocumentLoader, StreamedReadRefusesAFileGrowingPastTheLimit) {
  const fs::path dir = fs::temp_directory_path() / ("vezuzo-document-growth-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::string lines;
  for (int i = 0; i < 400; ++i) lines += "<http://x/s" + std::to_string(i) + "> <http://x/p> \"some text\" .\n";
  // More than a read buffer, so the first triple arrives before the end.
  ASSERT_GT(lines.size(), 2 * 8192u);
  // The 400 lines take 17090 bytes, so the file passes a limit of 17190 at opening. Three more
  // copies bring it to 68360.
  const std::uint64_t limit = lines.size() + 100;
  struct Case {
    const char* file;
    DocumentFormat format;
    // What the expected message has before "failed to open": a named format reports the failure as
    // a parse error, format auto does not.
    const char* prefix;
  };
  const Case cases[] = {
      {"auto.nt", DocumentFormat::Auto, ""},
      {"auto.ttl", DocumentFormat::Auto, ""},
      {"named.ttl", DocumentFormat::Turtle, "parse error: "},
      {"named.nt", DocumentFormat::NTriples, "parse error: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = (dir / c.file).string();
    std::ofstream(path, std::ios::binary) << lines;
    GrowingTarget target(path, lines + lines + lines);
    base::Result<RdfHead> read = load_document(DocumentSource{path, c.format, limit}, std::nullopt, target);
    ASSERT_FALSE(read.ok()) << target.triples() << " triples read from " << fs::file_size(path) << " bytes";
    const std::string& message = read.error().message;
    const std::string head = std::string(c.prefix) + "failed to open " + path + ": file size ";
    const std::string tail = " bytes exceeds max_file_bytes = " + std::to_string(limit);
    // Both ends are checked first, because the cut below relies on their lengths to isolate the
    // number.
    ASSERT_TRUE(message.starts_with(head) && message.ends_with(tail)) << message;
    const std::string counted = message.substr(head.size(), message.size() - head.size() - tail.size());
    // The exact count depends on how far the file had grown when the loader noticed, so it is only
    // bounded: above the limit, and no more than the final size.
    EXPECT_GT(std::stoull(counted), limit) << message;
    EXPECT_LE(std::stoull(counted), fs::file_size(path)) << message;
  }
  fs::remove_all(dir);
}

// The labels a document wrote for its blank nodes go where its own source
// says, whichever document is read first, once each through the auto
// road's retries, on every road (bytes, a streamed file, a file read whole).
TEST(DocumentLoader, KeepsTheWrittenLabelsWhereTheSourceSays) {
  const fs::path dir = fs::temp_directory_path() / ("vezuzo-document-labels-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  struct Case {
    const char* name;
    const char* file;  // null: the bytes themselves
    DocumentFormat format;
    std::string_view text;
    std::vector<std::string> written;
  };
  const Case cases[] = {
      // Sniffed as N-Triples, refused at "a", read again as Turtle.
      {"bytes, auto", nullptr, DocumentFormat::Auto, "_:alice <http://p> _:bob .\n_:carol a <http://c> .\n",
       {"alice", "bob", "carol"}},
      {"bytes, turtle", nullptr, DocumentFormat::Turtle, "_:dan <http://p> [ <http://p> _:eve ] .", {"dan", "eve"}},
      {"streamed file", "data.nt", DocumentFormat::Auto, "_:fay <http://p> _:gus .\n", {"fay", "gus"}},
      {"file read whole", "data.n3", DocumentFormat::Auto, "_:hal <http://p> _:ida .\n", {"hal", "ida"}},
  };
  std::vector<std::string> paths;
  std::vector<DocumentSource> sources;
  for (const Case& c : cases) {
    DocumentSource source;
    if (c.file) {
      paths.push_back((dir / c.file).string());
      std::ofstream(paths.back(), std::ios::binary) << c.text;
      // A std::string is taken as a path and a string_view as the document itself; nothing else
      // set on the source tells the two apart.
      source.content = paths.back();
    } else {
      source.content = c.text;
    }
    source.format = c.format;
    sources.push_back(source);
  }
  // Last to first, each twice: once asked to keep, once not.
  std::vector<rdf::WrittenLabels> kept(std::size(cases));
  // Testing before the decrement lets the unsigned index reach 0 without wrapping.
  for (std::size_t i = std::size(cases); i-- > 0;) {
    SCOPED_TRACE(cases[i].name);
    // A copy, so that sources[i] stays without a place for labels.
    DocumentSource source = sources[i];
    // kept has its full size from the start, so this pointer stays valid while the loader fills
    // the map.
    source.kept_labels = &kept[i];
    base::Result<ParsedRdf> read = load_document(source, std::nullopt);
    ASSERT_TRUE(read.ok()) << read.error().message;
    // This read must leave kept[i] alone; labels it added would show up in the comparison below.
    ASSERT_TRUE(load_document(sources[i], std::nullopt).ok());
    std::vector<std::string> written;
    for (const auto& [node, label] : kept[i]) {
      written.push_back(label);
      bool found = false;
      // The key must be a node of the graph from this very read, not one left from a refused
      // attempt.
      for (const rdf::Triple& t : read->graph) found = found || t.subject == node || t.object == node;
      EXPECT_TRUE(found) << label;
    }
    // A label kept twice would fail here. The bracketed node in the second case has no written
    // label, so only dan and eve are expected.
    EXPECT_EQ(written, cases[i].written);
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace vezuzo::parse
