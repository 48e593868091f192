/*
 * Sorts a node expression into one form by collecting its distinct predicates, leaving annotations
 * out, and testing them against a short table of lead keys. The first row whose lead is present
 * decides: either no other keys are left over, or the result is Unknown with a text naming both
 * sides. When no lead is present, the number of keys and their namespace tell a function call from
 * an expression that cannot be evaluated.
 */
#include "parse/lower/node_expression_form.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "parse/lower/reading.h"
#include "parse/lower/shacl_vocabulary.h"

namespace vezuzo::parse::lower {

namespace {

bool is_annotation(std::string_view iri) {
  if (iri.starts_with(kRdfNamespace) || iri.starts_with(kRdfsNamespace) || iri.starts_with(kOwlNamespace))
    return true;
  if (!iri.starts_with(kShaclNamespace)) return false;
  std::string_view local = iri.substr(kShaclNamespace.size());
  // The whole local name is compared, so a longer name that merely begins with "name" still counts
  // as a key.
  return local == "name" || local == "description";
}

std::string key_text(const rdf::Term& key) {
  std::string_view iri = key.value();
  if (iri.starts_with(kShaclNamespace)) return "sh:" + std::string(iri.substr(kShaclNamespace.size()));
  return node_text(key);
}

std::string key_list(const std::vector<rdf::Term>& keys) {
  std::string out;
  for (const rdf::Term& key : keys) {
    if (!out.empty()) out += ", ";
    out += key_text(key);
  }
  return out;
}

struct FormKeys {
  NodeExpressionForm form;
  const rdf::Term* lead;      // the key that names the form
  const rdf::Term* optional;  // a key the form may also have, or null
};

}  // namespace

NodeExpressionKeys read_node_expression_form(const ParsedRdf& doc, const rdf::Term& node) {
  const Vocabulary& v = vocabulary();
  // Each key once, in graph order.
  std::vector<rdf::Term> keys;
  bool has_properties = false;
  // has_properties is set before annotations are skipped, so a node with only an rdfs:label can be
  // told from a node with no triples.
  for (const rdf::Triple& t : doc.graph.with_subject(node)) {
    has_properties = true;
    if (is_annotation(t.predicate.value())) continue;
    if (std::find(keys.begin(), keys.end(), t.predicate) == keys.end()) keys.push_back(t.predicate);
  }
  auto has = [&](const rdf::Term& key) { return std::find(keys.begin(), keys.end(), key) != keys.end(); };
  // A filter without sh:nodes is still a filter: the lowering says what it lacks.
  const FormKeys forms[] = {
      {NodeExpressionForm::Path, &v.path, nullptr},
      {NodeExpressionForm::Filter, &v.filter_shape, &v.nodes},
      {NodeExpressionForm::Intersection, &v.intersection, nullptr},
      {NodeExpressionForm::Union, &v.union_, nullptr},
  };
  // Both outcomes below return, so the first row present wins. With sh:path and sh:union on one
  // node, own is sh:path and others is sh:union, and the text reads "node expression mixes sh:path
  // with sh:union".
  for (const FormKeys& f : forms) {
    if (!has(*f.lead)) continue;
    std::vector<rdf::Term> own{*f.lead}, others;
    if (f.optional && has(*f.optional)) own.push_back(*f.optional);
    for (const rdf::Term& key : keys)
      if (std::find(own.begin(), own.end(), key) == own.end()) others.push_back(key);
    if (others.empty()) return {f.form, {}};
    return {NodeExpressionForm::Unknown,
            "node expression mixes " + key_list(own) + " with " + key_list(others)};
  }
  if (keys.empty())
    return {NodeExpressionForm::Unknown, has_properties ? "node expression with annotations only cannot be evaluated"
                                                   : "node expression without properties cannot be evaluated"};
  std::string problem = "node expression with " + key_list(keys) + " cannot be evaluated";
  // One key outside the SHACL namespace is a call. Two such keys, or a lone sh:nodes, end as
  // Unknown with the same kind of text.
  if (keys.size() == 1 && !keys.front().value().starts_with(kShaclNamespace))
    return {NodeExpressionForm::Function, std::move(problem)};
  return {NodeExpressionForm::Unknown, std::move(problem)};
}

}  // namespace vezuzo::parse::lower
