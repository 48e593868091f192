/*
 * Converts the arguments of a Python call into the C++ values a run needs. Sources and run options
 * take two stages: raw_input and run_option_texts read the Python objects, then resolved and
 * parse_run_options interpret what was read without touching those objects. The optional numbers
 * are read in a single stage, where a null slot or None means not given. Conversions stop at their
 * first failure, so the order of the reads decides which error is seen when several arguments are
 * bad.
 */
#include "python/calls/call_arguments.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <optional>

#include "python/frame/conversions.h"
#include "python/inputs/input_arguments.h"

namespace vezuzo::python::calls {

using frame::PyRef;

frame::Result<RawInput> raw_input(const char* bytes_name, PyObject* bytes, const char* path_name, PyObject* path,
                                  const char* format_name, PyObject* format) {
  RawInput raw;
  PY_ASSIGN_OR_RETURN(raw.bytes, inputs::bytes_argument(bytes_name, bytes));
  PY_ASSIGN_OR_RETURN(raw.path, inputs::path_argument(path_name, path));
  PY_ASSIGN_OR_RETURN(raw.format, frame::text_argument(format_name, format, "auto"));
  return raw;
}

// Takes raw by value so that the bytes and the path can be moved on rather than copied; the format
// is only read.
frame::Result<inputs::InputSource> resolved(RawInput raw, const char* label) {
  return inputs::or_value_error(
      inputs::resolve_input_source(std::move(raw.bytes), std::move(raw.path), raw.format, label));
}

// Slots are matched by position alone, from graph_mode at s[0] to on_unsupported at s[5], so the
// caller's order must stay in step with these indexes. The span type fixes their number at six.
frame::Result<RunOptionTexts> run_option_texts(std::span<PyObject* const, 6> s) {
  RunOptionTexts texts;
  PY_ASSIGN_OR_RETURN(texts.graph_mode, frame::text_argument("graph_mode", s[0], inputs::kDefaultGraphMode));
  PY_ASSIGN_OR_RETURN(texts.entry_shape_names, frame::text_sequence_argument("entry_shape_names", s[1]));
  PY_ASSIGN_OR_RETURN(texts.run_infer, frame::flag_argument("run_infer", s[2], inputs::kDefaultRunInfer));
  PY_ASSIGN_OR_RETURN(texts.minimum_severity,
                      frame::text_argument("minimum_severity", s[3], inputs::kDefaultMinimumSeverity));
  PY_ASSIGN_OR_RETURN(texts.sort_results, frame::flag_argument("sort_results", s[4], inputs::kDefaultSortResults));
  PY_ASSIGN_OR_RETURN(texts.on_unsupported,
                      frame::text_argument("on_unsupported", s[5], inputs::kDefaultOnUnsupported));
  return texts;
}

frame::Result<RunOptions> parse_run_options(RunOptionTexts texts) {
  RunOptions options;
  PY_ASSIGN_OR_RETURN(options.graph_mode, inputs::or_value_error(inputs::parse_graph_mode(texts.graph_mode)));
  PY_ASSIGN_OR_RETURN(options.minimum_severity,
                      inputs::or_value_error(inputs::parse_minimum_severity(texts.minimum_severity)));
  PY_ASSIGN_OR_RETURN(inputs::UnsupportedPolicy policy,
                      inputs::or_value_error(inputs::parse_on_unsupported(texts.on_unsupported)));
  // The policy is reduced to a yes or no here: Error makes the run strict, and any other accepted
  // policy does not.
  options.strict = policy == inputs::UnsupportedPolicy::Error;
  options.run_infer = texts.run_infer;
  options.entry_shape_names = std::move(texts.entry_shape_names);
  options.sort_results = texts.sort_results;
  return options;
}

frame::Result<std::optional<std::size_t>> max_results_argument(PyObject* slot) {
  if (!slot || slot == Py_None) return std::optional<std::size_t>();
  if (PyLong_Check(slot)) {
    int overflow = 0;
    long long value = PyLong_AsLongLongAndOverflow(slot, &overflow);
    // -1 is both a possible value and this call's error mark, so only a pending Python exception
    // tells that the conversion failed.
    if (value == -1 && PyErr_Occurred()) return frame::CallError::fetch();
    if (overflow < 0 || value < 0) {
      PyRef shown = PyRef::steal(PyObject_Repr(slot));
      const char* text = shown ? PyUnicode_AsUTF8AndSize(shown.get(), nullptr) : nullptr;
      if (!text) return frame::CallError::fetch();
      return frame::CallError::value_error(std::string("max_results must be at least 0, not ") + text);
    }
  }
  PY_ASSIGN_OR_RETURN(std::uint64_t count, frame::u64_argument("max_results", slot));
  return std::optional<std::size_t>(static_cast<std::size_t>(count));
}

vezuzo::session::RequestSources request_sources(const inputs::InputSource& data,
                                                const std::optional<inputs::InputSource>& shapes,
                                                const std::optional<std::string>& base) {
  vezuzo::session::RequestSources sources;
  sources.data = inputs::document_source(data);
  if (shapes) sources.shapes = inputs::document_source(*shapes);
  sources.base = base;
  return sources;
}

namespace {

frame::Result<std::optional<std::uint64_t>> positive_count(const char* name, PyObject* slot) {
  if (!slot || slot == Py_None) return std::optional<std::uint64_t>();
  PY_ASSIGN_OR_RETURN(std::uint64_t value, frame::u64_argument(name, slot));
  // Zero is refused rather than read as "no limit"; leaving the argument out or passing None is
  // the way to set none.
  if (value == 0) return frame::CallError::value_error(std::string(name) + " must be at least 1, not 0");
  return std::optional<std::uint64_t>(value);
}

frame::Result<std::optional<std::chrono::milliseconds>> positive_seconds(const char* name, PyObject* slot) {
  if (!slot || slot == Py_None) return std::optional<std::chrono::milliseconds>();
  // bool is tested by itself because Python's bool is a kind of int: True would pass the number
  // check and be read as one second.
  if (PyBool_Check(slot) || !PyNumber_Check(slot)) {
    return frame::add_argument_note(name, frame::downcast_error(slot, "float"));
  }
  const double seconds = PyFloat_AsDouble(slot);
  if (seconds == -1.0 && PyErr_Occurred()) return frame::add_argument_note(name, frame::CallError::fetch());
  // About 31 years: past that a budget means no budget.
  constexpr double kLongest = 1e9;
  // Written as a negation so that NaN, for which the comparison is false, is refused along with
  // zero and negative values. Infinity is caught by the upper bound.
  if (!(seconds > 0) || seconds > kLongest) {
    // The UTF-8 text belongs to the string object held by shown, so shown must stay alive until
    // the message has been built.
    PyRef shown = PyRef::steal(PyObject_Repr(slot));
    const char* text = shown ? PyUnicode_AsUTF8AndSize(shown.get(), nullptr) : nullptr;
    if (!text) return frame::CallError::fetch();
    return frame::CallError::value_error(std::string(name) + " must be a number of seconds above 0 and at most 1e9, not " +
                                         text);
  }
  // Rounds up so that a tiny positive budget does not become zero: 0.0001 seconds is 0.1 ms and
  // gives 1, while 2.5 seconds gives 2500. The upper bound of 1e9 seconds keeps the product at
  // 1e12, well within 64 bits.
  const auto millis = static_cast<std::int64_t>(std::ceil(seconds * 1000.0));
  return std::optional<std::chrono::milliseconds>(std::chrono::milliseconds(millis));
}

}  // namespace

frame::Result<rules::InferenceLimits> inference_limits(PyObject* passes, PyObject* triples, PyObject* seconds) {
  rules::InferenceLimits limits;
  // The entries of kLimitParams name the arguments in error messages, so that table must keep the
  // order passes, triples, seconds.
  PY_ASSIGN_OR_RETURN(std::optional<std::uint64_t> max_passes, positive_count(kLimitParams[0], passes));
  PY_ASSIGN_OR_RETURN(std::optional<std::uint64_t> max_triples, positive_count(kLimitParams[1], triples));
  PY_ASSIGN_OR_RETURN(std::optional<std::chrono::milliseconds> budget, positive_seconds(kLimitParams[2], seconds));
  // A limit that was not given is left untouched, so the default of InferenceLimits stays in force
  // for it.
  if (max_passes) limits.max_passes = *max_passes;
  if (max_triples) limits.max_inferred_triples = *max_triples;
  if (budget) limits.time_limit = *budget;
  return limits;
}

}  // namespace vezuzo::python::calls
