/*
 * Builds N-Triples text by appending to a string. append_term does the work for one term, choosing
 * the form by kind and the literal escaper by the LiteralEscapes value; the triple and graph
 * functions call it for each position and add the separators. The functions that return a string
 * start from an empty one and keep no state between calls.
 */
#include "rdf/write/ntriples_writer.h"

#include "base/utf8.h"

namespace vezuzo::rdf {
namespace {

void append_u_escape(std::string& out, std::uint32_t code) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(code >> shift) & 0xF];
}

void append_fully_escaped_literal(std::string& out, std::string_view lexical) {
  std::size_t at = 0;
  while (at < lexical.size()) {
    auto byte = static_cast<unsigned char>(lexical[at]);
    if (byte >= 0x80) {
      base::DecodedChar decoded = base::decode_utf8(lexical.substr(at));
      // Where nothing decodes, one byte is copied as it stands, so the loop still moves on and the
      // text after it is decoded afresh.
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
  append_escaped_iri(out, iri);
  out += '>';
}

}  // namespace

void append_term(std::string& out, const Term& term, LiteralEscapes escapes) {
  if (term.is_null()) return;
  switch (term.kind()) {
    case TermKind::Iri:
      append_iri(out, term.value());
      return;
    case TermKind::Blank:
      out += "_:";
      out += term.value();
      return;
    case TermKind::Literal:
      out += '"';
      if (escapes == LiteralEscapes::Full) {
        append_fully_escaped_literal(out, term.value());
      } else {
        append_escaped_literal(out, term.value());
      }
      out += '"';
      // The tag is tested first because a tagged literal has the datatype rdf:langString, which
      // the next branch would write after ^^; N-Triples takes a tag or a datatype, not both.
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

std::string term_ntriples(const Term& term, LiteralEscapes escapes) {
  std::string out;
  append_term(out, term, escapes);
  return out;
}

void append_ntriples_triple(std::string& out, const Triple& triple, LiteralEscapes escapes) {
  append_term(out, triple.subject, escapes);
  out += ' ';
  append_term(out, triple.predicate, escapes);
  out += ' ';
  append_term(out, triple.object, escapes);
  out += " .\n";
}

std::string write_ntriples(const Graph& graph, LiteralEscapes escapes) {
  std::string out;
  for (const Triple& t : graph) append_ntriples_triple(out, t, escapes);
  return out;
}

std::string write_ntriples(const std::vector<Triple>& triples, LiteralEscapes escapes) {
  std::string out;
  for (const Triple& t : triples) append_ntriples_triple(out, t, escapes);
  return out;
}

std::string triple_text(const Triple& triple, LiteralEscapes escapes) {
  std::string out;
  append_term(out, triple.subject, escapes);
  out += ' ';
  append_term(out, triple.predicate, escapes);
  out += ' ';
  append_term(out, triple.object, escapes);
  return out;
}

std::string term_text(const Term& term, LiteralEscapes escapes) {
  // Quotes, escapes, tag and datatype are all left out for a literal, so the string "5" and the
  // integer 5 give the same text.
  if (term.is_literal()) return std::string(term.value());
  return term_ntriples(term, escapes);
}

}  // namespace vezuzo::rdf
