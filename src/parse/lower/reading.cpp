/*
 * Gives the lowering its read access to the parsed graph: objects of a predicate, types and
 * superclasses, RDF lists, and a node's properties gathered once into a view. Absent or unreadable
 * data comes back as none or empty, so callers need no error path, and reporting is left to them.
 * Counts and booleans go through the shared parameter readers, so the direct lookups and the view
 * agree on a value. Walks over lists and class hierarchies remember the nodes they have met, so
 * cycles in the data end them. Text and ordering helpers at the end give diagnostics and shape
 * lists a fixed form.
 */
#include "parse/lower/reading.h"

#include <algorithm>
#include <unordered_set>

#include "algebra/selector.h"
#include "parse/lower/parameter_values.h"
#include "parse/lower/shacl_vocabulary.h"

namespace vezuzo::parse::lower {

// The graph marks a missing object with a null term, which becomes none here. When there are
// several objects one is returned, with no sign that others exist.
std::optional<rdf::Term> single_object(const ParsedRdf& doc, const rdf::Term& subject,
                                       const rdf::Term& predicate) {
  if (subject.is_null()) return std::nullopt;
  rdf::Term object = doc.graph.object(subject, predicate);
  if (object.is_null()) return std::nullopt;
  return object;
}

// Makes an IRI term on each call. Code that already holds a vocabulary term should use the other
// overload.
std::optional<rdf::Term> single_object(const ParsedRdf& doc, const rdf::Term& subject,
                                       std::string_view predicate_iri) {
  return single_object(doc, subject, rdf::Term::iri(predicate_iri));
}

std::vector<rdf::Term> object_list(const ParsedRdf& doc, const rdf::Term& subject,
                                   const rdf::Term& predicate) {
  if (subject.is_null()) return {};
  return doc.graph.objects(subject, predicate);
}

std::vector<rdf::Term> object_list(const ParsedRdf& doc, const rdf::Term& subject,
                                   std::string_view predicate_iri) {
  return object_list(doc, subject, rdf::Term::iri(predicate_iri));
}

// Looks at the types stated on the node only. is_instance_of also follows superclasses.
bool has_rdf_type(const ParsedRdf& doc, const rdf::Term& node, std::string_view class_iri) {
  for (const rdf::Term& type : object_list(doc, node, vocabulary().rdf_type)) {
    if (type.is_iri() && type.value() == class_iri) return true;
  }
  return false;
}

// Walks rdfs:subClassOf upwards from the node's types with an explicit stack, so a deep hierarchy
// uses no call stack. A type equal to class_iri counts without any subclass step.
bool is_instance_of(const ParsedRdf& doc, const rdf::Term& node, std::string_view class_iri) {
  const Vocabulary& v = vocabulary();
  std::vector<rdf::Term> stack;
  for (rdf::Term& type : object_list(doc, node, v.rdf_type)) {
    if (type.is_iri()) stack.push_back(std::move(type));
  }
  std::unordered_set<rdf::Term, rdf::TermHash> visited;
  while (!stack.empty()) {
    rdf::Term cls = std::move(stack.back());
    stack.pop_back();
    if (cls.value() == class_iri) return true;
    // A class reached again is not expanded again, which ends a cycle such as A under B under A.
    if (!visited.insert(cls).second) continue;
    for (rdf::Term& super : object_list(doc, cls, v.rdfs_sub_class_of)) {
      if (super.is_iri()) stack.push_back(std::move(super));
    }
  }
  return false;
}

std::optional<rdf::Term> as_node(const rdf::Term& term) {
  if (term.is_iri() || term.is_blank()) return term;
  return std::nullopt;
}

// A tolerant reader: it returns the members found up to the point where the chain ends or breaks.
// Callers that must refuse a broken list call rdf_list_problem first.
std::vector<rdf::Term> read_rdf_list(const ParsedRdf& doc, const rdf::Term& head) {
  const Vocabulary& v = vocabulary();
  std::vector<rdf::Term> members;
  std::unordered_set<rdf::Term, rdf::TermHash> walked;
  rdf::Term current = head;
  while (!current.is_null() && !current.is_literal() && current != v.rdf_nil) {
    // A rest chain that comes back stops here: every member was taken once.
    if (!walked.insert(current).second) break;
    rdf::Term first = doc.graph.object(current, v.rdf_first);
    // A node without rdf:first adds no member, but the walk goes on. A missing rdf:rest gives a
    // null term and ends the loop.
    if (!first.is_null()) members.push_back(std::move(first));
    current = doc.graph.object(current, v.rdf_rest);
  }
  return members;
}

namespace {
// Shared by integer_object and NodeView::integer, so both give the same answer for negative and
// very large values.
std::optional<std::uint64_t> unsigned_of(const std::optional<rdf::Term>& value) {
  if (!value) return std::nullopt;
  return count_value(*value);
}
}  // namespace

std::optional<std::uint64_t> integer_object(const ParsedRdf& doc, const rdf::Term& subject,
                                            const rdf::Term& predicate) {
  return unsigned_of(single_object(doc, subject, predicate));
}

// A missing value and one that is no boolean both count as false.
bool is_true_literal(const std::optional<rdf::Term>& value) {
  return value && boolean_value(*value).value_or(false);
}

bool is_true_object(const ParsedRdf& doc, const rdf::Term& subject, const rdf::Term& predicate) {
  return is_true_literal(single_object(doc, subject, predicate));
}

algebra::Path class_membership_path() { return vocabulary().class_path; }

// Searches with an explicit stack of pointers into expr, which must stay unchanged meanwhile. The
// first function found ends the search.
bool node_expr_has_function(const algebra::NodeExpr& expr) {
  std::vector<const algebra::NodeExpr*> stack{&expr};
  while (!stack.empty()) {
    const algebra::NodeExpr* e = stack.back();
    stack.pop_back();
    switch (e->kind()) {
      case algebra::NodeExprKind::Function: return true;
      // Only the input expression of a filter is searched, not the shape it filters by.
      case algebra::NodeExprKind::Filter: stack.push_back(&e->input()); break;
      case algebra::NodeExprKind::Intersection:
      case algebra::NodeExprKind::Union:
        for (const algebra::NodeExpr& m : e->members()) stack.push_back(&m);
        break;
      default: break;
    }
  }
  return false;
}

// Keeps one entry for each triple in graph order, so a predicate with two values appears twice.
std::vector<std::pair<std::string, rdf::Term>> non_vocabulary_properties(const ParsedRdf& doc,
                                                                          const rdf::Term& node) {
  std::vector<std::pair<std::string, rdf::Term>> out;
  if (node.is_null()) return out;
  for (const rdf::Triple& t : doc.graph.with_subject(node)) {
    std::string_view p = t.predicate.value();
    if (p.starts_with(kShaclNamespace) || p.starts_with(kRdfNamespace) ||
        p.starts_with(kRdfsNamespace) || p.starts_with(kOwlNamespace)) {
      continue;
    }
    out.emplace_back(std::string(p), t.object);
  }
  return out;
}

std::vector<std::string> literal_texts(const std::vector<rdf::Term>& terms) {
  std::vector<std::string> out;
  for (const rdf::Term& t : terms) {
    // Terms that are no literals are dropped, so the result may be shorter than the input and
    // positions need not match.
    if (t.is_literal()) out.emplace_back(t.value());
  }
  return out;
}

std::string node_text(const rdf::Term& node) {
  if (node.is_blank()) return "_:" + std::string(node.value());
  return "<" + std::string(node.value()) + ">";
}

// Orders nodes as their node_text forms would sort. IRIs come before blank nodes because '<' is
// less than '_'.
bool node_text_less(const rdf::Term& a, const rdf::Term& b) {
  // Compared without building the texts: an IRI's text goes on with '>'.
  if (a.is_blank() != b.is_blank()) return !a.is_blank();
  std::string_view x = a.value(), y = b.value();
  std::size_t n = std::min(x.size(), y.size());
  // A difference within the common length decides. Past this line one value is a prefix of the
  // other, or they are equal.
  if (int c = x.substr(0, n).compare(y.substr(0, n)); c != 0) return c < 0;
  if (x.size() == y.size()) return false;
  if (a.is_blank()) return x.size() < y.size();
  // The shorter IRI's text has '>' where the longer one goes on. "ab" sorts before "abc", as '>'
  // is less than 'c', but after "ab/", as '/' is less than '>'.
  if (x.size() < y.size()) return '>' < static_cast<unsigned char>(y[n]);
  return static_cast<unsigned char>(x[n]) < '>';
}

bool shape_order_less(const rdf::Term& a, const rdf::Term& b) {
  // Blank labels go by length first, so _:b2 comes before _:b10, which plain text order would
  // reverse. Labels of equal length and all other pairs use the text order.
  if (a.is_blank() && b.is_blank() && a.value().size() != b.value().size())
    return a.value().size() < b.value().size();
  return node_text_less(a, b);
}

NodeView::NodeView(const ParsedRdf& doc, const rdf::Term& node) {
  // The view of a null term or a literal is empty, so every read from it gives none.
  if (node.is_null() || node.is_literal()) return;
  // Triples come by value: moving their terms saves a reference count each.
  for (rdf::Triple t : doc.graph.with_subject(node)) {
    properties_.emplace_back(std::move(t.predicate), std::move(t.object));
  }
}

// Returns the earliest value in graph order. Further values are ignored, also by integer, which
// builds on this.
std::optional<rdf::Term> NodeView::first(const rdf::Term& predicate) const {
  for (const auto& [p, o] : properties_) {
    if (p == predicate) return o;
  }
  return std::nullopt;
}

std::vector<rdf::Term> NodeView::all(const rdf::Term& predicate) const {
  std::vector<rdf::Term> out;
  for (const auto& [p, o] : properties_) {
    if (p == predicate) out.push_back(o);
  }
  return out;
}

std::optional<std::uint64_t> NodeView::integer(const rdf::Term& predicate) const {
  return unsigned_of(first(predicate));
}

}  // namespace vezuzo::parse::lower
