#include "python/session/validation_inputs.h"

#include <utility>

#include "engine/dataset/data_graph_sink.h"

namespace vezuzo::python::session {
namespace {

base::Result<shape_eval::SharedPreparation> compiled_or_text(parse::ParsedRdf shapes) {
  shape_eval::CompileResult compiled = shape_eval::compile_preparation(std::move(shapes));
  if (!compiled.ok()) return base::fail(compiled.error->text());
  return std::move(compiled.preparation);
}

base::Result<SessionPtr> opened_or_text(vezuzo::session::Opened opened) {
  if (!opened.ok()) return base::fail(opened.error ? opened.error->text() : std::string("session did not open"));
  return std::move(opened.session);
}

}  // namespace

base::Result<SessionPtr> open_session(shape_eval::SharedPreparation preparation, rdf::Graph data,
                                      const inputs::SessionOptions& options) {
  return opened_or_text(Session::open(std::move(preparation), vezuzo::session::SessionInput::separate(std::move(data)),
                                      options));
}

base::Result<SessionPtr> open_session(shape_eval::SharedPreparation preparation, dataset::InternedGraph data,
                                      const inputs::SessionOptions& options, bool keep_document_order) {
  return opened_or_text(Session::open(std::move(preparation),
                                      vezuzo::session::SessionInput::separate(std::move(data), keep_document_order),
                                      options));
}

base::Result<dataset::InternedGraph> load_interned(inputs::InputSource data, const std::optional<std::string>& base) {
  dataset::DataGraphSink sink;
  base::Result<parse::RdfHead> read = parse::load_document(inputs::document_source(data), base, sink);
  if (!read.ok()) return read.take_error();
  return sink.take();
}

base::Result<SessionPtr> prepare_validation_session(parse::ParsedRdf data, std::optional<parse::ParsedRdf> shapes,
                                                    const inputs::SessionOptions& options) {
  if (shapes) {
    VZ_TRY(inputs::check_explicit_shapes(*shapes));
    VZ_ASSIGN_OR_RETURN(shape_eval::SharedPreparation preparation, compiled_or_text(std::move(*shapes)));
    return open_session(std::move(preparation), std::move(data.graph), options);
  }
  // The data graph serves as its own shapes graph; the session evaluates
  // the preparation's copy of it.
  VZ_ASSIGN_OR_RETURN(shape_eval::SharedPreparation preparation, compiled_or_text(std::move(data)));
  return opened_or_text(
      Session::open(std::move(preparation), vezuzo::session::SessionInput::embedded(), options));
}

base::Result<SessionPtr> load_validation_inputs(inputs::InputSource data, std::optional<inputs::InputSource> shapes,
                                                const std::optional<std::string>& base,
                                                const inputs::SessionOptions& options) {
  if (!shapes) {
    // The data graph is its own shapes graph: lowering reads it as a graph.
    VZ_ASSIGN_OR_RETURN(parse::ParsedRdf data_graph, inputs::load_graph(std::move(data), base));
    return prepare_validation_session(std::move(data_graph), std::nullopt, options);
  }
  VZ_ASSIGN_OR_RETURN(dataset::InternedGraph data_graph, load_interned(std::move(data), base));
  VZ_ASSIGN_OR_RETURN(parse::ParsedRdf shapes_graph, inputs::load_graph(std::move(*shapes), base));
  return prepare_validation_session(std::move(data_graph), std::move(shapes_graph), options, false);
}

base::Result<SessionPtr> prepare_validation_session(dataset::InternedGraph data, parse::ParsedRdf shapes,
                                                    const inputs::SessionOptions& options, bool keep_document_order) {
  VZ_TRY(inputs::check_explicit_shapes(shapes));
  VZ_ASSIGN_OR_RETURN(shape_eval::SharedPreparation preparation, compiled_or_text(std::move(shapes)));
  return open_session(std::move(preparation), std::move(data), options, keep_document_order);
}

base::Result<shape_eval::SharedPreparation> compile_shapes(inputs::InputSource shapes,
                                                         const std::optional<std::string>& base) {
  VZ_ASSIGN_OR_RETURN(parse::ParsedRdf shapes_graph, inputs::load_graph(std::move(shapes), base));
  VZ_TRY(inputs::check_explicit_shapes(shapes_graph));
  return compiled_or_text(std::move(shapes_graph));
}

std::vector<std::string> lowering_texts(const shape_eval::CompiledPreparation& preparation) {
  std::vector<std::string> texts;
  texts.reserve(preparation.diagnostics.size());
  for (const auto& diagnostic : preparation.diagnostics) texts.push_back(diagnostic.text());
  return texts;
}

std::vector<std::string> validation_diagnostics(Session& session) {
  std::vector<std::string> texts = lowering_texts(*session.preparation());
  for (const std::string& text : session.inference_diagnostics()) texts.push_back(text);
  return texts;
}

}  // namespace vezuzo::python::session
