/*
 * Reads a document of a known syntax into a target and returns its prefixes and base as an
 * RdfHead. The ParsedRdf loaders wrap the target versions through read_into_graph. Turtle and
 * N-Triples go through read_dedicated, which puts a HeadSink between reader and target to collect
 * prefix and base declarations; the other four syntaxes write straight to the target. Input from a
 * file or another byte source is streamed for those two and gathered into one string for the rest,
 * which then take the same path as bytes in memory.
 */
#include "parse/rdf_loader.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/flat_hash_table.h"
#include "parse/bounded_file.h"
#include "rdf/iri.h"
#include "rdf/read/n3_reader.h"
#include "rdf/read/rdfxml_reader.h"
#include "rdf/read/reader.h"
#include "base/utf8.h"

namespace vezuzo::parse {
namespace {

// An absent base passes; a given one is checked before any reading, so a bad base fails with
// nothing sent to the target.
base::Status check_base(std::optional<std::string_view> base) {
  if (!base) return {};
  base::Status valid = rdf::validate_absolute_iri(*base);
  if (!valid.ok()) return base::fail("invalid base IRI: " + valid.error().message);
  return {};
}

rdf::ReadOptions read_options(std::optional<std::string_view> base, rdf::WrittenLabels* kept_labels) {
  rdf::ReadOptions options;
  if (base) options.base = std::string(*base);
  options.allow_named_graphs = false;
  options.kept_labels = kept_labels;
  return options;
}

// Passes the triples on to the target and keeps the prefixes (each once,
// with its last namespace, in order of first declaration) and the last base
// the document declared.
class HeadSink final : public rdf::QuadSink {
 public:
  explicit HeadSink(RdfTarget& target) : target_(target) {}
  base::Status on_quad(rdf::Quad&& quad) override { return target_.on_quad(std::move(quad)); }
  // Handed on in the same form, so a target that overrides this call gets the literal as a view
  // instead of a whole quad.
  base::Status on_literal_triple(const rdf::Term& subject, const rdf::Term& predicate,
                                 const rdf::LiteralView& object) override {
    return target_.on_literal_triple(subject, predicate, object);
  }
  base::Status on_triple(const rdf::Term& subject, const rdf::Term& predicate,
                         const rdf::Term& object) override {
    return target_.on_triple(subject, predicate, object);
  }
  void on_document_start() override { target_.on_document_start(); }
  void on_document_end() override { target_.on_document_end(); }
  void on_base(std::string_view base_iri) override { base_ = std::string(base_iri); }
  void on_prefix(std::string_view prefix, std::string_view namespace_iri) override {
    // The size before the append is the index the new entry will get. For declarations a, b, a the
    // index holds a at 0 and b at 1; the third finds slot 0 and only replaces its namespace, so a
    // stays first.
    auto [slot, added] = index_.try_emplace(std::string(prefix), prefixes_.size());
    if (added) {
      prefixes_.emplace_back(std::string(prefix), std::string(namespace_iri));
    } else {
      prefixes_[slot->second].second = std::string(namespace_iri);
    }
  }

  // Call this once, after the read: it empties the list while index_ still holds positions into
  // it, so a later repeat of a prefix would index past the end.
  std::vector<std::pair<std::string, std::string>> take_prefixes() { return std::move(prefixes_); }
  const std::optional<std::string>& base() const { return base_; }

