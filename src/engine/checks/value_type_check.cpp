/*
 * Decides whether one RDF term passes a ValueType. test_value_type unfolds conjunctions on its own
 * stack and hands every other kind to test_atom, which compares the term as a literal value, as
 * text or by its language tag.
 */
#include "engine/checks/value_type_check.h"

#include <vector>

#include "base/text.h"
#include "engine/checks/literal_values.h"
#include "engine/checks/value_pattern.h"

namespace vezuzo::checks {
namespace {

using algebra::ValueType;

// Code points, counting each byte that does not continue a sequence.
std::uint64_t code_point_count(std::string_view text) {
  std::uint64_t n = 0;
  // UTF-8 continuation bytes look like 10xxxxxx, so the mask leaves 0x80 for them alone. The bytes
  // C3 A9 (one accented letter) count 1 for C3 and 0 for A9.
  for (char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

bool passes_low_end(const rdf::Term& term, const algebra::Bound& bound) {
  ValueOrdering c = compare_literal_values(term, bound.value);
  // Any ordering other than Greater or Equal fails. Against a bound of 5, the value 5 passes only
  // when the bound is inclusive.
  return c == ValueOrdering::Greater || (c == ValueOrdering::Equal && bound.inclusive);
}

bool passes_high_end(const rdf::Term& term, const algebra::Bound& bound) {
  ValueOrdering c = compare_literal_values(term, bound.value);
  return c == ValueOrdering::Less || (c == ValueOrdering::Equal && bound.inclusive);
}

bool test_atom(const ValueType& type, const rdf::Term& term) {
  if (type.is<ValueType::Any>()) return true;
  if (const auto* d = type.get<ValueType::Datatype>()) {
    // A matching datatype is not enough: "abc" typed as xsd:integer has the right IRI but is not
    // well formed, so it fails.
    return term.is_literal() && term.datatype_iri() == d->iri.value() && literal_is_well_formed(term);
  }
  if (const auto* range = type.get<ValueType::NumericRange>()) {
    return (!range->lo || passes_low_end(term, *range->lo)) &&
           (!range->hi || passes_high_end(term, *range->hi));
  }
  if (const auto* length = type.get<ValueType::Length>()) {
    auto text = value_text_of_term(term);
    // A term without text fails even when neither min nor max is set.
    if (!text) return false;
    std::uint64_t n = code_point_count(*text);
    return (!length->min || n >= *length->min) && (!length->max || n <= *length->max);
  }
  if (const auto* pattern = type.get<ValueType::Pattern>()) {
    auto text = value_text_of_term(term);
    return text && value_pattern_matches(pattern->regex, pattern->flags, *text);
  }
  if (const auto* lang_in = type.get<ValueType::LangIn>()) {
    if (!term.is_literal() || !term.has_language()) return false;
    for (const std::string& range : lang_in->ranges)
      if (language_range_matches(range, term.language())) return true;
    return false;
  }
  // A conjunction would also fall through to here and pass untested, so callers must unfold it
  // first.
  return true;
}

}  // namespace

bool language_range_matches(std::string_view range, std::string_view tag) {
  if (range == "*") return true;
  if (base::ascii_equal_ignoring_case(range, tag)) return true;
  // The size test comes first so that the index stays inside tag. Range "en" accepts "en-GB",
  // where tag[2] is '-', but not "eng", where it is 'g'.
  return tag.size() > range.size() && tag[range.size()] == '-' &&
         base::ascii_equal_ignoring_case(range, tag.substr(0, range.size()));
}

bool test_value_type(const ValueType& type, const rdf::Term& term) {
  if (!type.is<ValueType::And>()) return test_atom(type, term);
  // Conjunctions are tested in member order, stopping at the first failure;
  // the stack keeps JSON-read nestings of any depth off the call stack.
  std::vector<const ValueType*> pending{&type};
  while (!pending.empty()) {
    const ValueType* next = pending.back();
    pending.pop_back();
    if (const auto* all = next->get<ValueType::And>()) {
      // Pushed last to first so that the first member is popped next. An empty conjunction pushes
      // nothing and so passes.
      for (auto it = all->members.rbegin(); it != all->members.rend(); ++it) pending.push_back(&*it);
    } else if (!test_atom(*next, term)) {
      return false;
    }
  }
  return true;
}

}  // namespace vezuzo::checks
