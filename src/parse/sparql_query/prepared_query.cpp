/*
 * Turns the query text of a shapes document into checked algebra and a text that stands alone.
 * Prefixes are gathered in one table, first from the document, then by a walk over the graph from
 * the given node, and the parser gets the finished table. The parsed query is tested for dataset
 * clauses and constant regular expressions before it is written back. Each stage returns its first
 * error, so a later stage can count on what the earlier ones checked.
 */
#include "parse/sparql_query/prepared_query.h"

#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "algebra/severity.h"
#include "parse/sparql_query/constant_patterns.h"
#include "rdf/iri.h"
#include "sparql/parser/query_parser.h"
#include "sparql/writer/query_writer.h"

namespace vezuzo::parse::sparql_query {

namespace {

constexpr std::string_view kOwlImports = "http://www.w3.org/2002/07/owl#imports";

rdf::Term sh(std::string_view local) {
  std::string iri(algebra::kShNs);
  iri += local;
  return rdf::Term::iri(iri);
}

bool is_node(const rdf::Term& t) { return t.is_iri() || t.is_blank(); }

// Prefix table where a later declaration of a prefix replaces the earlier one
// in place, so the parser sees each prefix once.
class PrefixTable {
 public:
  void set(std::string prefix, std::string ns) {
    // try_emplace leaves an existing entry alone, so it->second is still the first position:
    // setting "ex" to A and then to B leaves one pair, "ex" with B. The key is copied into the
    // index, which keeps prefix intact for the move below.
    auto [it, added] = index_.try_emplace(prefix, pairs_.size());
    if (added) {
      pairs_.emplace_back(std::move(prefix), std::move(ns));
    } else {
      pairs_[it->second].second = std::move(ns);
    }
  }
  // Gives the pairs away but leaves index_ with their old positions, so no set may follow.
  std::vector<std::pair<std::string, std::string>> take() { return std::move(pairs_); }

 private:
  std::vector<std::pair<std::string, std::string>> pairs_;
  std::unordered_map<std::string, std::size_t> index_;
};

// Adds the sh:declare entries of every node reached from `node` through
// sh:prefixes and owl:imports; each node contributes once, imports cycles end.
base::Status collect_declarations(const rdf::Graph& graph, const rdf::Term& node,
                                  PrefixTable& table) {
  const rdf::Term prefixes = sh("prefixes");
  const rdf::Term declare = sh("declare");
  const rdf::Term prefix = sh("prefix");
  const rdf::Term namespace_ = sh("namespace");
  const rdf::Term imports = rdf::Term::iri(kOwlImports);

  std::vector<rdf::Term> stack;
  for (const rdf::Term& value : graph.objects(node, prefixes))
    if (is_node(value)) stack.push_back(value);
  std::unordered_set<rdf::Term, rdf::TermHash> visited;
  while (!stack.empty()) {
    rdf::Term current = std::move(stack.back());
    stack.pop_back();
    if (!visited.insert(current).second) continue;
    // Imported nodes wait on the stack while this node's own declarations are stored below. A node
    // first reached through an import is therefore read later, and its namespace wins when both
    // declare the same prefix.
    for (const rdf::Term& imported : graph.objects(current, imports))
      if (is_node(imported)) stack.push_back(imported);
    for (const rdf::Term& entry : graph.objects(current, declare)) {
      if (!is_node(entry)) continue;
      rdf::Term name = graph.object(entry, prefix);
      rdf::Term ns = graph.object(entry, namespace_);
      // An entry where either value is not a literal is passed over without an error. A literal
      // namespace that is not an absolute IRI, however, fails the whole call.
      if (!name.is_literal() || !ns.is_literal()) continue;
      if (auto valid = rdf::validate_absolute_iri(ns.value()); !valid)
        return base::fail("invalid SHACL SPARQL prefix declaration: " + valid.error().message);
      table.set(std::string(name.value()), std::string(ns.value()));
    }
  }
  return {};
}

}  // namespace

base::Result<PreparedQuery> collect_sparql_prefixes(const ParsedRdf& doc, const rdf::Term& node,
                                                    std::string_view query_text) {
  sparql::ParseOptions options;
  if (doc.base) {
    if (auto valid = rdf::validate_absolute_iri(*doc.base); !valid)
      return base::fail("invalid SPARQL base IRI: " + valid.error().message);
    options.base_iri = *doc.base;
  }
  PrefixTable table;
  for (const auto& [prefix, ns] : doc.prefixes) {
    if (auto valid = rdf::validate_absolute_iri(ns); !valid)
      return base::fail("invalid SPARQL prefix declaration " + prefix + ": " +
                        valid.error().message);
    table.set(prefix, ns);
  }
  // Any other kind of term adds nothing, and the document's own prefixes are used alone.
  if (is_node(node)) VZ_TRY(collect_declarations(doc.graph, node, table));
  options.prefixes = table.take();

  auto parsed = sparql::parse_query(query_text, options);
  if (!parsed) return base::fail("invalid SPARQL query: " + parsed.error().message);
  // These queries run over the validated dataset only: a dataset clause would
  // replace it by graphs nobody loads, and the query could never match.
  if (parsed->dataset && !parsed->dataset->default_graphs.empty())
    return base::fail("SHACL-SPARQL queries must not contain FROM");
  // Reached only when there are no FROM graphs, so a query with both clauses is reported for FROM.
  if (parsed->dataset && !parsed->dataset->named_graphs.empty())
    return base::fail("SHACL-SPARQL queries must not contain FROM NAMED");
  VZ_TRY(check_constant_patterns(*parsed));
  // The move takes the query out of parsed, so the checks on it have to come first, and the text
  // is written from the moved query.
  PreparedQuery prepared{std::move(parsed).value(), {}};
  prepared.text = sparql::write_query(prepared.query);
  return prepared;
}

}  // namespace vezuzo::parse::sparql_query
