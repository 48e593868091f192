#pragma once
// The custom constraint components a W3C run can execute: each component's
// IRI, its parameters and its compiled validators. A parameter binds the
// SPARQL variable named by the local name of its sh:path IRI: the longest
// NCName at the end of the IRI that does not start right after the IRI's
// first colon (so urn:ex:maxLen binds $maxLen).

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vezuzo::report {

// One compiled validator query of a component; made and run by the SPARQL
// component code, held here by shared ownership.
struct CompiledValidator;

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

}  // namespace vezuzo::report
