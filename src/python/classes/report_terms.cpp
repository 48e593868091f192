/*
 * Orders a report graph's triples so that each result's details follow it, then converts them to
 * nested Python tuples. Ordering works on RDF terms alone and can run without the interpreter
 * lock; conversion needs the lock and keeps a map from term to tuple, so that a repeated term
 * shares one object. The conversion has two forms, one that adds the caller's label beside a blank
 * node's own and one that replaces it by a given name. ReportTermsCell joins ordering and the
 * first form and keeps the outcome.
 */
#include "python/classes/report_terms.h"

#include <deque>
#include <optional>
#include <string_view>

#include "base/flat_hash_table.h"
#include "engine/report/report_graph.h"
#include "python/classes/report_names.h"
#include "rdf/vocabulary.h"

namespace vezuzo::python::classes {
namespace {

using frame::PyRef;
using frame::Result;

constexpr std::string_view kShacl = "http://www.w3.org/ns/shacl#";

// Python decodes the bytes as UTF-8, and malformed bytes come back as an error. The length is
// passed, so the view needs no terminating null.
Result<PyRef> text(std::string_view value) {
  return frame::checked(PyUnicode_FromStringAndSize(value.data(), static_cast<Py_ssize_t>(value.size())));
}

Result<PyRef> text_or_none(std::string_view value, bool none) {
  if (none) return PyRef::borrow(Py_None);
  return text(value);
}

// PyTuple_SetItem takes over the reference it is given, hence the release: the callers' PyRefs are
// empty afterwards. The tuple is allocated first, so if that fails the items still own their
// references.
Result<PyRef> tuple_of(std::initializer_list<PyRef*> items) {
  PY_ASSIGN_OR_RETURN(PyRef tuple, frame::checked(PyTuple_New(static_cast<Py_ssize_t>(items.size()))));
  Py_ssize_t at = 0;
  for (PyRef* item : items) PyTuple_SetItem(tuple.get(), at++, item->release());
  return tuple;
}

// The numeric value of the term's kind becomes the first tuple entry, so renumbering that enum
// changes what Python receives. A literal "hi" tagged en gives (2, "hi", None, "en"), a plain "hi"
// gives (2, "hi", None, None), and an integer literal keeps its datatype IRI in third place.
Result<PyRef> term_tuple(const rdf::Term& term, const ReportTerms& terms) {
  PY_ASSIGN_OR_RETURN(PyRef kind, frame::checked(PyLong_FromLong(static_cast<long>(term.kind()))));
  PY_ASSIGN_OR_RETURN(PyRef value, text(term.value()));
  if (term.is_iri()) return tuple_of({&kind, &value});
  if (term.is_blank()) {
    auto written = terms.caller_labels.find(term);
    PY_ASSIGN_OR_RETURN(PyRef label, written == terms.caller_labels.end() ? PyRef::borrow(Py_None) : text(written->second));
    return tuple_of({&kind, &value, &label});
  }
  const std::string_view datatype = term.datatype_iri();
  PY_ASSIGN_OR_RETURN(PyRef type, text_or_none(datatype, term.has_language() || datatype == rdf::kXsdString));
  PY_ASSIGN_OR_RETURN(PyRef language, text_or_none(term.language(), !term.has_language()));
  return tuple_of({&kind, &value, &type, &language});
}

}  // namespace

ReportTerms order_report_terms(const rdf::Graph& report, const rdf::WrittenLabels& caller_labels,
                               const LabelMap* shapes_labels) {
  ReportTerms out = order_report_triples(report);
  out.caller_labels = caller_labels_in(report, caller_labels, shapes_labels);
  return out;
}

ReportTerms order_report_triples(const rdf::Graph& report) {
  ReportTerms out;
  out.report = report::report_node_of(report);
  out.triples.reserve(report.size());
  // Nodes already expanded or waiting to be. Each subject is expanded once with all its triples,
  // which keeps a triple from being written twice and ends the walk on cyclic blank nodes.
  base::FlatHashSet<rdf::Term, rdf::TermHash> done;
  // A node's triples, then those of the blank nodes it leads to, breadth
  // first: path lists can be long, so no recursion.
  auto emit_from = [&](const rdf::Term& start) {
    std::deque<rdf::Term> waiting{start};
    done.insert(start);
    while (!waiting.empty()) {
      // Moved out before the pop, which destroys the queue's front element.
      const rdf::Term node = std::move(waiting.front());
      waiting.pop_front();
      for (const rdf::Triple& triple : report.with_subject(node)) {
        out.triples.push_back(triple);
        // IRI objects are not followed, so a result does not pull in the triples of a named shape
        // or focus node.
        if (triple.object.is_blank() && done.insert(triple.object).second) waiting.push_back(triple.object);
      }
    }
  };
  if (!out.report.is_null()) {
    done.insert(out.report);
    const rdf::Term result = rdf::Term::iri(std::string(kShacl) + "result");
    std::vector<rdf::Term> results;
    // The report node's own triples all come first, and its blank results are gathered for later.
    // With results a and b, where a leads to path node p, the order is the report's triples, then
    // those of a, p and b.
    for (const rdf::Triple& triple : report.with_subject(out.report)) {
      out.triples.push_back(triple);
      if (triple.predicate == result && triple.object.is_blank()) results.push_back(triple.object);
    }
    for (const rdf::Term& node : results) {
      // A result may already have been written as a blank node reached from an earlier result.
      if (!done.contains(node)) emit_from(node);
    }
  }
  // Since no triple is written twice, a smaller count means some subject was not reached, such as
  // a result that is an IRI.
  if (out.triples.size() < report.size()) {
    // Not reached from the report node: kept in graph order all the same.
    for (const rdf::Triple& triple : report) {
      if (!done.contains(triple.subject)) emit_from(triple.subject);
    }
  }
  return out;
}

// (report node or None, [(s, p, o), ...]) with each term made by term_object.
template <typename TermObject>
Result<PyRef> triples_to_python(const ReportTerms& terms, TermObject& term_object) {
  // The list starts with empty slots that PyList_SetItem fills, taking over each reference. On an
  // early return the partly filled list is released, which Python allows.
  PY_ASSIGN_OR_RETURN(PyRef list, frame::checked(PyList_New(static_cast<Py_ssize_t>(terms.triples.size()))));
  for (std::size_t i = 0; i < terms.triples.size(); ++i) {
    const rdf::Triple& triple = terms.triples[i];
    PY_ASSIGN_OR_RETURN(PyRef s, term_object(triple.subject));
    PY_ASSIGN_OR_RETURN(PyRef p, term_object(triple.predicate));
    PY_ASSIGN_OR_RETURN(PyRef o, term_object(triple.object));
    PY_ASSIGN_OR_RETURN(PyRef item, tuple_of({&s, &p, &o}));
    PyList_SetItem(list.get(), static_cast<Py_ssize_t>(i), item.release());
  }
  PY_ASSIGN_OR_RETURN(PyRef report, terms.report.is_null() ? PyRef::borrow(Py_None) : term_object(terms.report));
  return tuple_of({&report, &list});
}

Result<PyRef> report_terms_to_python(const ReportTerms& terms) {
  // Terms repeat (predicates, shapes, components): each is made once.
  base::FlatHashMap<rdf::Term, PyRef, rdf::TermHash> made;
  auto term_object = [&](const rdf::Term& term) -> Result<PyRef> {
    auto [slot, fresh] = made.try_emplace(term);
    if (fresh) {
      Result<PyRef> tuple = term_tuple(term, terms);
      if (!tuple.ok()) {
        // Without this the map would keep an empty entry, and a later lookup of the term would
        // share a null reference.
        made.erase(term);
        return tuple;
      }
      slot->second = std::move(tuple).value();
    }
    return slot->second.share();
  };
  return triples_to_python(terms, term_object);
}

Result<PyRef> named_report_terms_to_python(const ReportTerms& terms, const report::BlankNames& names,
                                           const report::MentionedMessages& messages) {
  base::FlatHashMap<rdf::Term, PyRef, rdf::TermHash> made;
  std::string label;
  auto term_object = [&](const rdf::Term& term) -> Result<PyRef> {
    auto found = made.find(term);
    if (found != made.end()) return found->second.share();
    PyRef tuple;
    // The blank node's tuple is built here and not by term_tuple, so this form never reads
    // terms.caller_labels and works on the outcome of order_report_triples.
    if (term.is_blank()) {
      label.clear();
      names.append_label(label, term);
      PY_ASSIGN_OR_RETURN(PyRef kind, frame::checked(PyLong_FromLong(static_cast<long>(term.kind()))));
      PY_ASSIGN_OR_RETURN(PyRef value, text(label));
      PY_ASSIGN_OR_RETURN(tuple, tuple_of({&kind, &value}));
    } else if (auto message = term.is_literal() && !messages.empty() ? messages.find(term) : messages.end();
               message != messages.end()) {
      // A message that mentions blank nodes has its text rebuilt with the same names, so message
      // and graph agree. The tuple is stored under the original term, so a repeated message is
      // rebuilt only once.
      label.clear();
      report::append_named_message(label, term.value(), message->second, names);
      PY_ASSIGN_OR_RETURN(tuple, term_tuple(report::literal_with_text(term, label), terms));
    } else {
      PY_ASSIGN_OR_RETURN(tuple, term_tuple(term, terms));
    }
    made.emplace(term, tuple.share());
    return tuple;
  };
  return triples_to_python(terms, term_object);
}

Result<PyRef> ReportTermsCell::get(const rdf::Graph& report, const rdf::WrittenLabels& caller_labels,
                                   const LabelMap* shapes_labels) {
  if (value_) return value_.share();
  // The interpreter lock is given up before the mutex is taken. Waiting for the mutex while
  // holding it could deadlock with a thread that owns the mutex and wants the interpreter lock
  // back. The pointer stays valid because computed_ is set once and not reset.
  const ReportTerms* terms = frame::without_lock([&] {
    std::lock_guard lock(compute_mutex_);
    if (!computed_) computed_ = order_report_terms(report, caller_labels, shapes_labels);
    return &*computed_;
  });
  // Read-only from here on: the cell keeps it until the record goes.
  PY_ASSIGN_OR_RETURN(PyRef value, report_terms_to_python(*terms));
  // Another reader may have stored its value while this one was ordering or converting. Keeping
  // the first gives all callers the same object.
  if (!value_) value_ = std::move(value);
  return value_.share();
}

}  // namespace vezuzo::python::classes
