#pragma once
// The front door of a validation: the documents (data, and shapes unless
// the data graph holds its own), one options record with the defaults the
// module's calls document, and the roads from them to an open session and
// its records. Loading, the empty-shapes check, compiling and opening live
// here once; bindings convert arguments and wrap what comes back.
//
// Errors are RequestError records: the text raised (unchanged from the
// steps' own), plus, when reading a document failed, which input it was
// with the reader's position, and, when entry shape names matched no
// shape, those names as given. Texts: parse::load_document's, "explicit
// shapes graph is empty; omit the shapes argument or pass None to use
// shapes embedded in the data graph", the compile and open errors, and
// "entry_shape_names {names} match no shape in the shapes graph".

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "algebra/severity.h"
#include "base/result.h"
#include "engine/dataset/frozen_dataset.h"
#include "engine/report/report_records.h"
#include "engine/rules/fixpoint.h"
#include "engine/session/graph_mode.h"
#include "engine/session/session.h"
#include "engine/shape_eval/preparation.h"
#include "parse/document_loader.h"
#include "parse/load_error.h"
#include "parse/parsed_rdf.h"

namespace vezuzo::session {

inline constexpr std::string_view kEmptyShapesText =
    "explicit shapes graph is empty; omit the shapes argument or pass None to use shapes embedded in the data "
    "graph";

enum class InputRole : std::uint8_t { Data, Shapes };
// "data" or "shapes".
std::string_view input_role_name(InputRole role);

// The documents of a request; the caller keeps bytes alive until it returns.
struct RequestSources {
  parse::DocumentSource data;
  std::optional<parse::DocumentSource> shapes;  // none: the data graph is its own shapes graph
  std::optional<std::string> base;
};

// One record of every option a validation takes; the defaults are those
// the module's calls document.
struct RequestOptions {
  GraphMode graph_mode = GraphMode::Union;
  // Full IRIs (bare or in angle brackets) or prefixed names resolved by the
  // shapes graph's prefixes; empty means every shape with a target.
  std::vector<std::string> entry_shape_names;
  bool run_infer = true;
  // The lowest severity that makes the data non-conforming; results below
  // it stay in the report.
  algebra::Severity minimum_severity = algebra::Severity::info();
  bool sort_results = true;
  bool strict = false;  // unsupported features: "error" rather than "ignore"
  bool keep_inferred = false;
  // The W3C report keeps its first max_results results (after sorting);
  // conformance is still decided over all of them.
  std::optional<std::size_t> max_results;
  rules::InferenceLimits inference_limits;

  SessionOptions session() const;
  ValidationOptions validation() const;
};

struct InputLoadError {
  InputRole input;
  parse::LoadError error;
};

struct RequestError {
  std::string message;
  std::optional<InputLoadError> load;
  // Set (non-empty) only for entry names that matched no shape.
  std::vector<std::string> unmatched_entry_names;

  static RequestError of(base::Error error) { return RequestError{std::move(error.message), std::nullopt, {}}; }
};

template <class T>
class [[nodiscard]] RequestResult {
 public:
  RequestResult(T value) : data_(std::in_place_index<0>, std::move(value)) {}
  RequestResult(RequestError error) : data_(std::in_place_index<1>, std::move(error)) {}
  RequestResult(base::Error error) : data_(std::in_place_index<1>, RequestError::of(std::move(error))) {}
  RequestResult(base::Result<T> result)
      : data_(result.ok() ? Data(std::in_place_index<0>, std::move(result).value())
                          : Data(std::in_place_index<1>, RequestError::of(result.take_error()))) {}

  bool ok() const { return data_.index() == 0; }
  T& value() & { return std::get<0>(data_); }
  T&& value() && { return std::get<0>(std::move(data_)); }
  const RequestError& error() const { return std::get<1>(data_); }
  RequestError&& take_error() { return std::get<1>(std::move(data_)); }

 private:
  using Data = std::variant<T, RequestError>;
  Data data_;
};

// Reading one document, its failure named by role.
RequestResult<parse::ParsedRdf> load_input(InputRole role, const parse::DocumentSource& source,
                                           const std::optional<std::string>& base);
// A data graph read straight into identifiers; the prefixes the document
// declared go to `prefixes` when it is given.
RequestResult<dataset::InternedGraph> load_interned_data(
    const parse::DocumentSource& source, const std::optional<std::string>& base,
    std::vector<std::pair<std::string, std::string>>* prefixes = nullptr);

// Loads a shapes document, refuses it when empty and compiles it.
RequestResult<shape_eval::SharedPreparation> prepare_shapes(const parse::DocumentSource& shapes,
                                                            const std::optional<std::string>& base,
                                                            bool refuse_empty = true);
RequestResult<shape_eval::SharedPreparation> compile_shapes(parse::ParsedRdf shapes);

RequestResult<SessionPtr> open_session(shape_eval::SharedPreparation preparation, SessionInput input,
                                       const SessionOptions& options);

// Data first, then shapes (same base); without keep_document_order the
// session drops the data's document order once frozen (see SessionInput).
RequestResult<SessionPtr> open_validation(const RequestSources& sources, const RequestOptions& options,
                                          bool keep_document_order = false);
// A data document over an already compiled preparation.
RequestResult<SessionPtr> open_prepared(shape_eval::SharedPreparation preparation, const parse::DocumentSource& data,
                                        const std::optional<std::string>& base, const RequestOptions& options,
                                        bool keep_document_order = false);

// The entry names of options that match no shape, as an error carrying them.
RequestResult<std::monostate> check_entry_names(const shape_eval::CompiledPreparation& preparation,
                                                const std::vector<std::string>& names);

// The W3C road: entry names checked, the report's results cut to
// max_results after conformance was decided.
RequestResult<report::ReportOutcome> run_w3c(EvaluationSession& session, const RequestOptions& options);
// The algebra road after the entry names were checked.
RequestResult<shape_eval::ValidationRunOutcome> run_algebra(EvaluationSession& session,
                                                            const RequestOptions& options);

}  // namespace vezuzo::session
