/*
 * Writes a graph as Turtle text. write_turtle makes a TurtleWriter for one call: the constructor
 * filters the prefixes, write() prints them and walks the subjects, and the private appenders add
 * each term to the shared out_ buffer. The is_plain_ tests decide where a short spelling is
 * possible; otherwise an IRI is written in full and a blank label in hex. has_bare_form stands
 * apart and tells a caller whether a literal could go without quotes.
 */
#include "rdf/write/turtle_writer.h"
#include "base/text.h"
#include "rdf/vocabulary.h"

#include <string_view>
#include <unordered_map>

namespace vezuzo::rdf {
namespace {

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_name_char(char c) { return is_alpha(c) || is_digit(c) || c == '_' || c == '-'; }

bool digits(std::string_view s, std::size_t& i) {
  std::size_t start = i;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
  return i > start;
}

bool bare_form(std::string_view lex, std::string_view local) {
  std::size_t i = 0;
  if (i < lex.size() && (lex[i] == '+' || lex[i] == '-')) ++i;
  if (local == "integer") return digits(lex, i) && i == lex.size();
  if (local == "decimal") {
    // The result is ignored since digits before the point are optional: ".5" passes, but "5."
    // fails on the digits required after it.
    digits(lex, i);
    if (i >= lex.size() || lex[i] != '.') return false;
    ++i;
    return digits(lex, i) && i == lex.size();
  }
  if (local == "double") {
    bool whole = digits(lex, i), frac = false;
    if (i < lex.size() && lex[i] == '.') {
      ++i;
      frac = digits(lex, i);
    }
    // Digits on one side of the point are enough: "1.e3" and ".5e3" pass, ".e3" does not. The
    // exponent is required next, because "1.5" without one would read as a decimal.
    if (!whole && !frac) return false;
    if (i >= lex.size() || (lex[i] != 'e' && lex[i] != 'E')) return false;
    ++i;
    if (i < lex.size() && (lex[i] == '+' || lex[i] == '-')) ++i;
    return digits(lex, i) && i == lex.size();
  }
  // "1" and "0" are xsd:boolean forms too, but written bare they would read as integers.
  if (local == "boolean") return lex == "true" || lex == "false";
  return false;
}

bool is_plain_label(std::string_view label) {
  return !label.empty() && is_plain_local(label) && label[0] != '-';
}

class TurtleWriter {
 public:
  explicit TurtleWriter(const std::vector<std::pair<std::string, std::string>>& prefixes) {
    for (const auto& [prefix, ns] : prefixes) {
      // An empty namespace would match the start of every IRI. IRIs under a dropped prefix are
      // written through another prefix or in full.
      if (is_plain_prefix(prefix) && !ns.empty()) prefixes_.emplace_back(prefix, ns);
    }
  }

  std::string write(const Graph& graph) {
    for (const auto& [prefix, ns] : prefixes_) {
      out_ += "@prefix ";
      out_ += prefix;
      out_ += ": <";
      append_escaped_iri(out_, ns);
      out_ += "> .\n";
    }
    if (!prefixes_.empty()) out_ += '\n';
    // Subjects in order of first appearance; each subject's triples in order.
    std::vector<Term> subjects;
    std::unordered_map<Term, std::size_t> seen;
    for (const Triple& t : graph) {
      if (seen.try_emplace(t.subject, subjects.size()).second) subjects.push_back(t.subject);
    }
    for (const Term& s : subjects) {
      append_term(s);
      Term last_predicate;
      bool first = true;
      for (const Triple& t : graph.with_subject(s)) {
        // Only neighbouring triples are joined: p a, p b, q c gives "p a, b ;" and then "q c",
        // while a predicate that comes back later is written again.
        if (first) {
          out_ += ' ';
          append_term(t.predicate);
          out_ += ' ';
        } else if (t.predicate == last_predicate) {
          out_ += ", ";
        } else {
          out_ += " ;\n    ";
          append_term(t.predicate);
          out_ += ' ';
        }
        append_term(t.object);
        last_predicate = t.predicate;
        first = false;
      }
      out_ += " .\n";
    }
    return std::move(out_);
  }

 private:
  void append_iri(std::string_view iri) {
    // The longest namespace wins, so nested namespaces give short names.
    const std::pair<std::string, std::string>* best = nullptr;
    for (const auto& entry : prefixes_) {
      // With namespaces u: and u:a, the IRI u:ab gets the local part b from the longer one, but
      // u:a-b gets a-b from the shorter, as -b is not plain. Between equal lengths the first given
      // stays.
      if (iri.starts_with(entry.second) && is_plain_local(iri.substr(entry.second.size())) &&
          (!best || entry.second.size() > best->second.size())) {
        best = &entry;
      }
    }
    if (best) {
      out_ += best->first;
      out_ += ':';
      out_ += iri.substr(best->second.size());
      return;
    }
    out_ += '<';
    append_escaped_iri(out_, iri);
    out_ += '>';
  }

  void append_term(const Term& t) {
    switch (t.kind()) {
      case TermKind::Iri:
        append_iri(t.value());
        break;
      case TermKind::Blank:
        out_ += "_:";
        if (is_plain_label(t.value())) {
          out_ += t.value();
        } else {
          // Labels Turtle cannot spell are written as hex under a prefix of
          // their own.
          out_ += "zzx";
          // Two digits per byte, so the label "a." becomes zzx612e.
          for (unsigned char c : t.value()) base::append_hex(out_, c, 2, base::HexCase::Lower);
        }
        break;
      case TermKind::Literal:
        // Numbers and booleans are quoted as well: with xsd declared for kXsdNs, the integer 5
        // comes out as "5"^^xsd:integer.
        out_ += '"';
        append_escaped_literal(out_, t.value());
        out_ += '"';
        if (t.has_language()) {
          out_ += '@';
          out_ += t.language();
        } else if (t.datatype_iri() != kXsdString) {
          out_ += "^^";
          append_iri(t.datatype_iri());
        }
        break;
    }
  }

  std::vector<std::pair<std::string, std::string>> prefixes_;
  std::string out_;
};

}  // namespace

std::string write_turtle(const Graph& graph,
                         const std::vector<std::pair<std::string, std::string>>& prefixes) {
  return TurtleWriter(prefixes).write(graph);
}

bool is_plain_prefix(std::string_view p) {
  if (p.empty()) return true;
  if (!is_alpha(p[0]) || p.back() == '.') return false;
  for (char c : p) {
    if (!is_name_char(c) && c != '.') return false;
  }
  return true;
}

bool is_plain_local(std::string_view local) {
  if (local.empty()) return true;
  if (!(is_alpha(local[0]) || is_digit(local[0]) || local[0] == '_')) return false;
  // A final '.' would be read as the end of the statement, not as part of the name.
  if (local.back() == '.') return false;
  for (char c : local) {
    if (!is_name_char(c) && c != '.') return false;
  }
  return true;
}

bool has_bare_form(const Term& literal) {
  if (!literal.is_literal()) return false;
  std::string_view datatype = literal.datatype_iri();
  // The namespace test comes first, so the substr stays in range and an rdf:langString literal is
  // turned away.
  return datatype.starts_with(kXsdNs) && bare_form(literal.value(), datatype.substr(kXsdNs.size()));
}

}  // namespace vezuzo::rdf
