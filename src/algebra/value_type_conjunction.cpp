/*
 * Flattens a conjunction of value tests and reduces it to a shorter equivalent, or finds that no
 * value can meet it. Normalizing starts with a flattening pass, then one loop gathers the
 * datatype, the tightest range ends and the length limits, while everything else collects in a
 * side list. Contradiction checks run only after that loop, because a clash may involve members in
 * any order. What survives is rebuilt and goes through the flattening step again, which picks the
 * final shape.
 */
#include "algebra/value_type_conjunction.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include "algebra/bound_compare.h"
#include "xsd/datatype.h"

namespace vezuzo::algebra {

namespace {

// XSD datatypes whose values are not numbers.
constexpr std::array<std::string_view, 25> kNonNumericXsd = {
    "string",   "normalizedString", "token",      "language",   "Name",       "NCName",
    "NMTOKEN",  "ID",               "IDREF",      "ENTITY",     "QName",      "NOTATION",
    "anyURI",   "boolean",          "date",       "time",       "dateTime",   "duration",
    "gDay",     "gMonth",           "gYear",      "gMonthDay",  "gYearMonth", "hexBinary",
    "base64Binary"};

// The non-numeric ones whose values the comparison operators still order.
constexpr std::array<std::string_view, 11> kOrderedNonNumericXsd = {
    "string", "boolean", "date",  "time",      "dateTime",  "duration",
    "gDay",   "gMonth",  "gYear", "gMonthDay", "gYearMonth"};

// Gives nullopt for the bare namespace as well as for foreign IRIs, so a returned name is never
// empty. The view points into the term's text and must not outlive it.
std::optional<std::string_view> xsd_local_name(const rdf::Term& iri) {
  std::string_view text = iri.value();
  if (text.size() <= rdf::kXsdNs.size() || text.substr(0, rdf::kXsdNs.size()) != rdf::kXsdNs) {
    return std::nullopt;
  }
  return text.substr(rdf::kXsdNs.size());
}

template <std::size_t N>
bool xsd_name_in(const rdf::Term& iri, const std::array<std::string_view, N>& names) {
  auto local = xsd_local_name(iri);
  return local && std::find(names.begin(), names.end(), *local) != names.end();
}

bool is_numeric_bound(const std::optional<Bound>& bound) {
  return bound && bound->value.is_literal() && xsd::is_numeric_datatype(bound->value.datatype_iri());
}

}  // namespace

ValueType value_type_and(std::vector<ValueType> members) {
  std::vector<ValueType> out;
  out.reserve(members.size());
  for (ValueType& member : members) {
    if (member.is<ValueType::Any>()) continue;
    // Inner members are spliced in as they are, so an And or Any nested deeper stays in the list.
    if (auto* a = member.get<ValueType::And>()) {
      for (ValueType& inner : a->members) out.push_back(std::move(inner));
      continue;
    }
    out.push_back(std::move(member));
  }
  // A conjunction of nothing accepts everything, and a single test needs no And around it.
  if (out.empty()) return ValueType::Any{};
  if (out.size() == 1) return std::move(out[0]);
  return ValueType::And{std::move(out)};
}

Bound merge_range_bound(std::optional<Bound> kept, Bound incoming, RangeEnd end,
                        std::vector<ValueType>& others) {
  if (!kept) return incoming;
  auto order = compare_bound_values(kept->value, incoming.value);
  if (!order) {
    // The kept bound stays in force and the incoming one becomes a one-ended range, so both still
    // apply.
    ValueType::NumericRange apart;
    (end == RangeEnd::Lower ? apart.lo : apart.hi) = std::move(incoming);
    others.push_back(std::move(apart));
    return *kept;
  }
  // At equal values the exclusive bound is stricter: >= 5 with > 5 gives > 5.
  if (*order == 0) return Bound{kept->value, kept->inclusive && incoming.inclusive};
  // The order is kept against incoming. With 3 kept and 5 incoming it is negative, so 5 replaces 3
  // as a lower bound, but 3 stays as an upper bound.
  bool incoming_tighter = end == RangeEnd::Lower ? *order < 0 : *order > 0;
  return incoming_tighter ? incoming : *kept;
}

std::optional<ValueType> normalize_value_type(const ValueType& value_type) {
  std::vector<ValueType> input;
  input.push_back(value_type);
  ValueType flat = value_type_and(std::move(input));
  if (flat.is<ValueType::Any>()) return flat;

  std::vector<ValueType> members;
  if (auto* a = flat.get<ValueType::And>()) {
    members = std::move(a->members);
  } else {
    members.push_back(std::move(flat));
  }

  std::optional<rdf::Term> datatype;
  std::optional<Bound> lower, upper;
  bool range_seen = false;
  std::optional<std::uint64_t> min_length, max_length;
  bool length_seen = false;
  std::vector<ValueType> others;

  for (ValueType& member : members) {
    if (auto* d = member.get<ValueType::Datatype>()) {
      if (!datatype) {
        datatype = d->iri;
      } else if (datatype->value() != d->iri.value()) {
        return std::nullopt;
      }
    } else if (auto* r = member.get<ValueType::NumericRange>()) {
      // Set even when the range has no bounds, since the checks below depend on a range being
      // present at all.
      range_seen = true;
      if (r->lo) lower = merge_range_bound(lower, *r->lo, RangeEnd::Lower, others);
      if (r->hi) upper = merge_range_bound(upper, *r->hi, RangeEnd::Upper, others);
    } else if (auto* l = member.get<ValueType::Length>()) {
      length_seen = true;
      // The larger minimum and the smaller maximum win: 2..10 with 4..12 becomes 4..10.
      if (l->min) min_length = min_length ? std::max(*min_length, *l->min) : *l->min;
      if (l->max) max_length = max_length ? std::min(*max_length, *l->max) : *l->max;
    } else if (!member.is<ValueType::Any>()) {
      others.push_back(std::move(member));
    }
  }

  if (lower && upper) {
    if (auto order = compare_bound_values(lower->value, upper->value)) {
      if (*order > 0) return std::nullopt;
      // Equal ends leave exactly one value, and only if both include it: 5 to 5 passes when both
      // are inclusive. Ends that cannot be ordered prove nothing and are both kept.
      if (*order == 0 && !(lower->inclusive && upper->inclusive)) return std::nullopt;
    }
  }
  if (min_length && max_length && *min_length > *max_length) return std::nullopt;

  if (range_seen) {
    // A language range admits only language-tagged values, which order
    // against no bound at all.
    bool has_lang_in = std::any_of(others.begin(), others.end(),
                                   [](const ValueType& v) { return v.is<ValueType::LangIn>(); });
    if (has_lang_in) return std::nullopt;
    // Datatypes such as hexBinary have no order here, so any range rules them out whatever its
    // bounds. A datatype in neither table leads to no conclusion.
    if (datatype && xsd_name_in(*datatype, kNonNumericXsd) &&
        !xsd_name_in(*datatype, kOrderedNonNumericXsd)) {
      return std::nullopt;
    }
    if (datatype && xsd_name_in(*datatype, kNonNumericXsd)) {
      // Values that are not numbers can still be ordered (dates, durations,
      // strings), so only a bound that is itself a number makes the range
      // impossible: such a value never compares with it.
      bool numeric_bound = is_numeric_bound(lower) || is_numeric_bound(upper);
      // A numeric bound may have been set aside during merging, for example 5 arriving after a
      // date bound it does not compare with, so lower and upper alone do not show them all.
      for (const ValueType& v : others) {
        if (auto* r = v.get<ValueType::NumericRange>()) {
          numeric_bound = numeric_bound || is_numeric_bound(r->lo) || is_numeric_bound(r->hi);
        }
      }
      if (!lower && !upper) return std::nullopt;
      if (numeric_bound) return std::nullopt;
    }
  }

  std::vector<ValueType> result;
  if (datatype) result.push_back(ValueType::Datatype{*datatype});
  if (range_seen && (lower || upper)) result.push_back(ValueType::NumericRange{lower, upper});
  if (length_seen && (min_length || max_length)) {
    result.push_back(ValueType::Length{min_length, max_length});
  }
  for (ValueType& other : others) result.push_back(std::move(other));
  return value_type_and(std::move(result));
}

}  // namespace vezuzo::algebra
