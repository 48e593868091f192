/*
 * Describes a blank-node shape in two ways: by copying its triples into the report graph and by
 * writing them on one line of text. The copy walks blank nodes with a list of waiting nodes and a
 * set that the caller keeps across shapes. The text comes from a recursive writer in which nodes,
 * values and lists call one another, sharing one value budget and one set of nodes now being
 * written. That set ends cycles, while the depth passed down limits nesting.
 */
#include "engine/report/shape_description.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "rdf/vocabulary.h"
#include "rdf/write/ntriples_writer.h"
#include "rdf/write/turtle_writer.h"

namespace vezuzo::report {
namespace {

constexpr std::string_view kShacl = "http://www.w3.org/ns/shacl#";
constexpr std::string_view kShPath = "http://www.w3.org/ns/shacl#path";
// Nesting levels the line opens, and the values it shows in all.
constexpr std::size_t kShownDepth = 4;
constexpr std::size_t kShownValues = 48;

// Decides whether a SHACL name may be shortened to the sh: form. An empty name, a leading digit or
// a character such as a hyphen or slash makes it keep the full IRI.
bool is_plain_name(std::string_view local) {
  if (local.empty() || (local[0] >= '0' && local[0] <= '9')) return false;
  for (char c : local) {
    if (!(c >= '0' && c <= '9') && c != '_' && !((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
  }
  return true;
}

// Good for one line only, because the budget and the mark are never reset. It keeps references, so
// the graph, the names and the output must outlive it.
class DescriptionWriter {
 public:
  DescriptionWriter(const rdf::Graph& graph, const BlankNames& names, std::string& out)
      : graph_(graph), names_(names), out_(out) {}

  // Writes one bracketed node. The subject stays in open_ only while its brackets are open: met
  // inside itself it becomes a label, but met again beside itself it is opened afresh.
  void node(const rdf::Term& subject, std::size_t depth) {
    open_.insert(subject);
    out_ += '[';
    rdf::Term last;
    for (const rdf::Triple& triple : shown_order(subject)) {
      // Leaves the loop rather than the method, so the bracket is still closed and the node still
      // leaves open_.
      if (!spend()) break;
      // The sorted order puts equal predicates side by side, so two values of sh:class read as
      // "sh:class ex:A, ex:B" with the predicate written once.
      if (triple.predicate == last) {
        out_ += ", ";
      } else {
        if (!last.is_null()) out_ += " ;";
        out_ += ' ';
        predicate(triple.predicate);
        out_ += ' ';
        last = triple.predicate;
      }
      value(triple.object, depth);
    }
    out_ += " ]";
    open_.erase(subject);
  }

 private:
  // rdf:type, then sh:path, then the other predicates by IRI, each one's
  // values in the graph's order: the line does not follow the order the
  // shapes came in (a document's, or that of an rdflib graph's writer).
  std::vector<rdf::Triple> shown_order(const rdf::Term& subject) const {
    std::vector<rdf::Triple> triples = graph_.with_subject(subject).to_vector();
    auto rank = [](const rdf::Term& predicate) {
      if (predicate.value() == rdf::kRdfType) return 0;
      return predicate.value() == kShPath ? 1 : 2;
    };
    std::stable_sort(triples.begin(), triples.end(), [&](const rdf::Triple& a, const rdf::Triple& b) {
      const int ra = rank(a.predicate), rb = rank(b.predicate);
      if (ra != rb) return ra < rb;
      return a.predicate.value() < b.predicate.value();
    });
    return triples;
  }

  // False, with the mark written once, when the budget is spent.
  bool spend() {
    // Each triple and each list member costs one. A sh:in list of three members therefore costs
    // four: one for the triple and three inside the parentheses.
    if (left_ > 0) {
      --left_;
      return true;
    }
    // Enclosing nodes and lists also find the budget spent as they resume, and the flag keeps them
    // from repeating the mark.
    if (!marked_) out_ += " \u2026";
    marked_ = true;
    return false;
  }

  void predicate(const rdf::Term& iri) {
    if (iri.value() == rdf::kRdfType) {
      out_ += 'a';
    } else {
      value(iri, 0);
    }
  }

  // Tries the short forms first and opens a blank node last. One that is already open or has no
  // triples is shown by its label.
  void value(const rdf::Term& term, std::size_t depth) {
    if (term.is_iri() && term.value().starts_with(kShacl) && is_plain_name(term.value().substr(kShacl.size()))) {
      out_ += "sh:";
      out_ += term.value().substr(kShacl.size());
      return;
    }
    if (term.is_literal() && has_bare_turtle_form(term)) {
      out_ += term.value();
      return;
    }
    if (!term.is_blank() || open_.contains(term) || graph_.with_subject(term).empty()) {
      append_shown_term(out_, term, names_);
      return;
    }
    // The shape itself is at depth 0, so nodes at depths 1 to 3 are opened, and a blank node found
    // inside depth 3 gives 3 + 1 >= 4 and is only hinted at. Lists use up a level as well.
    if (depth + 1 >= kShownDepth) {
      out_ += "[ \u2026 ]";
      return;
    }
    if (!graph_.with_subject_predicate(term, first_).empty()) {
      list(term, depth + 1);
    } else {
      node(term, depth + 1);
    }
  }

  void list(const rdf::Term& head, std::size_t depth) {
    out_ += '(';
    std::vector<rdf::Term> cells;
    rdf::Term cell = head;
    // The walk ends at rdf:nil, which is an IRI, at a missing rest, or at a cell already open, so
    // a list whose tail links back to itself still ends.
    while (cell.is_blank() && !open_.contains(cell)) {
      rdf::Term member = graph_.object(cell, first_);
      if (member.is_null() || !spend()) break;
      open_.insert(cell);
      cells.push_back(cell);
      out_ += ' ';
      value(member, depth);
      cell = graph_.object(cell, rest_);
    }
    // Cells stay open until the whole list is written, since a later cell or member may point back
    // to an earlier one.
    for (const rdf::Term& walked : cells) open_.erase(walked);
    out_ += " )";
  }

  const rdf::Graph& graph_;
  const BlankNames& names_;
  std::string& out_;
  const rdf::Term first_ = rdf::Term::iri(rdf::kRdfFirst);
  const rdf::Term rest_ = rdf::Term::iri(rdf::kRdfRest);
  base::FlatHashSet<rdf::Term, rdf::TermHash> open_;
  std::size_t left_ = kShownValues;
  bool marked_ = false;
};

}  // namespace

// The caller passes the same set for each shape of a report, so structure shared by two shapes is
// copied once.
void copy_shape_description(const rdf::Graph& shapes, const rdf::Term& shape, rdf::Graph& report,
                            base::FlatHashSet<rdf::Term, rdf::TermHash>& described) {
  if (!shape.is_blank() || !described.insert(shape).second) return;
  std::vector<rdf::Term> waiting{shape};
  while (!waiting.empty()) {
    const rdf::Term node = std::move(waiting.back());
    waiting.pop_back();
    for (const rdf::Triple& triple : shapes.with_subject(node)) {
      report.insert(triple);
      // A node is marked when it is queued, not when it is taken out, so two links to it can't
      // queue it twice.
      if (triple.object.is_blank() && described.insert(triple.object).second) waiting.push_back(triple.object);
    }
  }
}

void append_shape_description(std::string& out, const rdf::Graph& graph, const rdf::Term& shape,
                              const BlankNames& names) {
  if (!shape.is_blank() || graph.with_subject(shape).empty()) {
    append_shown_term(out, shape, names);
    return;
  }
  DescriptionWriter(graph, names, out).node(shape, 0);
}

bool has_bare_turtle_form(const rdf::Term& literal) {
  // Doubles keep their quotes, as the report has always written them.
  return literal.is_literal() && literal.datatype_iri() != rdf::kXsdDouble && rdf::has_bare_form(literal);
}

void append_shown_term(std::string& out, const rdf::Term& term, const BlankNames& names) {
  if (term.is_blank()) {
    out += "_:";
    names.append_label(out, term);
    return;
  }
  rdf::append_term(out, term, rdf::LiteralEscapes::Full);
}

}  // namespace vezuzo::report
