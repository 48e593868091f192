#include "parse/sparql_query/prepared_query.h"

namespace vezuzo::parse::sparql_query {

base::Result<PreparedQuery> collect_sparql_prefixes(const ParsedRdf&, const rdf::Term&,
                                                    std::string_view) {
  return base::fail("invalid SPARQL query: preparation not available yet");
}

}  // namespace vezuzo::parse::sparql_query
