#pragma once
// XSD white space and the whiteSpace facet of the datatypes this layer knows.
// White space is space, tab, line feed and carriage return, nothing else: a
// no-break or ideographic space is an ordinary character, so "\u00a05" is no
// xsd:integer. Every value this layer reads from a lexical form is read after
// its datatype's facet; the literal keeps its form. Nothing here fails.

#include <cstdint>
#include <string_view>

#include "xsd/datatype.h"

namespace vezuzo::xsd {

// xsd:string and rdf:langString keep their text. Every other type this layer
// knows collapses white space, as XSD gives all of them (numbers, boolean,
// the date/time types, gYear and the like, durations). An unknown datatype is
// left as written: no value is read from it.
enum class Whitespace : std::uint8_t { Preserve, Collapse };

inline Whitespace whitespace_facet(Datatype datatype) {
  const bool kept = datatype == Datatype::String || datatype == Datatype::LangString ||
                    datatype == Datatype::Other;
  return kept ? Whitespace::Preserve : Whitespace::Collapse;
}

inline bool is_white_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The part of a lexical form its value is read from: under Collapse, the form
// without its leading and trailing white space (a view into it). Inner white
// space stays: no collapsing type here has a blank in its lexical space, so
// its parser refuses the form as it would the one space a full collapse leaves.
inline std::string_view whitespace_normalized(std::string_view lexical, Datatype datatype) {
  if (whitespace_facet(datatype) == Whitespace::Preserve) return lexical;
  while (!lexical.empty() && is_white_space(lexical.front())) lexical.remove_prefix(1);
  while (!lexical.empty() && is_white_space(lexical.back())) lexical.remove_suffix(1);
  return lexical;
}

}  // namespace vezuzo::xsd
