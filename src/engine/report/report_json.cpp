/*
 * Writes the results of several parts as one JSON text, laid out by hand with fixed indents.
 * write_report_json() opens the document and, for each result, calls start_result(), then
 * write_result() for the fields, then end_result(). The writer appends straight to the caller's
 * string and remembers just whether the next field is the first of its object, which decides the
 * comma, so start_result() has to come before a result's fields.
 */
#include "engine/report/report_json.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "algebra/json/write/emitters.h"
#include "engine/report/message_names.h"
#include "engine/report/shape_description.h"

namespace vezuzo::report {
namespace {

using algebra::json::append_json_string;

constexpr std::string_view kShacl = "http://www.w3.org/ns/shacl#";

class JsonWriter {
 public:
  explicit JsonWriter(std::string& out) : out_(out) {}

  void field(std::string_view name, const std::optional<rdf::Term>& term, const ReportPart& part) {
    key(name);
    if (term) {
      std::string text;
      append_term_text(text, *term, part);
      append_json_string(out_, text);
    } else {
      out_ += "null";
    }
  }

  // An absent text gives null, while a present but empty one gives an empty JSON string.
  void field(std::string_view name, const std::optional<std::string_view>& text) {
    key(name);
    if (text) {
      append_json_string(out_, *text);
    } else {
      out_ += "null";
    }
  }

  void list(std::string_view name, const std::vector<std::string_view>& texts) {
    key(name);
    if (texts.empty()) {
      out_ += "[]";
      return;
    }
    out_ += '[';
    for (std::size_t i = 0; i < texts.size(); ++i) {
      out_ += i == 0 ? "\n        " : ",\n        ";
      append_json_string(out_, texts[i]);
    }
    out_ += "\n      ]";
  }

  void start_result(bool first) {
    out_ += first ? "\n    {" : ",\n    {";
    first_field_ = true;
  }

  void end_result() { out_ += "\n    }"; }

  // IRIs bare, blank nodes and literals in their N-Triples form.
  static void append_term_text(std::string& out, const rdf::Term& term, const ReportPart& part) {
    if (term.is_iri()) {
      out += term.value();
    } else {
      append_shown_term(out, term, part.names);
    }
  }

 private:
  // The name goes in unescaped, so it must hold no quote, backslash or control character.
  void key(std::string_view name) {
    out_ += first_field_ ? "\n      \"" : ",\n      \"";
    out_ += name;
    out_ += "\": ";
    first_field_ = false;
  }

  std::string& out_;
  bool first_field_ = true;
};

void write_result(JsonWriter& json, std::string& scratch, std::vector<std::string>& named,
                  const ReportResult& result, const ReportPart& part) {
  json.field("focus_node", result.focus, part);
  // An IRI path, or none at all, takes the plain term form below, which gives the bare IRI or
  // null.
  if (result.result_path && !result.result_path->is_iri()) {
    scratch.clear();
    append_shown_path(scratch, *result.result_path, part);
    json.field("path", std::optional<std::string_view>(scratch));
  } else {
    json.field("path", result.result_path, part);
  }
  json.field("value", result.value, part);
  std::string_view severity = result.severity;
  json.field("severity", std::optional<std::string_view>(
                             severity.starts_with(kShacl) ? severity.substr(kShacl.size()) : severity));
  std::vector<std::string_view> messages;
  messages.reserve(result.messages.size());
  if (result.mentions.empty()) {
    for (const rdf::Term& message : result.messages) messages.push_back(message.value());
  } else {
    // Sorted as the reader sees them, under the part's names.
    named.resize(result.messages.size());
    // The vector has its full size before views of its strings are taken, since growing it later
    // could move them. The views last until the next result reuses `named`, by which time this one
    // is written.
    for (std::size_t i = 0; i < result.messages.size(); ++i) {
      named[i].clear();
      append_named_message(named[i], result.messages[i].value(), message_mentions(result, i), part.names);
      messages.push_back(named[i]);
    }
  }
  std::sort(messages.begin(), messages.end());
  // Read after the sort, so it is the smallest text in byte order and equals the first entry of
  // the list.
  json.field("message", messages.empty() ? std::nullopt : std::optional<std::string_view>(messages.front()));
  json.list("messages", messages);
  json.field("source_shape", result.source_shape, part);
  json.field("constraint_component", std::optional<std::string_view>(result.component));
  if (result.source_constraint) json.field("source_constraint", result.source_constraint, part);
}

}  // namespace

std::string write_report_json(bool conforms, std::span<const ReportPart> parts) {
  std::string out = conforms ? "{\n  \"conforms\": true,\n  \"results\": [" : "{\n  \"conforms\": false,\n  \"results\": [";
  JsonWriter json(out);
  std::string scratch;
  std::vector<std::string> named;
  bool first = true;
  for (const ReportPart& part : parts) {
    for (const ReportResult& result : part.results) {
      json.start_result(first);
      write_result(json, scratch, named, result, part);
      json.end_result();
      first = false;
    }
  }
  // Without results the bracket closes on the line that opened it, giving "results": []; otherwise
  // it gets a line of its own.
  out += first ? "]\n}\n" : "\n  ]\n}\n";
  return out;
}

}  // namespace vezuzo::report
