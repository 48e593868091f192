/*
 * Writes one report, in one of five formats, from the results of one or more calls. With the lock
 * held, `write_report` converts the arguments and takes a reference to each result; without it,
 * `NamedParts` settles the blank nodes' names across the results and `write` renders the document
 * or orders the terms. Python objects are made once the lock is back. The later steps lean on two
 * checks made early: at least one result, and one index per result.
 */
#include "python/calls/report_documents.h"

#include <algorithm>
#include <array>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/report/report_documents.h"
#include "engine/report/message_names.h"
#include "engine/report/report_json.h"
#include "engine/report/summaries.h"
#include "python/classes/report_names.h"
#include "python/classes/report_terms.h"
#include "python/classes/w3c_result.h"
#include "python/frame/adapters.h"
#include "python/frame/arguments.h"
#include "python/frame/conversions.h"
#include "python/frame/field_getters.h"

namespace vezuzo::python::calls {
namespace {

using classes::W3cResultRecord;
using frame::PyRef;
using frame::Result;

constexpr const char* kParams[] = {"results", "format", "conforms", "indexes", "shared_labels", "prefixes"};
const frame::ArgumentSpec kWriteReport{"_write_report", nullptr, kParams, 3};

// A format added here without a branch in `write` would fall into its last else and be treated as
// "terms".
constexpr std::string_view kFormats[] = {"text", "json", "turtle", "nt", "terms"};

// A result held for the call: the object kept alive, its record borrowed.
struct HeldResult {
  // An owned reference, so `argument.record` stays valid even if another thread empties the
  // caller's list while the lock is released.
  PyRef object;
  frame::ClassArgument<W3cResultRecord> argument;
};

Result<PyRef> item_of(PyObject* sequence, Py_ssize_t at) {
  return frame::checked(PySequence_GetItem(sequence, at));
}

// A str is itself a sequence in Python, so it is refused explicitly. Without that, the item "ex"
// in `prefixes` would pass as the prefix e with the namespace x.
Result<Py_ssize_t> length_of(std::string_view name, PyObject* object) {
  if (PyUnicode_Check(object) || !PySequence_Check(object)) {
    return frame::add_argument_note(name, frame::downcast_error(object, "Sequence"));
  }
  Py_ssize_t length = PySequence_Size(object);
  if (length < 0) return frame::CallError::fetch();
  return length;
}

Result<std::vector<HeldResult>> held_results(PyObject* slot) {
  PY_ASSIGN_OR_RETURN(Py_ssize_t length, length_of("results", slot));
  // An empty sequence stops here, because `write` and the naming of terms take parts.front()
  // without asking.
  if (length == 0) return frame::add_argument_note("results", frame::CallError::value_error("no results given"));
  std::vector<HeldResult> held;
  held.reserve(static_cast<std::size_t>(length));
  for (Py_ssize_t i = 0; i < length; ++i) {
    PY_ASSIGN_OR_RETURN(PyRef item, item_of(slot, i));
    PY_ASSIGN_OR_RETURN(auto argument,
                        frame::class_argument<W3cResultRecord>("results", item.get(), classes::w3c_result_class));
    held.push_back(HeldResult{std::move(item), std::move(argument)});
  }
  return held;
}

// Omitted or None gives each result its position: 0, 1, 2 for three of them. A given sequence must
// match in length, because `NamedParts` reads indexes[i] for each result unchecked.
Result<std::vector<std::size_t>> indexes_argument(PyObject* slot, std::size_t count) {
  std::vector<std::size_t> indexes;
  if (!slot || slot == Py_None) {
    for (std::size_t i = 0; i < count; ++i) indexes.push_back(i);
    return indexes;
  }
  PY_ASSIGN_OR_RETURN(Py_ssize_t length, length_of("indexes", slot));
  if (static_cast<std::size_t>(length) != count) {
    return frame::add_argument_note(
        "indexes", frame::CallError::value_error("expected one index per result, got " + std::to_string(length)));
  }
  for (Py_ssize_t i = 0; i < length; ++i) {
    PY_ASSIGN_OR_RETURN(PyRef item, item_of(slot, i));
    // Capped at UINT32_MAX, so the cast to size_t below loses nothing even where size_t has 32
    // bits.
    Result<std::uint64_t> index = frame::integer_value(item.get(), UINT32_MAX);
    if (!index.ok()) return frame::add_argument_note("indexes", index.take_error());
    indexes.push_back(static_cast<std::size_t>(index.value()));
  }
  return indexes;
}

Result<report::PrefixDeclarations> prefixes_argument(PyObject* slot) {
  report::PrefixDeclarations prefixes;
  if (!slot || slot == Py_None) return prefixes;
  PY_ASSIGN_OR_RETURN(Py_ssize_t length, length_of("prefixes", slot));
  for (Py_ssize_t i = 0; i < length; ++i) {
    PY_ASSIGN_OR_RETURN(PyRef pair, item_of(slot, i));
    PY_ASSIGN_OR_RETURN(Py_ssize_t size, length_of("prefixes", pair.get()));
    if (size != 2) {
      return frame::add_argument_note(
          "prefixes", frame::CallError::value_error("expected (prefix, namespace) pairs, got one of " +
                                                    std::to_string(size) + " items"));
    }
    PY_ASSIGN_OR_RETURN(PyRef prefix, item_of(pair.get(), 0));
    PY_ASSIGN_OR_RETURN(PyRef ns, item_of(pair.get(), 1));
    Result<std::string> prefix_text = frame::text_value(prefix.get());
    if (!prefix_text.ok()) return frame::add_argument_note("prefixes", prefix_text.take_error());
    Result<std::string> ns_text = frame::text_value(ns.get());
    if (!ns_text.ok()) return frame::add_argument_note("prefixes", ns_text.take_error());
    prefixes.emplace_back(std::move(prefix_text).value(), std::move(ns_text).value());
  }
  return prefixes;
}

// The parts of one report and the names of their blank nodes.
class NamedParts {
 public:
  // Works in passes because each needs the one before complete: the labels the callers wrote in
  // all results, then a namer per result, then the parts that refer to the namers. A label written
  // in the last result's document must be known before the first result's own nodes are named, or
  // two different nodes could end up under one name.
  NamedParts(const std::vector<HeldResult>& held, const std::vector<std::size_t>& indexes,
             const std::vector<std::string>& shared) {
    for (const std::string& label : shared) shared_.insert(label);
    std::vector<classes::LabelMap> callers;
    for (const HeldResult& result : held) {
      const W3cResultRecord& record = *result.argument.record;
      // The shapes map can be null, as for a PreparedValidator made without keep_shapes_labels, so
      // it is passed as a pointer.
      callers.push_back(classes::caller_labels_in(record.report, record.caller_labels, record.shapes_labels.get(),
                                                  record.results));
      for (const auto& [node, label] : callers.back()) taken_.insert(label);
    }
    for (std::size_t i = 0; i < held.size(); ++i) {
      // The map can be moved away, since the loop above has already put its labels into `taken_`.
      names_.emplace_back(std::move(callers[i]), indexes[i], taken_, shared_);
    }
    for (std::size_t i = 0; i < held.size(); ++i) {
      const W3cResultRecord& record = *held[i].argument.record;
      // Borrows the record and the namer, so a copied NamedParts would have parts that still refer
      // to the original's namers.
      parts_.push_back(report::ReportPart{record.results, record.report, record.paths, names_[i]});
    }
  }

