/*
 * Turns the arguments of three Python calls into a finished run and wraps its record in a result
 * object. Both validation calls go through one argument reader, validation_call, whose slot
 * numbers follow the order of the parameter arrays; infer reads its own shorter list and sets its
 * run options itself. Each call then crosses into a section without the interpreter lock, where
 * inputs are loaded and the session runs on plain C++ data under a blank label scope of its own.
 * An error found there travels back as a value and becomes a Python exception once the lock is
 * held again.
 */
#include "python/calls/validation_calls.h"

#include <array>

#include "engine/dataset/data_graph_sink.h"
#include "python/calls/call_arguments.h"
#include "python/frame/adapters.h"
#include "python/frame/arguments.h"
#include "python/frame/conversions.h"
#include "python/inputs/input_arguments.h"
#include "python/session/runs.h"

namespace vezuzo::python::calls {
namespace {

using frame::PyRef;
using frame::Result;
using vezuzo::session::RequestResult;

// The position of a name here is the slot validation_call reads: "base" is the 13th name, so it
// arrives in s[12], and the three limits in s[14] to s[16]. A name added in the middle shifts
// every later slot, so the W3C array must keep these 17 as its prefix.
constexpr const char* kValidateParams[] = {
    "data",          "data_path",         "data_format",  "shapes",         "shapes_path",
    "shapes_format", "graph_mode",        "entry_shape_names", "run_infer", "minimum_severity",
    "sort_results",  "on_unsupported",    "base",         "keep_inferred", kLimitParams[0], kLimitParams[1],
    kLimitParams[2]};
// The W3C call also takes max_results and keep_shapes_labels, last.
constexpr const char* kValidateW3cParams[] = {
    "data",          "data_path",         "data_format",  "shapes",         "shapes_path",
    "shapes_format", "graph_mode",        "entry_shape_names", "run_infer", "minimum_severity",
    "sort_results",  "on_unsupported",    "base",         "keep_inferred", kLimitParams[0], kLimitParams[1],
    kLimitParams[2], "max_results",       "keep_shapes_labels"};
// The W3C spec has 19 names and the algebra spec 17; both are read by the same validation_call.
const frame::ArgumentSpec kValidateW3c{"_validate_w3c", nullptr, kValidateW3cParams, 0};
const frame::ArgumentSpec kValidateAlgebra{"_validate_algebra", nullptr, kValidateParams, 0};

// Only the first six names keep the positions they have in the validation arrays. After them
// "on_unsupported" is slot 6 and "base" slot 7, so infer can't share validation_call.
constexpr const char* kInferParams[] = {"data",           "data_path",     "data_format",    "shapes",
                                        "shapes_path",    "shapes_format", "on_unsupported", "base",
                                        kLimitParams[0], kLimitParams[1], kLimitParams[2]};
const frame::ArgumentSpec kInfer{"_infer", nullptr, kInferParams, 0};

// Everything a validation call needs once its arguments are checked.
struct ValidationCall {
  // Resolved while the lock is held, so the unlocked part of a call needs no Python argument
  // object.
  inputs::InputSource data;
  // Empty when the caller gave neither shapes nor shapes_path; this is not the same as a shapes
  // document that parses to an empty graph.
  std::optional<inputs::InputSource> shapes;
  RunOptions options;
  std::optional<std::string> base;
  // Filled for both calls, but read by validate_w3c alone.
  bool keep_shapes_labels = false;

