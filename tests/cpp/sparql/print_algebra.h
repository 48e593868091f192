#pragma once
// Readable failure output: gtest prints algebra values as query text.

#include <ostream>

#include "sparql/algebra/query.h"
#include "sparql/writer/query_writer.h"

namespace vezuzo::sparql {

inline void PrintTo(const Query& q, std::ostream* os) { *os << "\n" << write_query(q); }
inline void PrintTo(const GraphPattern& p, std::ostream* os) { *os << write_pattern(p); }
inline void PrintTo(const Expression& e, std::ostream* os) { *os << write_expression(e); }
inline void PrintTo(const Variable& v, std::ostream* os) { *os << '?' << v.name; }

}  // namespace vezuzo::sparql
