/*
 * Compiles a shapes graph into a record and runs data graphs against it. `construct` fills the
 * record; afterwards the methods here only read it, which lets calls overlap. Each run method
 * follows one path: convert and check the arguments with the interpreter lock held, open a session
 * and run it without the lock, then build Python objects with the lock back. Errors in the
 * unlocked part are carried as results, since no Python exception can be raised there. The count
 * of blank-node labels drawn at compilation links the two stages: each session draws its own
 * labels after it.
 */
#include "python/calls/prepared_validator.h"

#include <algorithm>
#include <array>

#include "base/flat_hash_table.h"
#include "base/quoted_text.h"
#include "python/calls/call_arguments.h"
#include "python/classes/algebra_result.h"
#include "python/classes/infer_result.h"
#include "python/classes/property_witness.h"
#include "python/classes/record_access.h"
#include "python/classes/w3c_result.h"
#include "python/frame/arguments.h"
#include "python/frame/conversions.h"
#include "python/frame/field_getters.h"
#include "python/inputs/input_arguments.h"
#include "python/session/runs.h"
#include "python/session/witnesses.h"

namespace vezuzo::python::calls {
namespace {

using frame::field_getter;
using frame::PyRef;
using frame::Result;
using Record = PreparedValidatorRecord;
using classes::AlgebraOutcome;
using classes::PropertyWitnessRecord;
using classes::W3cResultRecord;
using classes::with_record;
using vezuzo::session::RequestResult;

using frame::as_cfunction;

constexpr const char* kNewParams[] = {"shapes", "shapes_path", "shapes_format", "base", "keep_shapes_labels"};
// No parameter is required at binding, because the shapes may arrive as `shapes` or as
// `shapes_path`; `resolved` judges the combination.
const frame::ArgumentSpec kNew{"__new__", "PreparedValidator", kNewParams, 0};

// `method_call` reads its slots by position, so this list and the next must agree in their first
// 13 entries. A parameter inserted in one must be inserted in the other, and the indexes there
// shifted.
constexpr const char* kValidateParams[] = {"data",      "data_path",        "data_format",  "graph_mode",
                                           "entry_shape_names", "run_infer", "minimum_severity",
                                           "sort_results", "on_unsupported", "keep_inferred",
                                           calls::kLimitParams[0], calls::kLimitParams[1], calls::kLimitParams[2]};
// validate_w3c also takes max_results, last.
constexpr const char* kValidateW3cParams[] = {"data",      "data_path",        "data_format",  "graph_mode",
                                              "entry_shape_names", "run_infer", "minimum_severity",
                                              "sort_results", "on_unsupported", "keep_inferred",
                                              calls::kLimitParams[0], calls::kLimitParams[1], calls::kLimitParams[2],
                                              "max_results"};
const frame::ArgumentSpec kValidateW3c{"validate_w3c", "PreparedValidator", kValidateW3cParams, 0};
const frame::ArgumentSpec kValidateAlgebra{"validate_algebra", "PreparedValidator", kValidateParams, 0};

// Slot 3 is key_path here, not graph_mode, and entry_shape_names, minimum_severity and
// sort_results are absent, so `witnesses` binds its own slots instead of going through
// `method_call`.
constexpr const char* kWitnessParams[] = {"data",      "data_path", "data_format",   "key_path",
                                          "graph_mode", "run_infer", "on_unsupported",
                                          calls::kLimitParams[0], calls::kLimitParams[1], calls::kLimitParams[2]};
const frame::ArgumentSpec kWitnesses{"witnesses", "PreparedValidator", kWitnessParams, 0};

constexpr const char* kInferParams[] = {"data", "data_path", "data_format", "on_unsupported",
                                        calls::kLimitParams[0], calls::kLimitParams[1], calls::kLimitParams[2]};
const frame::ArgumentSpec kInfer{"infer", "PreparedValidator", kInferParams, 0};

// Converts all five arguments first and only then resolves the input, so a base or flag of the
// wrong type is reported ahead of a bad combination of shapes inputs. An instance is made only
// after compilation has succeeded.
PyObject* construct(PyTypeObject*, PyObject* args, PyObject* kwargs) {
  return frame::object_frame([&]() -> Result<PyRef> {
    std::array<PyObject*, 5> s{};
    PY_TRY(frame::bind_arguments(kNew, args, kwargs, s));
    PY_ASSIGN_OR_RETURN(RawInput shapes, calls::raw_input("shapes", s[0], "shapes_path", s[1], "shapes_format", s[2]));
    PY_ASSIGN_OR_RETURN(std::optional<std::string> base, frame::optional_text_argument("base", s[3]));
    PY_ASSIGN_OR_RETURN(bool keep_labels, frame::flag_argument("keep_shapes_labels", s[4], false));
    PY_ASSIGN_OR_RETURN(inputs::InputSource source, calls::resolved(std::move(shapes), "shapes"));
    // These two live outside the lambda because they are read after it: the count drawn goes into
    // the record, and the written labels become the shared map.
    rdf::BlankLabels labels;
    rdf::WrittenLabels written;
    auto compiled = frame::without_lock([&] {
      rdf::BlankLabelScope scope(labels);
      parse::DocumentSource document = inputs::document_source(source);
      if (keep_labels) document.kept_labels = &written;
      return vezuzo::session::prepare_shapes(document, base);
    });
    PY_ASSIGN_OR_RETURN(shape_eval::SharedPreparation preparation, inputs::or_request_error(std::move(compiled)));
    std::shared_ptr<const classes::LabelMap> kept;
    // One immutable map is shared by every result through the pointer, rather than copied per
    // call. Without keep_shapes_labels the pointer stays null, which readers of the record must
    // allow for.
    if (keep_labels) kept = std::make_shared<const classes::LabelMap>(written.begin(), written.end());
    return frame::new_instance(prepared_validator_class,
                               Record{std::move(base), std::move(preparation), labels.drawn(), std::move(kept)});
  });
}

struct MethodCall {
  inputs::InputSource data;
  calls::RunOptions options;
};

// Binds and checks the arguments of `validate_w3c` and `validate_algebra`. Slots 0 to 2 are the
// data input, 3 to 8 the run options, 9 keep_inferred, 10 to 12 the rule limits and 13
// max_results. When several arguments are wrong, the order of the statements decides which error
// the caller sees.
Result<MethodCall> method_call(const frame::ArgumentSpec& spec, PyObject* args, PyObject* kwargs) {
  // Zeroed and sized for the longer list. `validate_algebra` names 13 parameters, so its s[13]
  // stays null and reads as an omitted max_results, meaning no cap.
  std::array<PyObject*, 14> s{};
  PY_TRY(frame::bind_arguments(spec, args, kwargs, s));
  PY_ASSIGN_OR_RETURN(RawInput data, calls::raw_input("data", s[0], "data_path", s[1], "data_format", s[2]));
  PY_ASSIGN_OR_RETURN(calls::RunOptionTexts texts, calls::run_option_texts(std::span(s).subspan<3, 6>()));
  MethodCall call;
  PY_ASSIGN_OR_RETURN(bool keep_inferred, frame::flag_argument("keep_inferred", s[9], false));
  PY_ASSIGN_OR_RETURN(call.data, calls::resolved(std::move(data), "data"));
  // This assignment replaces the whole options struct, so keep_inferred, the limits and
  // max_results must be set after it; set earlier, they would be lost.
  PY_ASSIGN_OR_RETURN(call.options, calls::parse_run_options(std::move(texts)));
  call.options.keep_inferred = keep_inferred;
  PY_ASSIGN_OR_RETURN(call.options.inference_limits, calls::inference_limits(s[10], s[11], s[12]));
  PY_ASSIGN_OR_RETURN(call.options.max_results, calls::max_results_argument(s[13]));
  return call;
}

// `kept_labels`: where the labels the data document wrote go, if anywhere.
RequestResult<session::SessionPtr> open_on(const Record& validator, const inputs::InputSource& data,
                                           const calls::RunOptions& options,
                                           rdf::WrittenLabels* kept_labels = nullptr) {
  parse::DocumentSource source = inputs::document_source(data);
  // Null leaves the written labels unrecorded. A map passed in must live at least until the
  // document has been parsed.
  source.kept_labels = kept_labels;
  return vezuzo::session::open_prepared(validator.preparation, source, validator.base, options);
}

// Adds what a report needs to name blank nodes as the caller wrote them: the data document's
// labels, new for this call, and the shapes document's, shared from the validator.
PyObject* validate_w3c(PyObject* self, PyObject* args, PyObject* kwargs) {
  return with_record<Record>(self, [&](Record& validator) -> Result<PyRef> {
    PY_ASSIGN_OR_RETURN(MethodCall call, method_call(kValidateW3c, args, kwargs));
    auto record = frame::without_lock([&]() -> RequestResult<W3cResultRecord> {
      // Each call draws its labels in a scope of its own (calls may run at once
      // on several threads), after the labels of the shapes graph.
      rdf::BlankLabels labels(validator.labels_drawn);
      rdf::BlankLabelScope scope(labels);
      rdf::WrittenLabels written;
      // Declared after the scope, so the session is destroyed while its label scope is still in
      // force.
      RequestResult<session::SessionPtr> opened = open_on(validator, call.data, call.options, &written);
      // The error leaves the lambda as a value and becomes a Python exception at
      // `or_request_error`, where the lock is held again.
      if (!opened.ok()) return opened.take_error();
      RequestResult<W3cResultRecord> done = session::run_w3c(*opened.value(), call.options);
      if (done.ok()) {
        done.value().caller_labels = std::move(written);
        done.value().shapes_labels = validator.shapes_labels;
      }
      return done;
    });
    PY_ASSIGN_OR_RETURN(W3cResultRecord done, inputs::or_request_error(std::move(record)));
    return frame::new_instance(classes::w3c_result_class, std::move(done));
  });
}

// Takes the same path as `validate_w3c`, except that `open_on` gets no map, so the labels the data
// document wrote are not kept with the outcome.
PyObject* validate_algebra(PyObject* self, PyObject* args, PyObject* kwargs) {
  return with_record<Record>(self, [&](Record& validator) -> Result<PyRef> {
    PY_ASSIGN_OR_RETURN(MethodCall call, method_call(kValidateAlgebra, args, kwargs));
    auto outcome = frame::without_lock([&]() -> RequestResult<AlgebraOutcome> {
      // If compilation drew 5 labels, this call starts after the fifth, so a node it labels does
      // not take a name already given to a shapes node.
      rdf::BlankLabels labels(validator.labels_drawn);
      rdf::BlankLabelScope scope(labels);
      RequestResult<session::SessionPtr> opened = open_on(validator, call.data, call.options);
      if (!opened.ok()) return opened.take_error();
      return session::run_algebra(*opened.value(), call.options);
    });
    PY_ASSIGN_OR_RETURN(AlgebraOutcome done, inputs::or_request_error(std::move(outcome)));
    return classes::algebra_result_to_py(std::move(done));
  });
}

// Builds its options by hand from the few parameters it takes; whatever it does not set keeps the
// default of `RunOptions`. The key path is parsed before the session opens, so a malformed one
// fails before any session work on the data.
PyObject* witnesses(PyObject* self, PyObject* args, PyObject* kwargs) {
  return with_record<Record>(self, [&](Record& validator) -> Result<PyRef> {
    std::array<PyObject*, 10> s{};
    PY_TRY(frame::bind_arguments(kWitnesses, args, kwargs, s));
    PY_ASSIGN_OR_RETURN(RawInput data, calls::raw_input("data", s[0], "data_path", s[1], "data_format", s[2]));
    PY_ASSIGN_OR_RETURN(std::optional<std::string> key_text, frame::optional_text_argument("key_path", s[3]));
    PY_ASSIGN_OR_RETURN(std::string graph_mode,
                        frame::text_argument("graph_mode", s[4], inputs::kDefaultGraphMode));
    PY_ASSIGN_OR_RETURN(bool run_infer,
                        frame::flag_argument("run_infer", s[5], inputs::kDefaultRunInfer));
    PY_ASSIGN_OR_RETURN(std::string policy,
                        frame::text_argument("on_unsupported", s[6], inputs::kDefaultOnUnsupported));

    PY_ASSIGN_OR_RETURN(inputs::InputSource source, calls::resolved(std::move(data), "data"));
    calls::RunOptions options;
    options.run_infer = run_infer;
    PY_ASSIGN_OR_RETURN(options.graph_mode, inputs::or_value_error(inputs::parse_graph_mode(graph_mode)));
    PY_ASSIGN_OR_RETURN(inputs::UnsupportedPolicy unsupported,
                        inputs::or_value_error(inputs::parse_on_unsupported(policy)));
    options.strict = unsupported == inputs::UnsupportedPolicy::Error;
    PY_ASSIGN_OR_RETURN(options.inference_limits, calls::inference_limits(s[7], s[8], s[9]));
    std::optional<algebra::Path> key_path;
    if (key_text) {
      // Parsed against the compiled shapes, whose document declares the prefixes, and with the
      // lock held, so a bad path raises its ValueError at once. With no key_path the optional
      // stays empty and `witness_records` receives nullopt.
      PY_ASSIGN_OR_RETURN(algebra::Path parsed,
                          inputs::or_value_error(session::parse_key_path(*validator.preparation, *key_text)));
      key_path = std::move(parsed);
    }
    auto records = frame::without_lock([&]() -> RequestResult<std::vector<PropertyWitnessRecord>> {
      rdf::BlankLabels labels(validator.labels_drawn);
      rdf::BlankLabelScope scope(labels);
      RequestResult<session::SessionPtr> opened = open_on(validator, source, options);
      if (!opened.ok()) return opened.take_error();
      return session::witness_records(*opened.value(), key_path);
    });
    PY_ASSIGN_OR_RETURN(std::vector<PropertyWitnessRecord> done, inputs::or_request_error(std::move(records)));
    PY_ASSIGN_OR_RETURN(PyRef list, frame::checked(PyList_New(static_cast<Py_ssize_t>(done.size()))));
    // PyList_New leaves empty slots and PyList_SetItem takes over the reference, hence `release`.
    // Should an item fail midway, dropping the half-filled list frees the items already placed and
    // skips the empty slots.
    for (std::size_t i = 0; i < done.size(); ++i) {
      PY_ASSIGN_OR_RETURN(PyRef item, frame::new_instance(classes::property_witness_class, std::move(done[i])));
      PyList_SetItem(list.get(), static_cast<Py_ssize_t>(i), item.release());
    }
    return list;
  });
}

// Fixes what the validation methods let the caller choose: rules run on every call and the graph
// mode is Data. In the unlocked part only opening the session reports failure, as `infer_outcome`
// returns a plain record.
PyObject* infer(PyObject* self, PyObject* args, PyObject* kwargs) {
  return with_record<Record>(self, [&](Record& validator) -> Result<PyRef> {
    std::array<PyObject*, 7> s{};
    PY_TRY(frame::bind_arguments(kInfer, args, kwargs, s));
    PY_ASSIGN_OR_RETURN(RawInput data, calls::raw_input("data", s[0], "data_path", s[1], "data_format", s[2]));
    PY_ASSIGN_OR_RETURN(std::string policy,
                        frame::text_argument("on_unsupported", s[3], inputs::kDefaultOnUnsupported));
    // Limits are checked ahead of the input and the policy here. A call with
    // max_inference_passes=0 and an unknown on_unsupported text reports the limit, while
    // `witnesses` would report the policy.
    PY_ASSIGN_OR_RETURN(rules::InferenceLimits limits, calls::inference_limits(s[4], s[5], s[6]));
    PY_ASSIGN_OR_RETURN(inputs::InputSource source, calls::resolved(std::move(data), "data"));
    PY_ASSIGN_OR_RETURN(inputs::UnsupportedPolicy unsupported,
                        inputs::or_value_error(inputs::parse_on_unsupported(policy)));
    calls::RunOptions options;
    options.run_infer = true;
    options.strict = unsupported == inputs::UnsupportedPolicy::Error;
    options.graph_mode = inputs::GraphMode::Data;
    options.inference_limits = limits;
    auto record = frame::without_lock([&]() -> RequestResult<classes::InferResultRecord> {
      rdf::BlankLabels labels(validator.labels_drawn);
      rdf::BlankLabelScope scope(labels);
      rdf::WrittenLabels written;
      parse::DocumentSource document = inputs::document_source(source);
      document.kept_labels = &written;
      // Opened directly rather than through `open_on`, which has no parameter for keeping document
      // order.
      RequestResult<session::SessionPtr> opened =
          vezuzo::session::open_prepared(validator.preparation, document, validator.base, options,
                                         /*keep_document_order=*/true);
      if (!opened.ok()) return opened.take_error();
      classes::InferResultRecord done = session::infer_outcome(*opened.value());
      done.data_labels = std::move(written);
      return done;
    });
    PY_ASSIGN_OR_RETURN(classes::InferResultRecord done, inputs::or_request_error(std::move(record)));
    return frame::new_instance(classes::infer_result_class, std::move(done));
  });
}

PyObject* diagnostics(PyObject* self, void*) {
  return with_record<Record>(self, [](Record& r) { return frame::to_python(session::lowering_texts(*r.preparation)); });
}

// The labels results give the shapes graph's blank nodes (the module's own,
// the same in every result of this validator), sorted.
PyObject* shape_blank_labels(PyObject* self, void*) {
  return with_record<Record>(self, [](Record& r) {
    std::vector<std::string> found;
    // A node can appear in many triples and on both sides, so the set admits each term once. For
    // _:a p _:b and _:b q _:a, `found` gets a and b, not four entries. Predicates are skipped
    // because RDF allows no blank node there.
    base::FlatHashSet<rdf::Term, rdf::TermHash> seen;
    for (const rdf::Triple& triple : r.preparation->shapes_graph->graph) {
      for (const rdf::Term* term : {&triple.subject, &triple.object}) {
        if (term->is_blank() && seen.insert(*term).second) found.emplace_back(term->value());
      }
    }
    // Sorting compares bytes, not numbers inside the labels, so "b10" comes before "b2".
    std::sort(found.begin(), found.end());
    return frame::to_python(found);
  });
}

PyObject* repr(PyObject* self) {
  return with_record<Record>(self, [](Record& r) {
    const algebra::Schema& schema = *r.preparation->normalized_schema;
    return frame::to_python("PreparedValidator(statements=" + std::to_string(schema.statements.size()) +
                            ", rules=" + std::to_string(schema.rules.size()) + ")");
  });
}

// The text before "--" is what Python shows as the signature. The defaults in it are plain text,
// so a changed parameter or default has to be changed here by hand too. The all-null entry ends
// the table.
PyMethodDef methods[] = {
    {"validate_w3c", as_cfunction(validate_w3c), METH_VARARGS | METH_KEYWORDS,
     "validate_w3c($self, data=None, data_path=None, data_format=\"auto\", graph_mode=\"union\", "
     "entry_shape_names=None, run_infer=True, minimum_severity=\"info\", sort_results=True, "
     "on_unsupported=\"ignore\", keep_inferred=False, max_inference_passes=None, max_inferred_triples=None, inference_time_limit=None, max_results=None)\n--\n\n"},
    {"validate_algebra", as_cfunction(validate_algebra), METH_VARARGS | METH_KEYWORDS,
     "validate_algebra($self, data=None, data_path=None, data_format=\"auto\", graph_mode=\"union\", "
     "entry_shape_names=None, run_infer=True, minimum_severity=\"info\", sort_results=True, "
     "on_unsupported=\"ignore\", keep_inferred=False, max_inference_passes=None, max_inferred_triples=None, inference_time_limit=None)\n--\n\n"},
    {"infer", as_cfunction(infer), METH_VARARGS | METH_KEYWORDS,
     "infer($self, data=None, data_path=None, data_format=\"auto\", on_unsupported=\"ignore\", "
     "max_inference_passes=None, max_inferred_triples=None, inference_time_limit=None)\n--\n\n"
     "Run the shapes graph's rules on a data graph to a fixed point, as `_infer` does with\n"
     "these shapes: an `InferResult`."},
    {"witnesses", as_cfunction(witnesses), METH_VARARGS | METH_KEYWORDS,
     "witnesses($self, data=None, data_path=None, data_format=\"auto\", key_path=None, graph_mode=\"union\", "
     "run_infer=True, on_unsupported=\"ignore\", max_inference_passes=None, max_inferred_triples=None, inference_time_limit=None)\n--\n\n"
     "Return the observed `sh:property` bindings for every focus node that\n"
     "conforms to a target/profile node shape \xE2\x80\x94 the inverse of\n"
     "`validate`/`validate_algebra`: successful bindings rather than\n"
     "violations. `key_path`, when given, is a SPARQL 1.1 property path\n"
     "expression (e.g. `\"qel:roleName\"`, `\"qel:role/qel:roleName\"`,\n"
     "`\"^qel:describes/qel:roleName\"`) evaluated from each `sh:property`\n"
     "shape's own node, over the shapes graph, to produce a stable key;\n"
     "property shapes where it resolves to no value fall back to their own\n"
     "IRI/blank-node id as the key. Prefixes resolve against the shapes\n"
     "document's declared `@prefix`es."},
    {nullptr, nullptr, 0, nullptr},
};

PyGetSetDef getters[] = {
    {"diagnostics", diagnostics, nullptr, nullptr, nullptr},
    {"_shape_blank_labels", shape_blank_labels, nullptr,
     "The labels of the shapes graph's blank nodes as every result's _report_terms gives them.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// Only the repr needs a type slot; construction goes through the `constructor` entry below.
const PyType_Slot slots[] = {{Py_tp_repr, reinterpret_cast<void*>(&repr)}};

}  // namespace

frame::ClassDef prepared_validator_class = frame::ClassDef::of<PreparedValidatorRecord>({
    .name = "PreparedValidator",
    .doc = "PreparedValidator(shapes=None, shapes_path=None, shapes_format=\"auto\", base=None, "
           "keep_shapes_labels=False)\n--\n\n"
           "With `keep_shapes_labels`, every result's `_report_terms` names the shapes\n"
           "document's blank nodes by the labels it wrote.",
    .slots = slots,
    .methods = methods,
    .getters = getters,
    .constructor = &construct,
});

}  // namespace vezuzo::python::calls
