/*
 * Checks a name code point by code point, refusing empty text and failed decoding.
 */
#include "sparql/algebra/variable.h"

#include "rdf/name_chars.h"
#include "base/utf8.h"

namespace vezuzo::sparql {

bool is_valid_variable_name(std::string_view name) {
  if (name.empty()) return false;
  bool first = true;
  while (!name.empty()) {
    auto d = base::decode_utf8(name);
    if (d.length == 0) return false;
    // A digit may come first, so "1a" passes; later characters follow the continuation rule.
    bool ok = first ? (rdf::is_pn_chars_u(d.code_point) || (d.code_point >= '0' && d.code_point <= '9'))
                    : rdf::is_name_continuation(d.code_point);
    if (!ok) return false;
    first = false;
    name.remove_prefix(d.length);
  }
  return true;
}

}  // namespace vezuzo::sparql
