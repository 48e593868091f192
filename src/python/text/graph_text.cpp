/*
 * Writes terms, triples and whole graphs as N-Triples, and passes the report graph to the Turtle
 * writer. The N-Triples functions all build on append_term_text, which chooses the form by term
 * kind and leaves escaping to the literal and IRI helpers. They append to one growing string, so a
 * document needs no temporary text per term.
 */
#include "python/text/graph_text.h"

#include <utility>

#include "rdf/write/turtle_writer.h"
#include "base/utf8.h"
#include "rdf/vocabulary.h"

namespace vezuzo::python::text {
namespace {

constexpr std::string_view kXsdString = "http://www.w3.org/2001/XMLSchema#string";

void append_u_escape(std::string& out, std::uint32_t code) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(code >> shift) & 0xF];
}

// Handles ASCII byte by byte and anything from 0x80 up as a whole decoded character, since the two
// noncharacters to escape take several bytes in UTF-8.
void append_literal_body(std::string& out, std::string_view lexical) {
  std::size_t at = 0;
  while (at < lexical.size()) {
    auto byte = static_cast<unsigned char>(lexical[at]);
    if (byte >= 0x80) {
      base::DecodedChar decoded = base::decode_utf8(lexical.substr(at));
      // A decoded length of 0 is taken as one byte, which is then copied unchanged. Without this
      // the position would not advance and the loop would not end.
      std::size_t length = decoded.length == 0 ? 1 : decoded.length;
      if (decoded.length != 0 && (decoded.code_point == 0xFFFE || decoded.code_point == 0xFFFF)) {
        append_u_escape(out, decoded.code_point);
      } else {
        out.append(lexical.substr(at, length));
      }
      at += length;
      continue;
    }
    switch (byte) {
      case 0x08: out += "\\b"; break;
      case 0x09: out += "\\t"; break;
      case 0x0A: out += "\\n"; break;
      case 0x0C: out += "\\f"; break;
      case 0x0D: out += "\\r"; break;
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      default:
        if (byte < 0x20 || byte == 0x7F) {
          append_u_escape(out, byte);
        } else {
          out += static_cast<char>(byte);
        }
    }
    ++at;
  }
}

void append_iri(std::string& out, std::string_view iri) {
  out += '<';
  rdf::append_escaped_iri(out, iri);
  out += '>';
}

}  // namespace

void append_term_text(std::string& out, const rdf::Term& term) {
  switch (term.kind()) {
    case rdf::TermKind::Iri:
      append_iri(out, term.value());
      return;
    case rdf::TermKind::Blank:
      out += "_:";
      out += term.value();
      return;
    case rdf::TermKind::Literal:
      out += '"';
      append_literal_body(out, term.value());
      out += '"';
      // The language is tested first because N-Triples allows a tag or a datatype after a literal,
      // not both. xsd:string is left out, being what a plain quoted literal already means.
      if (term.has_language()) {
        out += '@';
        out += term.language();
      } else if (term.datatype_iri() != kXsdString) {
        out += "^^";
        append_iri(out, term.datatype_iri());
      }
      return;
  }
}

std::string term_to_ntriples_text(const rdf::Term& term) {
  std::string out;
  append_term_text(out, term);
  return out;
}

// Loses information for literals: two that differ only in language or datatype give the same text.
std::string term_to_text(const rdf::Term& term) {
  if (term.is_literal()) return std::string(term.value());
  return term_to_ntriples_text(term);
}

std::string triple_text(const rdf::Triple& triple) {
  std::string out;
  append_term_text(out, triple.subject);
  out += ' ';
  append_term_text(out, triple.predicate);
  out += ' ';
  append_term_text(out, triple.object);
  return out;
}

void write_ntriples_line(std::string& out, const rdf::Triple& triple) {
  append_term_text(out, triple.subject);
  out += ' ';
  append_term_text(out, triple.predicate);
  out += ' ';
  append_term_text(out, triple.object);
  out += " .\n";
}

// Lines follow the graph's iteration order without sorting, and an empty graph gives an empty
// string.
std::string graph_to_ntriples(const rdf::Graph& graph) {
  std::string out;
  for (const rdf::Triple& triple : graph) write_ntriples_line(out, triple);
  return out;
}

std::string triples_to_ntriples(const std::vector<rdf::Triple>& triples) {
  std::string out;
  for (const rdf::Triple& triple : triples) write_ntriples_line(out, triple);
  return out;
}

// The prefix list is static, so it is built on the first call and reused by later ones.
std::string report_to_turtle(const rdf::Graph& report) {
  // Declared in prefix-name order, the order the document shows them.
  static const std::vector<std::pair<std::string, std::string>> prefixes = {
      {"rdf", std::string(rdf::kRdfNs)},
      {"rdfs", "http://www.w3.org/2000/01/rdf-schema#"},
      {"sh", "http://www.w3.org/ns/shacl#"},
      {"xsd", std::string(rdf::kXsdNs)},
  };
  return rdf::write_turtle(report, prefixes);
}

}  // namespace vezuzo::python::text
