#include "sparql/algebra/variable.h"

#include "rdf/utf8.h"
#include "sparql/parser/char_classes.h"

namespace vezuzo::sparql {

bool is_valid_variable_name(std::string_view name) {
  if (name.empty()) return false;
  bool first = true;
  while (!name.empty()) {
    auto d = rdf::decode_utf8(name);
    if (d.length == 0) return false;
    bool ok = first ? (is_pn_chars_u(d.code_point) || is_digit(d.code_point))
                    : is_name_continuation(d.code_point);
    if (!ok) return false;
    first = false;
    name.remove_prefix(d.length);
  }
  return true;
}

}  // namespace vezuzo::sparql