  // Builds a new RequestSources each time, so validate_w3c can attach its label store to the copy
  // it holds without changing this call.
  vezuzo::session::RequestSources sources() const { return request_sources(data, shapes, base); }
};

// Argument types are checked first, then the inputs are resolved, then the option texts are
// parsed. With several bad arguments this order decides which error the caller sees.
Result<ValidationCall> validation_call(const frame::ArgumentSpec& spec, PyObject* args, PyObject* kwargs) {
  // Sized for the longer W3C list and filled with nulls. The algebra spec has no names for slots
  // 17 and 18, so max_results and keep_shapes_labels reach their converters as null there.
  std::array<PyObject*, 19> s{};
  PY_TRY(frame::bind_arguments(spec, args, kwargs, s));
  PY_ASSIGN_OR_RETURN(RawInput data, raw_input("data", s[0], "data_path", s[1], "data_format", s[2]));
  PY_ASSIGN_OR_RETURN(RawInput shapes, raw_input("shapes", s[3], "shapes_path", s[4], "shapes_format", s[5]));
  // Takes six slots starting at 6, that is s[6] to s[11]: graph_mode, entry_shape_names,
  // run_infer, minimum_severity, sort_results and on_unsupported, in that order.
  PY_ASSIGN_OR_RETURN(RunOptionTexts texts, run_option_texts(std::span(s).subspan<6, 6>()));
  ValidationCall call;
  PY_ASSIGN_OR_RETURN(call.base, frame::optional_text_argument("base", s[12]));
  PY_ASSIGN_OR_RETURN(bool keep_inferred, frame::flag_argument("keep_inferred", s[13], false));

  // Taken before shapes is moved from below. A shapes_format alone does not count as shapes: only
  // bytes or a path do.
  bool has_shapes = shapes.bytes || shapes.path;
  PY_ASSIGN_OR_RETURN(call.data, resolved(std::move(data), "data"));
  if (has_shapes) {
    PY_ASSIGN_OR_RETURN(inputs::InputSource source, resolved(std::move(shapes), "shapes"));
    call.shapes = std::move(source);
  }
  // This assignment replaces the whole options object, so keep_inferred, the inference limits and
  // max_results must be stored after it; set earlier, they would be overwritten.
  PY_ASSIGN_OR_RETURN(call.options, parse_run_options(std::move(texts)));
  call.options.keep_inferred = keep_inferred;
  PY_ASSIGN_OR_RETURN(call.options.inference_limits, inference_limits(s[14], s[15], s[16]));
  PY_ASSIGN_OR_RETURN(call.options.max_results, max_results_argument(s[17]));
  PY_ASSIGN_OR_RETURN(call.keep_shapes_labels, frame::flag_argument("keep_shapes_labels", s[18], false));
  return call;
}

// The run yields a plain record, and the Python object is created from it at the end, when the
// lock is held again.
PyObject* validate_w3c(PyObject*, PyObject* args, PyObject* kwargs) {
  return frame::object_frame([&]() -> Result<PyRef> {
    PY_ASSIGN_OR_RETURN(ValidationCall call, validation_call(kValidateW3c, args, kwargs));
    // Nothing inside this lambda may touch a Python object, because other Python threads can run
    // meanwhile. Failures are therefore returned as a RequestResult instead of being raised here.
    auto record = frame::without_lock([&]() -> RequestResult<classes::W3cResultRecord> {
      rdf::BlankLabels labels;
      // The scope refers to labels, so labels is declared first and destroyed last. Both live
      // exactly as long as this one run, which gives each call a separate label store.
      rdf::BlankLabelScope scope(labels);
      // The report names the caller's nodes as the caller's documents wrote them.
      rdf::WrittenLabels written;
      vezuzo::session::RequestSources sources = call.sources();
      // The source holds a pointer to written, which must stay in place while the inputs are being
      // loaded.
      sources.data.kept_labels = &written;
      // Data and shapes share one store here, so the report can look up labels from either
      // document in the same place. Without a shapes source there is nothing to attach, and the
      // flag has no effect.
      if (call.keep_shapes_labels && sources.shapes) sources.shapes->kept_labels = &written;
      RequestResult<session::SessionPtr> opened = vezuzo::session::open_validation(sources, call.options);
      if (!opened.ok()) return opened.take_error();
      RequestResult<classes::W3cResultRecord> done = session::run_w3c(*opened.value(), call.options);
      // Moved out only after the run has finished and only into a successful record; a failed run
      // drops the labels with the rest of its state.
      if (done.ok()) done.value().caller_labels = std::move(written);
      return done;
    });
    // Runs after without_lock has returned, since setting a Python exception requires the lock.
    PY_ASSIGN_OR_RETURN(classes::W3cResultRecord done, inputs::or_request_error(std::move(record)));
    return frame::new_instance(classes::w3c_result_class, std::move(done));
  });
}

// Follows the same steps as validate_w3c but attaches no store for written labels. The unlocked
// part produces text and numbers only; algebra_result_to_py builds the tree of Python objects from
// them afterwards.
PyObject* validate_algebra(PyObject*, PyObject* args, PyObject* kwargs) {
  return frame::object_frame([&]() -> Result<PyRef> {
    PY_ASSIGN_OR_RETURN(ValidationCall call, validation_call(kValidateAlgebra, args, kwargs));
    auto outcome = frame::without_lock([&]() -> RequestResult<classes::AlgebraOutcome> {
      rdf::BlankLabels labels;
      rdf::BlankLabelScope scope(labels);
      RequestResult<session::SessionPtr> opened = vezuzo::session::open_validation(call.sources(), call.options);
      if (!opened.ok()) return opened.take_error();
      return session::run_algebra(*opened.value(), call.options);
    });
    PY_ASSIGN_OR_RETURN(classes::AlgebraOutcome done, inputs::or_request_error(std::move(outcome)));
    return classes::algebra_result_to_py(std::move(done));
  });
}

// Runs with the lock released, called by infer. There are three ways through: no shapes source, a
// shapes source with an empty graph, and a shapes source that has to be compiled. The data is read
// before the shapes, so if both documents are bad the caller is told about the data.
RequestResult<classes::InferResultRecord> run_infer(const vezuzo::session::RequestSources& sources,
                                                   const RunOptions& options) {
  using vezuzo::session::InputRole;
  // Without separate shapes the request takes the same opening path as a validation, and only the
  // inference outcome is read from the session.
  if (!sources.shapes) {
    RequestResult<session::SessionPtr> opened = vezuzo::session::open_validation(sources, options);
    if (!opened.ok()) return opened.take_error();
    return session::infer_outcome(*opened.value());
  }
  // Read into identifiers: the rules run on the dataset frozen from them.
  std::vector<std::pair<std::string, std::string>> prefixes;
  // The prefixes are collected beside the graph and must be handed on by hand in both branches
  // below, or the result would lose them.
  RequestResult<dataset::InternedGraph> data = vezuzo::session::load_interned_data(sources.data, sources.base,
                                                                                   &prefixes);
  if (!data.ok()) return data.take_error();
  RequestResult<parse::ParsedRdf> loaded = vezuzo::session::load_input(InputRole::Shapes, *sources.shapes, sources.base);
  if (!loaded.ok()) return loaded.take_error();
  // Tested before the graph is moved into compile_shapes, and it skips both compiling and opening
  // a session. For example, 5 data triples with an empty shapes document come back as those 5
  // triples.
  if (loaded.value().graph.empty()) {
    // No rules can come from an empty shapes graph: the data comes back as is.
    classes::InferResultRecord record;
    record.graph = std::make_shared<const rdf::Graph>(dataset::graph_of(data.value()));
    record.prefixes = std::move(prefixes);
    return record;
  }
  RequestResult<shape_eval::SharedPreparation> preparation = vezuzo::session::compile_shapes(std::move(loaded).value());
  if (!preparation.ok()) return preparation.take_error();
  // The interned data is moved into the session input here, so data must not be read after this
  // line.
  vezuzo::session::SessionInput input =
      vezuzo::session::SessionInput::separate(std::move(data).value(), /*keep_document_order=*/true);
  input.data_prefixes = std::move(prefixes);
  RequestResult<session::SessionPtr> opened =
      vezuzo::session::open_session(std::move(preparation).value(), std::move(input), options.session());
  if (!opened.ok()) return opened.take_error();
  return session::infer_outcome(*opened.value());
}

// Has no options for graph mode, entry shapes, severity or sorting; what a rule run needs of these
// is set below or left at the defaults of RunOptions.
PyObject* infer(PyObject*, PyObject* args, PyObject* kwargs) {
  return frame::object_frame([&]() -> Result<PyRef> {
    // One slot for each of the 11 names in kInferParams; s[8] to s[10] are the limits.
    std::array<PyObject*, 11> s{};
    PY_TRY(frame::bind_arguments(kInfer, args, kwargs, s));
    PY_ASSIGN_OR_RETURN(RawInput data, raw_input("data", s[0], "data_path", s[1], "data_format", s[2]));
    PY_ASSIGN_OR_RETURN(RawInput shapes, raw_input("shapes", s[3], "shapes_path", s[4], "shapes_format", s[5]));
    PY_ASSIGN_OR_RETURN(std::string policy_text,
                        frame::text_argument("on_unsupported", s[6], inputs::kDefaultOnUnsupported));
    PY_ASSIGN_OR_RETURN(std::optional<std::string> base, frame::optional_text_argument("base", s[7]));
    PY_ASSIGN_OR_RETURN(rules::InferenceLimits limits, inference_limits(s[8], s[9], s[10]));

    // Read before shapes is moved from, and decides whether shapes_source stays empty, which is
    // what run_infer branches on.
    bool has_shapes = shapes.bytes || shapes.path;
    PY_ASSIGN_OR_RETURN(inputs::InputSource data_source, resolved(std::move(data), "data"));
    std::optional<inputs::InputSource> shapes_source;
    if (has_shapes) {
      PY_ASSIGN_OR_RETURN(inputs::InputSource source, resolved(std::move(shapes), "shapes"));
      shapes_source = std::move(source);
    }
    // The policy text was only converted to a string above; an unknown word is rejected here,
    // after the inputs were resolved, as a ValueError.
    PY_ASSIGN_OR_RETURN(inputs::UnsupportedPolicy policy,
                        inputs::or_value_error(inputs::parse_on_unsupported(policy_text)));
    RunOptions options;
    options.run_infer = true;
    // The policy is reduced to a yes or no: Error makes the run strict, and every other policy
    // leaves it lenient.
    options.strict = policy == inputs::UnsupportedPolicy::Error;
    options.graph_mode = inputs::GraphMode::Data;
    options.inference_limits = limits;
    auto record = frame::without_lock([&]() -> RequestResult<classes::InferResultRecord> {
      rdf::BlankLabels labels;
      rdf::BlankLabelScope scope(labels);
      // The printed graph names the data's nodes as its document did.
      rdf::WrittenLabels written;
      // The sources are built inside the unlocked part from locals of the enclosing frame, which
      // outlive the lambda because without_lock returns before they go out of scope.
      vezuzo::session::RequestSources sources = request_sources(data_source, shapes_source, base);
      sources.data.kept_labels = &written;
      RequestResult<classes::InferResultRecord> done = run_infer(sources, options);
      // The labels join the record only on success, and only the data document's are kept: the
      // shapes source never gets a store in this call.
      if (done.ok()) done.value().data_labels = std::move(written);
      return done;
    });
    PY_ASSIGN_OR_RETURN(classes::InferResultRecord done, inputs::or_request_error(std::move(record)));
    return frame::new_instance(classes::infer_result_class, std::move(done));
  });
}

using frame::as_cfunction;

}  // namespace

// CPython reads the text up to the "--" line as the function's signature, provided it starts with
// the function's own name. The names, order and defaults are written by hand, so a change to
// kValidateW3cParams must be repeated here or help() and inspect will show the old list.
PyMethodDef validate_w3c_def = {
    "_validate_w3c", as_cfunction(validate_w3c), METH_VARARGS | METH_KEYWORDS,
    "_validate_w3c(data=None, data_path=None, data_format=\"auto\", shapes=None, shapes_path=None, "
    "shapes_format=\"auto\", graph_mode=\"union\", entry_shape_names=None, run_infer=True, "
    "minimum_severity=\"info\", sort_results=True, on_unsupported=\"ignore\", base=None, keep_inferred=False, "
    "max_inference_passes=None, max_inferred_triples=None, inference_time_limit=None, max_results=None, "
    "keep_shapes_labels=False)\n"
    "--\n\n"
    "Run W3C-report-path validation. Returns a `W3cResult` whose `report_turtle`\n"
    "is a full `sh:ValidationReport` Turtle document and whose `results_text` is\n"
    "a human-readable summary.\n"
    "`entry_shape_names`, when set, limits validation to those named shapes as\n"
    "top-level entry points while preserving normal dependency evaluation.\n"
    "`max_results`, when set, keeps the first results of the report (after\n"
    "sorting); `conforms` is still decided over every result.\n"
    "`_report_terms` names the data's blank nodes by the labels the data\n"
    "document wrote; with `keep_shapes_labels` the shapes document's too.\n"
    "A ValueError from reading an input has the attributes `input` (\"data\"\n"
    "or \"shapes\"), `path`, `line`, `column` and `reason`; one for entry\n"
    "shape names that match no shape has `unmatched`."};

// The signature ends at inference_time_limit: max_results and keep_shapes_labels are absent from
// kValidateParams, so this call does not offer them.
PyMethodDef validate_algebra_def = {
    "_validate_algebra", as_cfunction(validate_algebra), METH_VARARGS | METH_KEYWORDS,
    "_validate_algebra(data=None, data_path=None, data_format=\"auto\", shapes=None, shapes_path=None, "
    "shapes_format=\"auto\", graph_mode=\"union\", entry_shape_names=None, run_infer=True, "
    "minimum_severity=\"info\", sort_results=True, on_unsupported=\"ignore\", base=None, keep_inferred=False, "
    "max_inference_passes=None, max_inferred_triples=None, inference_time_limit=None)\n"
    "--\n\n"
    "Run algebra-path validation. Returns an `AlgebraResult` with structured\n"
    "`Violation`/`Reason` objects representing the algebraic failure AST.\n"
    "`entry_shape_names`, when set, limits validation to those named shapes as\n"
    "top-level entry points while preserving normal dependency evaluation."};

// The signature mirrors kInferParams and must be changed along with it.
PyMethodDef infer_def = {
    "_infer", as_cfunction(infer), METH_VARARGS | METH_KEYWORDS,
    "_infer(data=None, data_path=None, data_format=\"auto\", shapes=None, shapes_path=None, "
    "shapes_format=\"auto\", on_unsupported=\"ignore\", base=None, max_inference_passes=None, max_inferred_triples=None, inference_time_limit=None)\n"
    "--\n\n"
    "Run SHACL-AF forward-chaining rules to a fixed point. Returns an\n"
    "`InferResult` with the full graph (as N-Triples) and inferred triple count.\n"
    "Rules that never reach a fixed point stop with ValueError at the first\n"
    "limit met: `max_inference_passes` (default 1000), `max_inferred_triples`\n"
    "(default 10000000) or `inference_time_limit` in seconds (default 3600)."};

}  // namespace vezuzo::python::calls
