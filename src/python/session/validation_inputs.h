#pragma once
// From resolved inputs to an open evaluation session (lock released): load
// the data graph, then the shapes graph (same base), refuse an explicit
// shapes graph without triples, compile the shapes graph (or the data graph
// when none was given) and open the session. Also the diagnostics lists the
// results carry. Every failure is the text the caller raises as ValueError.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "engine/dataset/frozen_dataset.h"
#include "engine/shape_eval/preparation.h"
#include "engine/session/session.h"
#include "parse/parsed_rdf.h"
#include "python/inputs/graph_input.h"
#include "python/inputs/options.h"

namespace vezuzo::python::session {

using Session = vezuzo::session::EvaluationSession;
using SessionPtr = vezuzo::session::SessionPtr;

// Opens a session over an already compiled preparation; data is the
// separately loaded data graph.
base::Result<SessionPtr> open_session(shape_eval::SharedPreparation preparation, rdf::Graph data,
                                      const inputs::SessionOptions& options);
// The same over an interned data graph. Without keep_document_order (one
// validation that never asks for the asserted graph) the session drops the
// document order once frozen (see SessionInput).
base::Result<SessionPtr> open_session(shape_eval::SharedPreparation preparation, dataset::InternedGraph data,
                                      const inputs::SessionOptions& options, bool keep_document_order = false);

// A data graph read straight into identifiers, no RDF graph in between.
base::Result<dataset::InternedGraph> load_interned(inputs::InputSource data, const std::optional<std::string>& base);

base::Result<SessionPtr> prepare_validation_session(parse::ParsedRdf data, std::optional<parse::ParsedRdf> shapes,
                                                    const inputs::SessionOptions& options);
// The same for a data graph read into identifiers and a shapes graph.
base::Result<SessionPtr> prepare_validation_session(dataset::InternedGraph data, parse::ParsedRdf shapes,
                                                    const inputs::SessionOptions& options, bool keep_document_order);

base::Result<SessionPtr> load_validation_inputs(inputs::InputSource data, std::optional<inputs::InputSource> shapes,
                                                const std::optional<std::string>& base,
                                                const inputs::SessionOptions& options);

// Loads and compiles a shapes graph on its own (a prepared validator).
base::Result<shape_eval::SharedPreparation> compile_shapes(inputs::InputSource shapes,
                                                         const std::optional<std::string>& base);

// The display texts of the preparation's lowering diagnostics.
std::vector<std::string> lowering_texts(const shape_eval::CompiledPreparation& preparation);
// The lowering texts, then the session's own diagnostics.
std::vector<std::string> validation_diagnostics(Session& session);

}  // namespace vezuzo::python::session
