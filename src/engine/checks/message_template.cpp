/*
 * Fills message templates by scanning the text for placeholders and copying the stretches between
 * them, with rendered terms put in their place. The overloads all end in the one that takes a
 * lookup function; the annotation and row fillers first render each message term to text and then
 * fill that. A failing solution's message comes from its own text, the constraint's templates or a
 * built-in sentence, in that order.
 */
#include "engine/checks/message_template.h"

#include <re2/re2.h>

namespace vezuzo::checks {
namespace {

// A sigil, a letter or underscore, then word characters (Unicode letters,
// marks, digits and connectors, as \w reads them), inside braces.
const RE2& placeholder_pattern() {
  // Built on first use and kept, so the pattern is compiled once; C++ runs this initialisation a
  // single time even when threads race to it.
  static const RE2 pattern(
      "\\{([$?][A-Za-z_][\\p{L}\\p{M}\\p{Nd}\\p{Nl}\\p{Pc}\\x{200C}\\x{200D}]*)\\}");
  return pattern;
}

void append_rendered(std::string& out, const rdf::Term& term, BlankMentions* mentions = nullptr) {
  if (term.is_literal()) {
    out.append(term.value());
    return;
  }
  // The rendered length is not known beforehand, so it is taken as the growth of out; offsets
  // count from the start of out.
  const std::size_t start = out.size();
  term.append_ntriples(out);
  if (mentions != nullptr && term.is_blank()) mentions->push_back({start, out.size() - start, term});
}

const rdf::Term* no_binding(std::string_view) { return nullptr; }

}  // namespace

std::string fill_message_template(std::string_view text, const rdf::Term& focus, BindingLookup bindings,
                                  BlankMentions* mentions) {
  const RE2& pattern = placeholder_pattern();
  re2::StringPiece input(text.data(), text.size());
  re2::StringPiece groups[2];
  std::string out;
  std::size_t copied = 0;
  std::size_t position = 0;
  while (position < text.size() &&
         pattern.Match(input, position, text.size(), RE2::UNANCHORED, groups, 2)) {
    // The groups point into text, so pointer differences give offsets. For "at {$this}!" start is
    // 3 and end is 10: "at " is copied, the focus is put in, and "!" is left for the tail.
    std::size_t start = static_cast<std::size_t>(groups[0].data() - text.data());
    std::size_t end = start + groups[0].size();
    out.append(text.substr(copied, start - copied));
    std::string_view placeholder(groups[1].data(), groups[1].size());
    std::string_view name = placeholder.substr(1);
    // Tested before the bindings, so the focus wins over a row that binds a variable of the same
    // name.
    if (name == "this") {
      append_rendered(out, focus, mentions);
    } else if (const rdf::Term* bound = bindings(name)) {
      append_rendered(out, *bound, mentions);
    } else {
      out.append(placeholder);
    }
    // Matching resumes in the template after the placeholder, so braces inside an inserted term
    // are not filled again.
    copied = position = end;
  }
  // A match ends at offset four or later, so zero means none was found.
  if (copied == 0) return std::string(text);
  out.append(text.substr(copied));
  return out;
}

std::string fill_message_template(std::string_view text, const rdf::Term& focus) {
  return fill_message_template(text, focus, no_binding);
}

std::string fill_message_template(std::string_view text, const rdf::Term& focus, const BindingList& bindings,
                                  BlankMentions* mentions) {
  return fill_message_template(
      text, focus,
      [&](std::string_view name) -> const rdf::Term* {
        // With a repeated name, the first pair wins.
        for (const auto& [variable, term] : bindings)
          if (variable == name) return &term;
        return nullptr;
      },
      mentions);
}

std::string message_text_of_term(const rdf::Term& term) {
  std::string out;
  append_rendered(out, term);
  return out;
}

std::vector<std::string> fill_annotation_messages(const std::vector<rdf::Term>& messages,
                                                  const rdf::Term& focus) {
  std::vector<std::string> out;
  out.reserve(messages.size());
  for (const rdf::Term& message : messages)
    out.push_back(fill_message_template(message_text_of_term(message), focus));
  return out;
}

std::vector<std::string> fill_row_messages(const algebra::SparqlConstraint& constraint,
                                           const rdf::Term& focus, BindingLookup bindings) {
  std::vector<std::string> out;
  out.reserve(constraint.messages.size());
  for (const rdf::Term& message : constraint.messages)
    out.push_back(fill_message_template(message_text_of_term(message), focus, bindings));
  return out;
}

std::string render_sparql_message(const SparqlRowMessage& row, const algebra::SparqlConstraint& constraint,
                                  const rdf::Term& focus) {
  if (row.message) return message_text_of_term(*row.message);
  if (!constraint.messages.empty()) {
    std::string joined;
    // A flag rather than a test for empty joined, so an empty first message still gets its
    // separator.
    bool first = true;
    for (const std::string& text : fill_row_messages(constraint, focus, row.bindings)) {
      if (!first) joined += "; ";
      joined += text;
      first = false;
    }
    return joined;
  }
  std::string out = "SPARQL constraint";
  if (constraint.shape) {
    out += " at ";
    constraint.shape->append_ntriples(out);
  }
  out += " not satisfied";
  if (row.value) {
    out += " (value: ";
    row.value->append_ntriples(out);
    out += ")";
  }
  return out;
}

}  // namespace vezuzo::checks
