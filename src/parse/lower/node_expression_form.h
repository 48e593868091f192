#pragma once
// The form of a blank-node node expression, read from its keys: the lowering
// and the W3C road's evaluator both take an expression by it, so neither
// evaluates one the other refuses. A key is any predicate but an annotation
// (RDF, RDFS and OWL ones, sh:name, sh:description); a SHACL key names a
// form, any other key calls a function. One form's keys and no others:
// sh:path; sh:filterShape with sh:nodes; sh:intersection; sh:union; a single
// function key. Anything else is Unknown, with a text naming its keys.

#include <cstdint>
#include <string>

#include "parse/parsed_rdf.h"
#include "rdf/term.h"

namespace vezuzo::parse::lower {

enum class NodeExpressionForm : std::uint8_t { Path, Filter, Intersection, Union, Function, Unknown };

struct NodeExpressionKeys {
  NodeExpressionForm form = NodeExpressionForm::Unknown;
  // Unknown: why it cannot be evaluated, e.g. "node expression mixes sh:path
  // with sh:limit" or "node expression with sh:count cannot be evaluated";
  // Function: the same text, given when the call does not lower.
  std::string problem;
};

NodeExpressionKeys read_node_expression_form(const ParsedRdf& doc, const rdf::Term& node);

}  // namespace vezuzo::parse::lower
