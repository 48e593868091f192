/*
 * Builds the text of validation summaries by appending piece after piece to a string, and hands
 * the report graph to the Turtle writer. The W3C path is rendered in one call that walks the parts
 * and their results. For the algebra path the caller adds a header and then its reasons, one call
 * for each. Both paths meet in the SPARQL block, which reads its texts by reference, so the owner
 * of those texts must stay alive until the block is written.
 */
#include "engine/report/summaries.h"

#include "engine/report/message_names.h"
#include "engine/report/shape_description.h"
#include "rdf/vocabulary.h"
#include "rdf/write/ntriples_writer.h"
#include "rdf/write/turtle_writer.h"

namespace vezuzo::report {
namespace {

constexpr rdf::LiteralEscapes kShown = rdf::LiteralEscapes::Full;

constexpr std::string_view kShacl = "http://www.w3.org/ns/shacl#";

void append_line(std::string& out, std::string_view indent, std::string_view text) {
  out += indent;
  out += text;
  out += '\n';
}

// Splits the IRI at its local name and shortens it when what stands before is exactly the SHACL
// namespace. That namespace followed by "Violation" is written as "sh:Violation", while an IRI
// with another namespace is written whole in angle brackets.
void append_severity(std::string& out, std::string_view severity_iri) {
  out += "  Severity: ";
  std::string_view local = local_name(severity_iri);
  if (severity_iri.substr(0, severity_iri.size() - local.size()) == kShacl) {
    out += "sh:";
    out += local;
  } else {
    out += '<';
    out += severity_iri;
    out += '>';
  }
  out += '\n';
}

// Keeps the order of the bindings. A blank node gets its label from the namer, not from its own
// N-Triples form, so it reads the same here as in the rest of the part.
TextPairs texts_of(const std::vector<shacl_sparql::VariableBinding>& bindings, const BlankNames& names) {
  TextPairs pairs;
  pairs.reserve(bindings.size());
  for (const auto& [name, term] : bindings) {
    std::string text;
    if (term.is_blank()) {
      text = "_:";
      names.append_label(text, term);
    } else {
      text = term.to_ntriples();
    }
    pairs.emplace_back(name, std::move(text));
  }
  return pairs;
}

}  // namespace

SparqlDiagnosticTexts sparql_diagnostic_texts(const shacl_sparql::SparqlDiagnostic& diagnostic,
                                             const BlankNames& names) {
  SparqlDiagnosticTexts texts;
  texts.query = diagnostic.query;
  texts.bindings = texts_of(diagnostic.bindings, names);
  texts.results.reserve(diagnostic.results.size());
  // A solution without bindings stays as an empty row, so the row numbers shown later still match
  // the solutions.
  for (const auto& row : diagnostic.results) texts.results.push_back(texts_of(row, names));
  texts.fallback_reason = diagnostic.fallback_reason;
  return texts;
}

// The result is a view into the argument and is valid no longer than the argument's characters.
// '#' is tried before '/', so "a/b#c/d" gives "c/d", and an IRI that ends in '#' gives an empty
// name.
std::string_view local_name(std::string_view iri) {
  if (auto hash = iri.rfind('#'); hash != std::string_view::npos) return iri.substr(hash + 1);
  if (auto slash = iri.rfind('/'); slash != std::string_view::npos) return iri.substr(slash + 1);
  return iri;
}

void render_sparql_diagnostic_text(std::string& out, std::string_view indent, const SparqlBlock& block) {
  append_line(out, indent, "SPARQL:");
  append_line(out, indent, "  Query:");
  std::string_view query = block.query;
  // Writes the query line by line so that the indent is repeated. "A\n\nB\n" gives three lines,
  // the middle one holding just the indent; the final newline adds no fourth line, because the
  // rest is empty by then.
  while (!query.empty()) {
    std::size_t end = query.find('\n');
    std::string_view line = query.substr(0, end);
    // A carriage return is dropped where it belongs to a line break; one at the very end of a
    // query without a final newline is kept.
    if (end != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    out += indent;
    out += "    ";
    out += line;
    out += '\n';
    // The last line has to leave the loop here: npos + 1 wraps to 0, so the step below would
    // remove nothing and the loop would not end.
    if (end == std::string_view::npos) break;
    query.remove_prefix(end + 1);
  }
  if (!block.bindings.empty()) {
    append_line(out, indent, "  Bound:");
    for (const auto& [name, value] : block.bindings) {
      out += indent;
      out += "    $" + name + " = " + value + "\n";
    }
  }
  if (!block.results.empty()) {
    append_line(out, indent, "  Results:");
    for (std::size_t row = 0; row < block.results.size(); ++row) {
      out += indent;
      // Rows are numbered from 1, so index 0 is shown as "[1]".
      out += "    [" + std::to_string(row + 1) + "] ";
      if (block.results[row].empty()) out += "(no projected variables)";
      bool first = true;
      for (const auto& [name, value] : block.results[row]) {
        if (!first) out += ", ";
        out += "?" + name + " = " + value;
        first = false;
      }
      out += '\n';
    }
  }
  if (block.fallback_reason) {
    out += indent;
    out += "  Did not use the native executor: " + *block.fallback_reason + "\n";
  }
}

// A blank node path is looked up among the texts the part carries. One without a text there falls
// through and is shown as a term, under its label.
void append_shown_path(std::string& out, const rdf::Term& path, const ReportPart& part) {
  if (path.is_blank()) {
    auto text = part.paths.find(path);
    if (text != part.paths.end()) {
      out += text->second;
      return;
    }
  }
  append_shown_term(out, path, part.names);
}

std::string render_w3c_results_text(bool conforms, std::span<const ReportPart> parts) {
  std::string out = "Validation Report\n";
  out += conforms ? "Conforms: True\n" : "Conforms: False\n";
  std::size_t count = 0;
  for (const ReportPart& part : parts) count += part.results.size();
  // Without results the text ends after the verdict line. The verdict is the caller's and is not
  // derived from this count.
  if (count == 0) return out;
  out += "Results (" + std::to_string(count) + "):\n";
  // The cache of descriptions begins empty for each part, because a description is built from that
  // part's graph and blank node names.
  for (const ReportPart& part : parts) {
    // A shape's description is shown with each of its results: made once.
    base::FlatHashMap<rdf::Term, std::string, rdf::TermHash> descriptions;
    for (const report::ReportResult& result : part.results) {
      out += "Constraint Violation in ";
      out += local_name(result.component);
      out += '\n';
      append_severity(out, result.severity);
      out += "  Source Shape: ";
      if (result.source_shape.is_blank()) {
        // The entry is inserted empty and filled in place when it is new; a later result of the
        // same shape finds the finished text.
        auto [description, fresh] = descriptions.try_emplace(result.source_shape);
        if (fresh) append_shape_description(description->second, part.graph, result.source_shape, part.names);
        out += description->second;
      } else {
        append_shown_term(out, result.source_shape, part.names);
      }
      out += "\n  Focus Node: ";
      append_shown_term(out, result.focus, part.names);
      out += '\n';
      if (result.result_path) {
        out += "  Result Path: ";
        append_shown_path(out, *result.result_path, part);
        out += '\n';
      }
      if (result.value) {
        out += "  Value: ";
        append_shown_term(out, *result.value, part.names);
        out += '\n';
      }
      for (std::size_t i = 0; i < result.messages.size(); ++i) {
        const rdf::Term& message = result.messages[i];
        out += "  Message: ";
        // A literal message is shown by its text, without quotes or language tag, with the terms
        // it mentions passed along for naming. Another kind of term is written as an escaped term.
        if (message.is_literal()) {
          append_named_message(out, message.value(), message_mentions(result, i), part.names);
        } else {
          out += rdf::term_text(message, kShown);
        }
        out += '\n';
      }
      if (result.sparql_diagnostic) {
        // The record owns the strings the block refers to, so it needs a name that lives past the
        // render call.
        SparqlDiagnosticTexts record = sparql_diagnostic_texts(*result.sparql_diagnostic, part.names);
        render_sparql_diagnostic_text(
            out, "  ", SparqlBlock{record.query, record.bindings, record.results, record.fallback_reason});
      }
      out += '\n';
    }
  }
  return out;
}

// Starts with a newline, which sets the violation apart from the text before it. Severity
// "Violation", no shape name and focus "x" give "Violation result in <anonymous> (x):".
void append_algebra_violation_header(std::string& out, const std::string& severity,
                                     const std::optional<std::string>& shape_name, const std::string& focus) {
  out += "\n" + severity + " result in " + (shape_name ? *shape_name : std::string("<anonymous>")) + " (" +
         focus + "):\n";
}

// The path line is left out when the reason has no path; the other three lines are written even
// when their text is empty.
void append_algebra_reason(std::string& out, const AlgebraReasonLines& reason) {
  if (reason.path) out += "  Path: " + *reason.path + "\n";
  out += "  Severity: " + reason.severity + "\n";
  out += "  Value: " + reason.value + "\n";
  out += "  Message: " + reason.message + "\n";
  if (reason.sparql) render_sparql_diagnostic_text(out, "  ", *reason.sparql);
}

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

}  // namespace vezuzo::report
