#pragma once
// The custom constraint components a W3C run can execute: each component's
// IRI, its parameters and its compiled validators. A parameter binds the
// SPARQL variable named by the local name of its sh:path IRI: the longest
// NCName at the end of the IRI that does not start right after the IRI's
// first colon (so urn:ex:maxLen binds $maxLen). Components are read from
// the shapes graph once per run: every IRI subject of sh:parameter that is
// not a built-in component, with at least one validator and one parameter.
// Errors: "invalid SPARQL in custom constraint component <{}>: {}" for a
// validator whose query cannot be prepared, is not of its declared form or
// breaks the pre-binding rules; in strict mode also for a validator node
// without a literal sh:ask or sh:select.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "parse/parsed_rdf.h"
#include "rdf/term.h"

namespace vezuzo::report {

// One validator of a component, its query checked once.
struct CompiledValidator {
  std::string query;  // with its prefix declarations, self-contained
  std::vector<rdf::Term> messages;
  bool is_select = false;  // false for sh:ask
};

struct ComponentParameter {
  std::string path;  // IRI text of the parameter's sh:path
  std::string name;  // the variable it binds; empty when the IRI ends in no NCName
  bool optional = false;

  friend bool operator==(const ComponentParameter&, const ComponentParameter&) = default;
};

struct CustomComponent {
  std::string iri;
  std::vector<ComponentParameter> parameters;  // in sh:parameter order
  std::shared_ptr<const CompiledValidator> node_validator;
  std::shared_ptr<const CompiledValidator> property_validator;
  std::shared_ptr<const CompiledValidator> validator;
};

// The variable name of a parameter whose sh:path is the IRI text `iri`;
// empty when no NCName ends the IRI.
std::string parameter_variable_name(std::string_view iri);

// None when the node is no validator of a SPARQL query (not strict).
base::Result<std::optional<CompiledValidator>> compile_component_validator(
    const parse::ParsedRdf& shapes, const rdf::Term& validator, std::string_view component_iri,
    const std::vector<std::string>& parameter_names, bool strict);

// The components of the shapes graph, ordered by IRI.
base::Result<std::vector<CustomComponent>> collect_custom_components(const parse::ParsedRdf& shapes,
                                                                     bool strict);

}  // namespace vezuzo::report
