/*
 * Builds the table of RDF, RDFS, OWL and SHACL terms that the lowering compares against and looks
 * up by. One function fills a local table field by field, and the accessor keeps the result in a
 * static that callers share by const reference. The two IRI functions at the end build their text
 * anew on each call and do not touch the table.
 */
#include "parse/lower/shacl_vocabulary.h"

#include "algebra/selector.h"

namespace vezuzo::parse::lower {

namespace {

// Both views are copied into strings because string_view has no operator+ here. The local name is
// not checked: a misspelt one still gives a term, which then matches nothing in a correctly
// written document.
rdf::Term sh(std::string_view local) { return rdf::Term::iri(std::string(kShaclNamespace) + std::string(local)); }

// Each field is assigned by hand, so a field added to Vocabulary also needs a line here; without
// one it keeps its default value and lookups by it miss.
Vocabulary build() {
  Vocabulary v;
  v.rdf_type = rdf::Term::iri(rdf::kRdfType);
  v.rdf_first = rdf::Term::iri(rdf::kRdfFirst);
  v.rdf_rest = rdf::Term::iri(rdf::kRdfRest);
  v.rdf_nil = rdf::Term::iri(rdf::kRdfNil);
  v.rdfs_sub_class_of = rdf::Term::iri(rdfs_sub_class_of_iri());
  v.rdfs_class = rdf::Term::iri(std::string(kRdfsNamespace) + "Class");
  v.owl_class = rdf::Term::iri(std::string(kOwlNamespace) + "Class");

  v.path = sh("path");
  v.rule = sh("rule");
  v.target = sh("target");
  v.sparql = sh("sparql");
  v.target_node = sh("targetNode");
  v.target_class = sh("targetClass");
  v.target_subjects_of = sh("targetSubjectsOf");
  v.target_objects_of = sh("targetObjectsOf");
  // Case matters in local names: the capitalized ones name classes or node kinds, so
  // sh("NodeShape") and sh("nodeShape") would be different terms.
  v.node_shape = sh("NodeShape");
  v.property_shape = sh("PropertyShape");

  v.deactivated = sh("deactivated");
  // The trailing underscore, here and on not_, and_, or_, this_ and union_, avoids a C++ keyword;
  // the local name in the IRI has none.
  v.class_ = sh("class");
  v.datatype = sh("datatype");
  v.node_kind = sh("nodeKind");
  v.min_inclusive = sh("minInclusive");
  v.min_exclusive = sh("minExclusive");
  v.max_inclusive = sh("maxInclusive");
  v.max_exclusive = sh("maxExclusive");
  v.min_length = sh("minLength");
  v.max_length = sh("maxLength");
  v.pattern = sh("pattern");
  v.flags = sh("flags");
  v.language_in = sh("languageIn");
  v.in = sh("in");
  v.node = sh("node");
  v.property = sh("property");
  v.not_ = sh("not");
  v.and_ = sh("and");
  v.or_ = sh("or");
  v.xone = sh("xone");
  v.closed = sh("closed");
  v.ignored_properties = sh("ignoredProperties");
  v.severity = sh("severity");
  v.message = sh("message");
  v.expression = sh("expression");

  // These are values of sh:nodeKind, not predicates; node_kind_set maps each to its set of allowed
  // kinds.
  v.kind_iri = sh("IRI");
  v.kind_blank_node = sh("BlankNode");
  v.kind_literal = sh("Literal");
  v.kind_blank_node_or_iri = sh("BlankNodeOrIRI");
  v.kind_blank_node_or_literal = sh("BlankNodeOrLiteral");
  v.kind_iri_or_literal = sh("IRIOrLiteral");

  v.min_count = sh("minCount");
  v.max_count = sh("maxCount");
  v.has_value = sh("hasValue");
  v.qualified_value_shape = sh("qualifiedValueShape");
  v.qualified_min_count = sh("qualifiedMinCount");
  v.qualified_max_count = sh("qualifiedMaxCount");
  v.qualified_value_shapes_disjoint = sh("qualifiedValueShapesDisjoint");
  v.equals = sh("equals");
  v.disjoint = sh("disjoint");
  v.less_than = sh("lessThan");
  v.less_than_or_equals = sh("lessThanOrEquals");
  v.unique_lang = sh("uniqueLang");

  v.inverse_path = sh("inversePath");
  v.alternative_path = sh("alternativePath");
  v.zero_or_more_path = sh("zeroOrMorePath");
  v.one_or_more_path = sh("oneOrMorePath");
  v.zero_or_one_path = sh("zeroOrOnePath");

  v.this_ = sh("this");
  v.filter_shape = sh("filterShape");
  v.nodes = sh("nodes");
  v.intersection = sh("intersection");
  v.union_ = sh("union");

  v.select = sh("select");
  v.ask = sh("ask");
  v.construct = sh("construct");
  v.parameter = sh("parameter");
  v.optional = sh("optional");
  v.node_validator = sh("nodeValidator");
  v.property_validator = sh("propertyValidator");
  v.validator = sh("validator");
  v.name = sh("name");
  v.order = sh("order");
  v.sparql_function = sh("SPARQLFunction");
  v.subject = sh("subject");
  v.predicate = sh("predicate");
  v.object = sh("object");
  v.condition = sh("condition");
  // The qualifier picks the algebra function rather than the one of the same name in this
  // namespace. Nothing called from here may call vocabulary(): its static is still being
  // initialized, and re-entering that is undefined behaviour.
  v.class_path = algebra::class_membership_path();
  return v;
}

}  // namespace

std::string rdf_type_iri() { return std::string(kRdfNamespace) + "type"; }
std::string rdfs_sub_class_of_iri() { return std::string(kRdfsNamespace) + "subClassOf"; }

const Vocabulary& vocabulary() {
  // The language runs this initializer once, with other threads waiting for it to finish.
  // Afterwards the table is const, so concurrent reads need no lock.
  static const Vocabulary v = build();
  return v;
}

}  // namespace vezuzo::parse::lower
