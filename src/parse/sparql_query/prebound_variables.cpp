#include "parse/sparql_query/prebound_variables.h"

namespace vezuzo::parse::sparql_query {

base::Status check_prebound_variables(const sparql::Query&, const std::vector<std::string>&) {
  return {};
}

}  // namespace vezuzo::parse::sparql_query
