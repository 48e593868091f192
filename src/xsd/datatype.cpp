#include "xsd/datatype.h"

#include <array>
#include <utility>

namespace vezuzo::xsd {
namespace {

struct Entry {
  Datatype datatype;
  std::string_view iri;
  std::string_view name;
};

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

const Entry* find_entry(Datatype datatype) {
  for (const Entry& e : kEntries) {
    if (e.datatype == datatype) return &e;
  }
  return nullptr;
}

}  // namespace

Datatype datatype_from_iri(std::string_view iri) {
  if (iri.size() > kXsdNamespace.size() && iri.substr(0, kXsdNamespace.size()) == kXsdNamespace) {
    std::string_view local = iri.substr(kXsdNamespace.size());
    // Length first: most local names are told apart by it alone.
    for (const Entry& e : kEntries) {
      std::string_view candidate = e.iri.substr(kXsdNamespace.size());
      if (candidate.size() == local.size() && e.iri.substr(0, kXsdNamespace.size()) == kXsdNamespace &&
          candidate == local) {
        return e.datatype;
      }
    }
    return Datatype::Other;
  }
  if (iri == kRdfLangStringIri) return Datatype::LangString;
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

bool is_integer_family(Datatype datatype) {
  return datatype >= Datatype::Integer && datatype <= Datatype::PositiveInteger;
}

bool is_numeric(Datatype datatype) {
  return datatype == Datatype::Decimal || is_integer_family(datatype) ||
         datatype == Datatype::Float || datatype == Datatype::Double;
}

bool is_date_time_kind(Datatype datatype) {
  return datatype >= Datatype::DateTime && datatype <= Datatype::GDay;
}

bool is_duration_kind(Datatype datatype) {
  return datatype >= Datatype::Duration && datatype <= Datatype::DayTimeDuration;
}

bool is_numeric_datatype(std::string_view iri) { return is_numeric(datatype_from_iri(iri)); }

bool is_integer_datatype(std::string_view iri) {
  return is_integer_family(datatype_from_iri(iri));
}

Whitespace whitespace_facet(Datatype datatype) {
  return datatype == Datatype::String || datatype == Datatype::LangString ||
                 datatype == Datatype::Other
             ? Whitespace::Preserve
             : Whitespace::Collapse;
}

}  // namespace vezuzo::xsd
