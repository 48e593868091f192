#pragma once
// A result path as a SPARQL 1.1 property path, read from the shapes graph as
// the path lowering reads an sh:path value (a list is a sequence and wins
// over the operators; of those the first present counts, and of its values
// the first): <p>, ^<p>, <a>/<b>, (<a>|<b>), <p>*, (<p>?)?, ^(^<p>),
// (^<p>)+. Parentheses stand wherever the grammar needs them (and around
// every alternative and every nested sequence), so the text parses back to
// the path the lowering builds. IRIs are written as N-Triples writes them.
// Never fails: a node that is no path the lowering reads (a literal, a blank
// node without path structure, an empty alternative, a cycle, nesting past
// the lowering's depth) has no text.

#include <optional>
#include <string>

#include "base/flat_hash_table.h"
#include "engine/report/report_records.h"
#include "parse/parsed_rdf.h"
#include "rdf/term.h"

namespace vezuzo::report {

std::optional<std::string> sparql_path_text(const parse::ParsedRdf& shapes, const rdf::Term& path);

// The texts of blank path nodes, each made once.
class PathTextCache {
 public:
  explicit PathTextCache(const parse::ParsedRdf& shapes) : shapes_(shapes) {}
  // The text of a blank path node; null for an IRI, a literal or a node that
  // is no path. Valid until the next call.
  const std::string* text(const rdf::Term& path);
  PathTexts take() { return std::move(texts_); }

 private:
  const parse::ParsedRdf& shapes_;
  PathTexts texts_;
  base::FlatHashSet<rdf::Term, rdf::TermHash> none_;
};

}  // namespace vezuzo::report
