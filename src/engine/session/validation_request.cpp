/*
 * Takes a request from documents to an open session and runs the two validation roads over it. A
 * document is read, the shapes are compiled into a preparation, and a session is opened over the
 * preparation and the data; the first step to fail ends the request with its own error. Failed
 * reads carry a load record and failed entry-name checks carry the names, while compile, open and
 * run errors keep just their text. Nothing is stored between calls, so a preparation compiled once
 * can serve several data documents through open_prepared.
 */
#include "engine/session/validation_request.h"

#include <algorithm>

#include "engine/dataset/data_graph_sink.h"
#include "engine/session/entry_names.h"

namespace vezuzo::session {
namespace {

// The text is copied out before the load record is moved away, because the error holds it twice:
// as its own message and inside the record that names the input.
RequestError load_failure(InputRole role, const parse::DocumentSource& source, base::Error error) {
  parse::LoadError load = parse::load_error(source, std::move(error));
  std::string message = load.message;
  return RequestError{std::move(message), InputLoadError{role, std::move(load)}, {}};
}

}  // namespace

std::string_view input_role_name(InputRole role) { return role == InputRole::Data ? "data" : "shapes"; }

// The defaults of the two records differ: rules run by default for a request (run_infer is true
// here) but not for a bare SessionOptions, so the flag has to be copied even when the caller left
// it alone.
SessionOptions RequestOptions::session() const {
  SessionOptions out;
  out.run_infer = run_infer;
  out.strict = strict;
  out.graph_mode = graph_mode;
  out.inference_limits = inference_limits;
  return out;
}

// The run limits keep their defaults. max_results is not passed on either: the validation sees no
// cap, and run_w3c applies it to the finished report.
ValidationOptions RequestOptions::validation() const {
  ValidationOptions out;
  out.entry_shape_names = entry_shape_names;
  out.minimum_severity = minimum_severity;
  out.sort_results = sort_results;
  out.strict = strict;
  return out;
}

RequestResult<parse::ParsedRdf> load_input(InputRole role, const parse::DocumentSource& source,
                                           const std::optional<std::string>& base) {
  base::Result<parse::ParsedRdf> loaded = parse::load_document(source, base);
  if (!loaded.ok()) return load_failure(role, source, loaded.take_error());
  return std::move(loaded).value();
}

// The loader feeds the sink as it reads and returns just the document's head, so no RDF graph is
// built on this road. After a failed read `prefixes` is left as it was, and the partly filled sink
// is dropped.
RequestResult<dataset::InternedGraph> load_interned_data(
    const parse::DocumentSource& source, const std::optional<std::string>& base,
    std::vector<std::pair<std::string, std::string>>* prefixes) {
  dataset::DataGraphSink sink;
  base::Result<parse::RdfHead> read = parse::load_document(source, base, sink);
  if (!read.ok()) return load_failure(InputRole::Data, source, read.take_error());
  if (prefixes) *prefixes = std::move(read.value().prefixes);
  return sink.take();
}

// A compile error becomes a plain message without a load record, since by now the document itself
// was read successfully.
RequestResult<shape_eval::SharedPreparation> compile_shapes(parse::ParsedRdf shapes) {
  shape_eval::CompileResult compiled = shape_eval::compile_preparation(std::move(shapes));
  if (!compiled.ok()) return base::fail(compiled.error->text());
  return std::move(compiled.preparation);
}

RequestResult<shape_eval::SharedPreparation> prepare_shapes(const parse::DocumentSource& shapes,
                                                            const std::optional<std::string>& base,
                                                            bool refuse_empty) {
  RequestResult<parse::ParsedRdf> loaded = load_input(InputRole::Shapes, shapes, base);
  if (!loaded.ok()) return loaded.take_error();
  // Emptiness can be judged only after parsing, and it is tested before compiling so that the
  // caller gets this text rather than whatever an empty graph would lead to later.
  if (refuse_empty && loaded.value().graph.empty()) return base::fail(std::string(kEmptyShapesText));
  return compile_shapes(std::move(loaded).value());
}

RequestResult<SessionPtr> open_session(shape_eval::SharedPreparation preparation, SessionInput input,
                                       const SessionOptions& options) {
  Opened opened = EvaluationSession::open(std::move(preparation), std::move(input), options);
  // The variant behind an open error is flattened to text, so callers cannot tell a session
  // refusal from an engine limit here. The fallback text covers a null session that came without
  // an error.
  if (!opened.ok()) return base::fail(opened.error ? opened.error->text() : std::string("session did not open"));
  return std::move(opened.session);
}

RequestResult<SessionPtr> open_validation(const RequestSources& sources, const RequestOptions& options,
                                          bool keep_document_order) {
  if (!sources.shapes) {
    // The data graph is its own shapes graph: lowering reads it as a graph,
    // and the session evaluates the preparation's copy of it.
    RequestResult<parse::ParsedRdf> data = load_input(InputRole::Data, sources.data, sources.base);
    if (!data.ok()) return data.take_error();
    // This goes to compile_shapes rather than prepare_shapes, so an empty data graph is not
    // refused with the text about an explicit shapes graph. keep_document_order plays no part in
    // this branch.
    RequestResult<shape_eval::SharedPreparation> preparation = compile_shapes(std::move(data).value());
    if (!preparation.ok()) return preparation.take_error();
    return open_session(std::move(preparation).value(), SessionInput::embedded(), options.session());
  }
  std::vector<std::pair<std::string, std::string>> prefixes;
  // The data is read before the shapes, so when both documents are bad the error names the data.
  // The prefixes travel beside the interned graph and are put into the input below, before it is
  // moved into the session.
  RequestResult<dataset::InternedGraph> data = load_interned_data(sources.data, sources.base, &prefixes);
  if (!data.ok()) return data.take_error();
  RequestResult<shape_eval::SharedPreparation> preparation = prepare_shapes(*sources.shapes, sources.base);
  if (!preparation.ok()) return preparation.take_error();
  SessionInput input = SessionInput::separate(std::move(data).value(), keep_document_order);
  input.data_prefixes = std::move(prefixes);
  return open_session(std::move(preparation).value(), std::move(input), options.session());
}

// Shapes are neither loaded, checked for emptiness nor compiled here; the preparation is used as
// given, and just the session half of the options is read.
RequestResult<SessionPtr> open_prepared(shape_eval::SharedPreparation preparation, const parse::DocumentSource& data,
                                        const std::optional<std::string>& base, const RequestOptions& options,
                                        bool keep_document_order) {
  std::vector<std::pair<std::string, std::string>> prefixes;
  RequestResult<dataset::InternedGraph> graph = load_interned_data(data, base, &prefixes);
  if (!graph.ok()) return graph.take_error();
  SessionInput input = SessionInput::separate(std::move(graph).value(), keep_document_order);
  input.data_prefixes = std::move(prefixes);
  return open_session(std::move(preparation), std::move(input), options.session());
}

RequestResult<std::monostate> check_entry_names(const shape_eval::CompiledPreparation& preparation,
                                                const std::vector<std::string>& names) {
  std::vector<std::string> unmatched = unmatched_entry_shape_names(preparation, names);
  if (unmatched.empty()) return std::monostate{};
  // The text must be built before the names are moved into the error, which carries both.
  std::string text = unmatched_entry_names_text(unmatched);
  return RequestError{std::move(text), std::nullopt, std::move(unmatched)};
}

// Names are checked first, so an unknown shape name is reported as such before any validation work
// is done.
RequestResult<report::ReportOutcome> run_w3c(EvaluationSession& session, const RequestOptions& options) {
  RequestResult<std::monostate> known = check_entry_names(*session.preparation(), options.entry_shape_names);
  if (!known.ok()) return known.take_error();
  base::Result<report::ReportOutcome> run = session.validate_w3c(options.validation());
  if (!run.ok()) return run.take_error();
  report::ReportOutcome outcome = std::move(run).value();
  // Conformance was decided over every result; only the report is cut.
  if (options.max_results && outcome.results.size() > *options.max_results) {
    // With max_results 10 and 25 results, positions 10 to 24 are erased; 0 empties the list, and
    // an unset limit keeps them all. What survives depends on the order the run returned.
    outcome.results.erase(outcome.results.begin() + static_cast<std::ptrdiff_t>(*options.max_results),
                          outcome.results.end());
  }
  return outcome;
}

// Unlike run_w3c, this road ignores max_results and returns the outcome uncut.
RequestResult<shape_eval::ValidationRunOutcome> run_algebra(EvaluationSession& session,
                                                            const RequestOptions& options) {
  RequestResult<std::monostate> known = check_entry_names(*session.preparation(), options.entry_shape_names);
  if (!known.ok()) return known.take_error();
  return session.validate_algebra(options.validation());
}

}  // namespace vezuzo::session
