#pragma once
// Reading SHACL declarations out of a loaded shapes document: one or all
// values of a property, RDF lists, typing and class membership, and typed
// readings of literal values. Pure reads of doc.graph; nothing fails (absence
// is an empty result). Predicates and classes are given as IRI terms or texts.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "algebra/node_expr.h"
#include "algebra/path.h"
#include "parse/lower/shacl_vocabulary.h"
#include "parse/parsed_rdf.h"
#include "rdf/term.h"

namespace vezuzo::parse::lower {

// The first object of (subject, predicate) in graph order, if any.
std::optional<rdf::Term> single_object(const ParsedRdf& doc, const rdf::Term& subject,
                                       const rdf::Term& predicate);
std::optional<rdf::Term> single_object(const ParsedRdf& doc, const rdf::Term& subject,
                                       std::string_view predicate_iri);
// Every object of (subject, predicate), in graph order.
std::vector<rdf::Term> object_list(const ParsedRdf& doc, const rdf::Term& subject,
                                   const rdf::Term& predicate);
std::vector<rdf::Term> object_list(const ParsedRdf& doc, const rdf::Term& subject,
                                   std::string_view predicate_iri);

// One rdf:type value is exactly the class IRI (no subclass reasoning).
bool has_rdf_type(const ParsedRdf& doc, const rdf::Term& node, std::string_view class_iri);
// The class is one of the node's IRI types or reached from them over
// rdfs:subClassOf between IRIs; each class is visited once, so cycles end.
bool is_instance_of(const ParsedRdf& doc, const rdf::Term& node, std::string_view class_iri);

// The term as an IRI or blank node; empty for a literal or a null term.
std::optional<rdf::Term> as_node(const rdf::Term& term);

// Members of the RDF collection headed by head: stops at a literal, rdf:nil,
// a node without rdf:rest, or a node already walked (a cyclic rdf:rest chain
// yields each member once); a node without rdf:first adds nothing.
std::vector<rdf::Term> read_rdf_list(const ParsedRdf& doc, const rdf::Term& head);

// A count or length read by its value (parameter_values.h).
std::optional<std::uint64_t> integer_object(const ParsedRdf& doc, const rdf::Term& subject,
                                            const rdf::Term& predicate);
// True for a boolean parameter whose value is true (parameter_values.h).
bool is_true_literal(const std::optional<rdf::Term>& value);
bool is_true_object(const ParsedRdf& doc, const rdf::Term& subject, const rdf::Term& predicate);

// rdf:type/rdfs:subClassOf*, the path of class targets and sh:class.
algebra::Path class_membership_path();
// Whether a Function occurs in the expression (a Filter's input and every
// member of an Intersection or Union are looked into).
bool node_expr_has_function(const algebra::NodeExpr& expr);

// (predicate IRI, object) of the node's triples whose predicate lies outside
// the SHACL, RDF, RDFS and OWL namespaces, in graph order.
std::vector<std::pair<std::string, rdf::Term>> non_vocabulary_properties(const ParsedRdf& doc,
                                                                          const rdf::Term& node);
// The lexical forms of the literals among terms, in order.
std::vector<std::string> literal_texts(const std::vector<rdf::Term>& terms);

// "<iri>" or "_:label", unescaped: the text shape nodes are sorted by and
// diagnostics name their node with.
std::string node_text(const rdf::Term& node);
// Byte order of node_text, a prefix before its extensions.
bool node_text_less(const rdf::Term& a, const rdf::Term& b);
// The order shapes are lowered, and so numbered, in: IRIs by text, then
// blank nodes by label length, then label. A reader draws the labels of one
// document from one counter, in document order, so the same shapes text is
// numbered the same way whatever labels it drew.
bool shape_order_less(const rdf::Term& a, const rdf::Term& b);

// The triples of one subject, read once; first/all answer as single_object
// and object_list would, from the snapshot.
class NodeView {
 public:
  NodeView(const ParsedRdf& doc, const rdf::Term& node);
  std::optional<rdf::Term> first(const rdf::Term& predicate) const;
  std::vector<rdf::Term> all(const rdf::Term& predicate) const;
  bool has(const rdf::Term& predicate) const { return first(predicate).has_value(); }
  std::optional<std::uint64_t> integer(const rdf::Term& predicate) const;
  bool is_true(const rdf::Term& predicate) const { return is_true_literal(first(predicate)); }
  // Every (predicate, object), in graph order.
  const std::vector<std::pair<rdf::Term, rdf::Term>>& properties() const { return properties_; }

 private:
  std::vector<std::pair<rdf::Term, rdf::Term>> properties_;
};

}  // namespace vezuzo::parse::lower