  std::span<const report::ReportPart> parts() const { return parts_; }

 private:
  classes::LabelSet taken_;
  classes::LabelSet shared_;
  // A deque grows at its end without moving its elements, so references to them stay good.
  std::deque<classes::CallerNames> names_;  // the parts point at them
  std::vector<report::ReportPart> parts_;
};

// Either a text or the ordered terms with their names.
struct Written {
  std::string text;
  // Set only for "terms", which is how `write_report` tells terms from a finished document.
  std::optional<classes::ReportTerms> terms;
  // Set only when several results were merged into one graph; it travels with the terms because
  // the choice of names depends on it.
  std::optional<rdf::Graph> merged;
  // The graph's messages that mention blank nodes.
  report::MentionedMessages messages;
};

// Text and JSON are rendered from the parts themselves; the other three formats need a single
// graph, so only they pay for a merge. `format` has already been checked against kFormats, and
// `parts` holds at least one entry.
Written write(const std::string& format, bool conforms, std::span<const report::ReportPart> parts,
              const report::PrefixDeclarations& prefixes) {
  Written out;
  if (format == "text") {
    out.text = report::render_w3c_results_text(conforms, parts);
    return out;
  }
  if (format == "json") {
    out.text = report::write_report_json(conforms, parts);
    return out;
  }
  // One part is its own report graph; several are merged, each node under its name.
  const rdf::Graph* graph = &parts.front().graph;
  const report::BlankNames* names = &parts.front().names;
  if (parts.size() > 1) {
    out.merged = report::merge_report_graphs(conforms, parts, &out.messages);
    graph = &*out.merged;
    // Merged nodes already carry their final names, so they are written under their own labels; a
    // part's namer would rename them a second time.
    names = &report::own_blank_names();
  } else {
    out.messages = report::mentioned_messages(parts.front().results);
  }
  if (format == "turtle") {
    out.text = report::write_report_turtle(*graph, *names, prefixes, &out.messages);
  } else if (format == "nt") {
    out.text = report::write_report_ntriples(*graph, *names, &out.messages);
  } else {
    out.terms = classes::order_report_triples(*graph);
  }
  return out;
}

PyObject* write_report(PyObject*, PyObject* args, PyObject* kwargs) {
  return frame::object_frame([&]() -> Result<PyRef> {
    std::array<PyObject*, 6> s{};
    PY_TRY(frame::bind_arguments(kWriteReport, args, kwargs, s));
    PY_ASSIGN_OR_RETURN(std::vector<HeldResult> held, held_results(s[0]));
    PY_ASSIGN_OR_RETURN(std::string format, frame::text_argument("format", s[1], ""));
    if (std::find(std::begin(kFormats), std::end(kFormats), format) == std::end(kFormats)) {
      return frame::add_argument_note(
          "format", frame::CallError::value_error("unknown report format '" + format +
                                                  "'; expected 'text', 'json', 'turtle', 'nt' or 'terms'"));
    }
    PY_ASSIGN_OR_RETURN(bool conforms, frame::flag_argument("conforms", s[2], true));
    PY_ASSIGN_OR_RETURN(std::vector<std::size_t> indexes, indexes_argument(s[3], held.size()));
    PY_ASSIGN_OR_RETURN(std::vector<std::string> shared, frame::text_sequence_argument("shared_labels", s[4]));
    PY_ASSIGN_OR_RETURN(report::PrefixDeclarations prefixes, prefixes_argument(s[5]));
    // Many results make long documents: written without the lock (the
    // records are borrowed and do not change).
    std::optional<NamedParts> named;
    Written written = frame::without_lock([&] {
      // Built in place and held outside the lambda, because the names are still read below, after
      // `write` has returned.
      named.emplace(held, indexes, shared);
      return write(format, conforms, named->parts(), prefixes);
    });
    if (format == "text") return frame::to_python(written.text);
    if (!written.terms) {
      // Documents go to files and pipes: bytes, with no text decoded in between.
      return frame::checked(
          PyBytes_FromStringAndSize(written.text.data(), static_cast<Py_ssize_t>(written.text.size())));
    }
    // Must repeat the choice `write` made: with three results the merged graph's own labels, with
    // one the part's namer. The terms were ordered without any names applied, so the wrong choice
    // here would mislabel the nodes.
    const report::BlankNames& names =
        written.merged ? report::own_blank_names() : named->parts().front().names;
    return classes::named_report_terms_to_python(*written.terms, names, written.messages);
  });
}

}  // namespace

PyMethodDef write_report_def = {
    "_write_report", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(write_report)),
    METH_VARARGS | METH_KEYWORDS,
    "_write_report(results, format, conforms, indexes=None, shared_labels=None, prefixes=None)\n--\n\n"
    "One report from the `W3cResult`s of one or more calls (a dataset's graphs,\n"
    "each validated apart), in the order given, with `conforms` its verdict,\n"
    "written as `format`: \"text\" (the summary, a str), \"json\", \"turtle\",\n"
    "\"nt\" (UTF-8 bytes), or \"terms\" ((report_node, [(s, p, o), ...]) as\n"
    "`_report_terms` gives them, a blank node as (1, label)). A blank node the caller's documents wrote is\n"
    "named as they wrote it; the module's own nodes keep their labels, led by\n"
    "\"p{i}\" for the result at index i past 0 (`indexes`, default 0, 1, ...)\n"
    "unless listed in `shared_labels`, and with \"_\" added while the caller\n"
    "wrote the label too. Turtle uses the `prefixes` ((prefix, namespace)\n"
    "pairs) it needs. A report of several results is one graph: the first\n"
    "one's report node stands for all, and a node several name alike is one\n"
    "node."};

}  // namespace vezuzo::python::calls
