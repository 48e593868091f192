/*
 * Translates between datatype IRIs, enumerators and short names from one constant table, and
 * answers the family questions by ranges of the enumeration. The table follows the enumeration
 * order, which a compile-time check enforces, so going from an enumerator to its texts is plain
 * indexing. The way back from an IRI tests the namespace once and then compares only local names
 * of the same length, using an index built on the first call. A new datatype therefore needs its
 * enumerator and its entry at matching positions, inside the right family range.
 */
#include "xsd/datatype.h"

#include <array>
#include <cstring>
#include <utility>

namespace vezuzo::xsd {
namespace {

// Both views refer to string literals, so what datatype_iri and datatype_name return stays valid
// for the whole program.
struct Entry {
  Datatype datatype;
  std::string_view iri;
  std::string_view name;
};

// Expands to two arguments, the IRI and the short name, by joining adjacent literals; the argument
// must therefore be a string literal itself.
#define VZ_XSD(local) "http://www.w3.org/2001/XMLSchema#" local, "xsd:" local
constexpr std::array kEntries = {
    Entry{Datatype::String, VZ_XSD("string")},
    Entry{Datatype::LangString, "http://www.w3.org/1999/02/22-rdf-syntax-ns#langString",
          "rdf:langString"},
    Entry{Datatype::Boolean, VZ_XSD("boolean")},
    Entry{Datatype::Decimal, VZ_XSD("decimal")},
    Entry{Datatype::Integer, VZ_XSD("integer")},
    Entry{Datatype::Long, VZ_XSD("long")},
    Entry{Datatype::Int, VZ_XSD("int")},
    Entry{Datatype::Short, VZ_XSD("short")},
    Entry{Datatype::Byte, VZ_XSD("byte")},
    Entry{Datatype::UnsignedLong, VZ_XSD("unsignedLong")},
    Entry{Datatype::UnsignedInt, VZ_XSD("unsignedInt")},
    Entry{Datatype::UnsignedShort, VZ_XSD("unsignedShort")},
    Entry{Datatype::UnsignedByte, VZ_XSD("unsignedByte")},
    Entry{Datatype::NonNegativeInteger, VZ_XSD("nonNegativeInteger")},
    Entry{Datatype::NonPositiveInteger, VZ_XSD("nonPositiveInteger")},
    Entry{Datatype::NegativeInteger, VZ_XSD("negativeInteger")},
    Entry{Datatype::PositiveInteger, VZ_XSD("positiveInteger")},
    Entry{Datatype::Float, VZ_XSD("float")},
    Entry{Datatype::Double, VZ_XSD("double")},
    Entry{Datatype::DateTime, VZ_XSD("dateTime")},
    Entry{Datatype::DateTimeStamp, VZ_XSD("dateTimeStamp")},
    Entry{Datatype::Date, VZ_XSD("date")},
    Entry{Datatype::Time, VZ_XSD("time")},
    Entry{Datatype::GYear, VZ_XSD("gYear")},
    Entry{Datatype::GYearMonth, VZ_XSD("gYearMonth")},
    Entry{Datatype::GMonth, VZ_XSD("gMonth")},
    Entry{Datatype::GMonthDay, VZ_XSD("gMonthDay")},
    Entry{Datatype::GDay, VZ_XSD("gDay")},
    Entry{Datatype::Duration, VZ_XSD("duration")},
    Entry{Datatype::YearMonthDuration, VZ_XSD("yearMonthDuration")},
    Entry{Datatype::DayTimeDuration, VZ_XSD("dayTimeDuration")},
};
#undef VZ_XSD

constexpr bool entries_follow_enumeration() {
  for (std::size_t i = 0; i < kEntries.size(); ++i) {
    // Other has the value 0 and no entry, hence the shift by one: String is 1 and sits at index 0.
    if (static_cast<std::size_t>(kEntries[i].datatype) != i + 1) return false;
  }
  return true;
}
static_assert(entries_follow_enumeration(), "kEntries must list the datatypes in enumeration order");

const Entry* find_entry(Datatype datatype) {
  // kEntries lists the datatypes in enumeration order from String on.
  auto index = static_cast<std::size_t>(datatype);
  // Index 0 is Other, which gets nullptr, so callers must test the result unless they know the
  // type is in the table.
  if (index == 0 || index > kEntries.size()) return nullptr;
  return &kEntries[index - 1];
}

// The 33 bytes of the namespace as four words and the final '#', compared
// without a library call.
static_assert(rdf::kXsdNs.size() == 33);
// The caller must guarantee 33 readable bytes, as no length is passed.
bool has_xsd_namespace(const char* text) {
  static const std::array<std::uint64_t, 4> words = [] {
    std::array<std::uint64_t, 4> w{};
    std::memcpy(w.data(), rdf::kXsdNs.data(), 32);
    return w;
  }();
  std::uint64_t chunk[4];
  // Copying avoids reading unaligned words in place. Both sides are loaded the same way, so the
  // machine's byte order does not matter.
  std::memcpy(chunk, text, 32);
  // Each XOR is zero only for equal words, so the combined OR is zero only when all 32 bytes
  // match.
  return ((chunk[0] ^ words[0]) | (chunk[1] ^ words[1]) | (chunk[2] ^ words[2]) | (chunk[3] ^ words[3])) == 0 &&
         text[32] == '#';
}

}  // namespace

Datatype datatype_from_iri(std::string_view iri) {
  // One namespace test, then the local names of that length only: this runs
  // for every literal the validators look at.
  static const auto by_length = [] {
    // Rows are local name lengths 0 to 19, the longest name having 18 letters. Each row has six
    // slots; the fullest, length 4, uses five (long, byte, date, time, gDay).
    std::array<std::array<Datatype, 6>, 20> table{};
    for (auto& row : table) row.fill(Datatype::Other);
    for (const Entry& e : kEntries) {
      // Its IRI has another namespace, and the subtraction below would give 53 - 33 = 20, one past
      // the last row.
      if (e.datatype == Datatype::LangString) continue;
      std::size_t n = e.iri.size() - rdf::kXsdNs.size();
      for (Datatype& slot : table[n]) {
        if (slot == Datatype::Other) {
          slot = e.datatype;
          break;
        }
      }
    }
    return table;
  }();
  // The strict size test both makes the 33-byte read valid and ensures that the local name has a
  // first letter.
  if (iri.size() > rdf::kXsdNs.size() && has_xsd_namespace(iri.data())) {
    std::string_view local = iri.substr(rdf::kXsdNs.size());
    // Longer names have no row in the table.
    if (local.size() >= by_length.size()) return Datatype::Other;
    for (Datatype candidate : by_length[local.size()]) {
      // Slots are filled from the left, so the first Other ends the row.
      if (candidate == Datatype::Other) break;
      // Names of one length differ in their first letter, so this rejects
      // without a full comparison.
      std::string_view name = find_entry(candidate)->iri.substr(rdf::kXsdNs.size());
      // The full comparison decides: unsignedLong and unsignedByte share both length and first
      // letter.
      if (name[0] == local[0] && name == local) return candidate;
    }
    return Datatype::Other;
  }
  if (iri == rdf::kRdfLangString) return Datatype::LangString;
  return Datatype::Other;
}

std::string_view datatype_iri(Datatype datatype) {
  const Entry* e = find_entry(datatype);
  return e ? e->iri : std::string_view{};
}

std::string_view datatype_name(Datatype datatype) {
  const Entry* e = find_entry(datatype);
  return e ? e->name : std::string_view{"unknown datatype"};
}

// Relies on the integer types being adjacent in the enumeration; Decimal stands just before the
// range and is left out.
bool is_integer_family(Datatype datatype) {
  return datatype >= Datatype::Integer && datatype <= Datatype::PositiveInteger;
}

bool is_numeric(Datatype datatype) {
  return datatype == Datatype::Decimal || is_integer_family(datatype) ||
         datatype == Datatype::Float || datatype == Datatype::Double;
}

// Also a range test: a type placed between DateTime and GDay would count as a date/time type.
bool is_date_time_kind(Datatype datatype) {
  return datatype >= Datatype::DateTime && datatype <= Datatype::GDay;
}

bool is_duration_kind(Datatype datatype) {
  return datatype >= Datatype::Duration && datatype <= Datatype::DayTimeDuration;
}

// An unknown IRI maps to Other, which belongs to no family, so the answer is false.
bool is_numeric_datatype(std::string_view iri) { return is_numeric(datatype_from_iri(iri)); }

bool is_integer_datatype(std::string_view iri) {
  return is_integer_family(datatype_from_iri(iri));
}

}  // namespace vezuzo::xsd