 private:
  RdfTarget& target_;
  std::vector<std::pair<std::string, std::string>> prefixes_;
  // Documents may declare very many prefixes.
  base::FlatHashMap<std::string, std::size_t> index_;
  std::optional<std::string> base_;
};

// Turtle and N-Triples from bytes or from a stream: one body, only the
// reader call differs. N-Triples takes no base.
template <typename Read>
base::Result<RdfHead> read_dedicated(RdfSyntax syntax, std::optional<std::string_view> base, RdfTarget& target,
                                     rdf::WrittenLabels* kept_labels, Read read) {
  const bool turtle = syntax == RdfSyntax::Turtle;
  if (turtle) {
    VZ_TRY(check_base(base));
  } else {
    // Clearing the base here keeps it out of the read options, so one passed with N-Triples is
    // neither checked nor used.
    base = std::nullopt;
  }
  RdfHead head;
  HeadSink sink(target);
  base::Status status =
      read(turtle ? rdf::ReadSyntax::Turtle : rdf::ReadSyntax::NTriples, read_options(base, kept_labels), sink);
  if (!status.ok()) {
    return base::fail(std::string(turtle ? "turtle" : "N-Triples") + " syntax error: " + status.error().message);
  }
  // For N-Triples the head stays empty.
  if (turtle) {
    head.prefixes = sink.take_prefixes();
    // A base declared in the document wins over the caller's, which is reported only when the
    // document declares none.
    if (sink.base()) {
      head.base = sink.base();
    } else if (base) {
      head.base = std::string(*base);
    }
  }
  return head;
}

// The path as text for messages; bytes that are not UTF-8 become U+FFFD, one
// per maximal ill-formed run.
std::string display_path(const std::filesystem::path& path) {
  std::string raw = path.string();
  std::string shown;
  std::size_t i = 0;
  while (i < raw.size()) {
    // A length of 0 means no well-formed sequence starts at i; otherwise the whole character is
    // copied unchanged.
    std::size_t length = base::decode_utf8(std::string_view(raw).substr(i)).length;
    if (length > 0) {
      shown.append(raw, i, length);
      i += length;
      continue;
    }
    auto lead = static_cast<unsigned char>(raw[i]);
    // The length the lead byte promises. Bytes that cannot start a sequence (0x80 to 0xC1 and 0xF5
    // to 0xFF) count as 1 and are replaced alone.
    std::size_t expected = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 && lead <= 0xEF ? 3 : lead >= 0xC2 && lead <= 0xDF ? 2 : 1;
    // After some leads the second byte has a narrower range: E0 and F0 would otherwise allow
    // overlong forms, ED surrogates, and F4 code points above U+10FFFF.
    unsigned char low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
    unsigned char high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
    std::size_t taken = 1;
    // Takes continuation bytes while they could still belong to the sequence. E2 82 41 stops at 41
    // with two bytes taken, giving one U+FFFD and then "A". ED A0 80 stops at once, since A0 is
    // above 9F, and each of its three bytes gets its own U+FFFD.
    while (taken < expected && i + taken < raw.size()) {
      auto next = static_cast<unsigned char>(raw[i + taken]);
      if (taken == 1 ? (next < low || next > high) : (next < 0x80 || next > 0xBF)) break;
      ++taken;
    }
    shown += "\xEF\xBF\xBD";
    // `taken` is at least 1, so the outer loop moves forward on every pass.
    i += taken;
  }
  return shown;
}

}  // namespace

base::Result<ParsedRdf> parse_turtle(std::string_view bytes, std::optional<std::string_view> base) {
  return read_into_graph([&](RdfTarget& target) { return read_rdf_into(bytes, RdfSyntax::Turtle, base, target); });
}

base::Result<ParsedRdf> parse_ntriples(std::string_view bytes) {
  // Passes no base, as the N-Triples path would clear it anyway.
  return read_into_graph(
      [&](RdfTarget& target) { return read_rdf_into(bytes, RdfSyntax::NTriples, std::nullopt, target); });
}

base::Result<ParsedRdf> parse_rdf_with_format(std::string_view bytes, RdfSyntax syntax,
                                              std::optional<std::string_view> base) {
  return read_into_graph([&](RdfTarget& target) { return read_rdf_into(bytes, syntax, base, target); });
}

base::Result<RdfHead> read_rdf_into(std::string_view bytes, RdfSyntax syntax, std::optional<std::string_view> base,
                                    RdfTarget& target, rdf::WrittenLabels* kept_labels) {
  // These two return here, so the code below handles only the other four syntaxes.
  if (syntax == RdfSyntax::Turtle || syntax == RdfSyntax::NTriples) {
    return read_dedicated(syntax, base, target, kept_labels,
                          [&](rdf::ReadSyntax read_syntax, const rdf::ReadOptions& options, rdf::QuadSink& sink) {
                            return rdf::read_document(read_syntax, bytes, options, sink);
                          });
  }
  // N-Quads has no relative IRIs, so its reader is never given the base.
  if (syntax != RdfSyntax::NQuads) VZ_TRY(check_base(base));
  rdf::ReadOptions options = read_options(syntax == RdfSyntax::NQuads ? std::nullopt : base, kept_labels);

  base::Status read;
  switch (syntax) {
    case RdfSyntax::RdfXml:
      read = rdf::read_rdfxml(bytes, options, target);
      break;
    case RdfSyntax::NQuads:
      read = rdf::read_document(rdf::ReadSyntax::NQuads, bytes, options, target);
      break;
    case RdfSyntax::TriG:
      read = rdf::read_document(rdf::ReadSyntax::TriG, bytes, options, target);
      break;
    case RdfSyntax::N3:
      read = rdf::read_n3(bytes, options, target);
      break;
    // Both were handled above; they are listed so that the switch names every syntax.
    case RdfSyntax::Turtle:
    case RdfSyntax::NTriples:
      break;
  }
  if (!read.ok()) {
    return base::fail(std::string(display_name(syntax)) + " syntax error: " + read.error().message);
  }
  // These readers had no HeadSink in front of the target, so the head carries no prefixes, and its
  // base is the caller's, not one the document declared.
  RdfHead head;
  if (base) head.base = std::string(*base);
  return head;
}

base::Result<ParsedRdf> read_rdf_file(const std::filesystem::path& path, RdfSyntax syntax,
                                      std::optional<std::string_view> base) {
  FileHandle file(std::fopen(path.c_str(), "rb"));
  if (!file) return base::fail("failed to open " + display_path(path) + ": " + std::strerror(errno));
  return read_rdf_stream(file.get(), syntax, base);
}

base::Result<ParsedRdf> read_rdf_stream(std::FILE* file, RdfSyntax syntax, std::optional<std::string_view> base) {
  return read_into_graph([&](RdfTarget& target) { return read_rdf_stream_into(file, syntax, base, target); });
}

base::Result<RdfHead> read_rdf_stream_into(std::FILE* file, RdfSyntax syntax, std::optional<std::string_view> base,
                                           RdfTarget& target) {
  // Wraps the file as a ReadBytes source, which selects the overload below. No labels are kept on
  // this route.
  return read_rdf_stream_into(rdf::file_bytes(file), syntax, base, target);
}

base::Result<RdfHead> read_rdf_stream_into(const rdf::ReadBytes& read, RdfSyntax syntax,
                                           std::optional<std::string_view> base, RdfTarget& target,
                                           rdf::WrittenLabels* kept_labels) {
  if (syntax == RdfSyntax::Turtle || syntax == RdfSyntax::NTriples) {
    return read_dedicated(syntax, base, target, kept_labels,
                          [&](rdf::ReadSyntax read_syntax, const rdf::ReadOptions& options, rdf::QuadSink& sink) {
                            return rdf::read_stream(read_syntax, read, options, sink);
                          });
  }

  // The readers for the other syntaxes need the whole document as one view. Nothing reaches the
  // target until the input has been read to its end, so a failed read leaves the target untouched.
  std::string bytes;
  char buffer[rdf::kReadBufferSize];
  while (true) {
    base::Result<std::size_t> got = read(buffer, sizeof buffer);
    if (!got.ok()) return base::fail("failed to read RDF input: " + got.error().message);
    // Zero bytes mark the end of input. A short read does not: only the count actually read is
    // appended and the loop goes on.
    if (*got == 0) break;
    bytes.append(buffer, *got);
  }
  return read_rdf_into(bytes, syntax, base, target, kept_labels);
}

}  // namespace vezuzo::parse
