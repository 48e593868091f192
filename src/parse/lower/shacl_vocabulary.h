#pragma once
// The IRIs the lowering reads: the rdf, rdfs, owl and SHACL namespaces and one
// prebuilt term per predicate or class, made once per process so lookups do
// not build terms on every call.

#include <string>
#include <string_view>

#include "algebra/path.h"
#include "rdf/term.h"
#include "rdf/vocabulary.h"

namespace vezuzo::parse::lower {

inline constexpr std::string_view kRdfNamespace = rdf::kRdfNs;
inline constexpr std::string_view kRdfsNamespace = "http://www.w3.org/2000/01/rdf-schema#";
inline constexpr std::string_view kShaclNamespace = "http://www.w3.org/ns/shacl#";
inline constexpr std::string_view kOwlNamespace = "http://www.w3.org/2002/07/owl#";

// New texts: the namespace with the local name appended.
std::string rdf_type_iri();
std::string rdfs_sub_class_of_iri();

struct Vocabulary {
  // rdf, rdfs, owl
  rdf::Term rdf_type, rdf_first, rdf_rest, rdf_nil, rdfs_sub_class_of, rdfs_class, owl_class;
  // discovery and targets
  rdf::Term path, rule, target, sparql, target_node, target_class, target_subjects_of,
      target_objects_of, node_shape, property_shape;
  // node-level parameters
  rdf::Term deactivated, class_, datatype, node_kind, min_inclusive, min_exclusive,
      max_inclusive, max_exclusive, min_length, max_length, pattern, flags, language_in, in,
      node, property, not_, and_, or_, xone, closed, ignored_properties, severity, message,
      expression;
  // node kinds
  rdf::Term kind_iri, kind_blank_node, kind_literal, kind_blank_node_or_iri,
      kind_blank_node_or_literal, kind_iri_or_literal;
  // property-level parameters
  rdf::Term min_count, max_count, has_value, qualified_value_shape, qualified_min_count,
      qualified_max_count, qualified_value_shapes_disjoint, equals, disjoint, less_than,
      less_than_or_equals, unique_lang;
  // paths
  rdf::Term inverse_path, alternative_path, zero_or_more_path, one_or_more_path,
      zero_or_one_path;
  // node expressions
  rdf::Term this_, filter_shape, nodes, intersection, union_;
  // SHACL-SPARQL, components, functions and rules
  rdf::Term select, ask, construct, parameter, optional, node_validator, property_validator,
      validator, name, order, sparql_function, subject, predicate, object, condition;
  // rdf:type/rdfs:subClassOf*, built once: every class target and sh:class copies it.
  algebra::Path class_path;
};

// The shared vocabulary (built on first use; safe from any thread).
const Vocabulary& vocabulary();

}  // namespace vezuzo::parse::lower
