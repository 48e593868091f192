#pragma once
// A literal by its parts, as a reader holds them before building a Term: it
// lets a table of terms find one without allocating. Its hash and equality
// are those of the Term it stands for.

#include <cstddef>
#include <string_view>

#include "rdf/term.h"

namespace vezuzo::rdf {

struct LiteralView {
  std::string_view lexical;
  // Null: xsd:string, or rdf:langString when there is a language; else an IRI.
  const Term* datatype = nullptr;
  std::string_view language;

  std::size_t hash() const;
  bool matches(const Term& term) const;
  Term to_term() const;
  // As to_term(), given hash() already computed.
  Term to_term(std::size_t hash) const;
};

}  // namespace vezuzo::rdf
