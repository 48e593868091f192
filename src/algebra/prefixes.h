#pragma once
// Prefixes: the prefix declarations of a schema, (prefix, namespace IRI)
// pairs in the order lowering records them; IRI compaction tries them in
// list order before the built-in rdf, rdfs, sh, xsd and owl prefixes.

#include <string>
#include <utility>
#include <vector>

namespace vezuzo::algebra {

struct Prefixes {
  std::vector<std::pair<std::string, std::string>> decls;
  friend bool operator==(const Prefixes&, const Prefixes&) = default;
};

}  // namespace vezuzo::algebra
