#pragma once
// The compact encoding of an evidence run's JSON value: every distinct term
// and every distinct evidence node ({"type", "details"}) stored once, in the
// tables "terms" and "nodes", each occurrence replaced by {"~": i} or
// {"#": i}. Encoding cannot fail. Expansion checks the version, the tables
// and every reference (a node may refer only to nodes stored before it, so
// cycles are refused), and measures the result before building it: an
// expansion past the output budget or the depth limit is refused, however
// small the document (shared nodes can otherwise grow it exponentially).
// Both walk caller values of any depth with explicit stacks.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "algebra/json/json_value.h"
#include "base/result.h"
#include "engine/evidence/json/evidence_json.h"

namespace vezuzo::evidence {

using algebra::json::JsonValue;

inline constexpr std::uint64_t kCompactVersion = 1;

struct CompactError {
  enum class Kind : std::uint8_t {
    UnsupportedVersion,
    MissingTables,
    InvalidReference,
    OutputTooLarge,
    TooDeep,
  };
  Kind kind = Kind::MissingTables;
  // UnsupportedVersion: the unsigned version found, if any.
  std::optional<std::uint64_t> version;
  // InvalidReference: "term" or "node", and the index.
  std::string_view table;
  std::uint64_t index = 0;
  // OutputTooLarge, TooDeep: the limit that was passed.
  std::uint64_t limit = 0;

  std::string text() const;
  friend bool operator==(const CompactError&, const CompactError&) = default;
};

struct ExpandOptions {
  // Size of the expanded value, counted as its compact JSON text would be
  // (strings and keys by their bytes, other scalars as 8).
  std::uint64_t max_output_bytes = std::uint64_t{256} << 20;
  // Deepest nesting of arrays and objects in the expanded value (and in the
  // texts the text entries read).
  std::uint64_t max_depth = algebra::json::kMaxJsonDepth;
};

// The compact document of a run's JSON value; "constraints" is kept (in
// compact form, sharing the tables) only with include_catalog.
JsonValue to_compact_value(JsonValue run, bool include_catalog);

// The run's JSON value {"conforms", "constraints", "statements"} back from a
// compact document; catalog stands for "constraints" and may itself be in
// compact form. Nothing is built unless the whole expansion is valid.
std::variant<JsonValue, CompactError> compact_expand(const JsonValue& compact, JsonValue catalog,
                                                     const ExpandOptions& options = {});

// Text entries for the Python layer. compact_run_text: a run's JSON text to
// compact text. expand_compact_text: compact text (and the catalog text, or
// else the document's own "constraints") to the run's JSON text, keys in
// byte order. Errors are the texts the Python layer raises.
base::Result<std::string> compact_run_text(std::string_view run_json, bool include_catalog,
                                           std::uint64_t max_depth = algebra::json::kMaxJsonDepth);

// The compact text of an engine run given as serialize_run_json takes it:
// the text compact_run_text gives for that run's JSON text, built one focus
// at a time without the run's whole text or value. A run whose text would
// nest too deep is refused as that text is ("cannot read evidence: json
// nested deeper than 2048 levels"). Asks base::check_interrupt() before
// every focus.
base::Result<std::string> compact_run_json(bool conforms, const ConstraintCatalog& constraints,
                                           const std::vector<StatementEvaluation>& statements,
                                           const std::vector<std::vector<json::FocusView>>& foci,
                                           bool include_catalog);

// Texts of list entries joined by commas, and where each entry ends.
struct TextList {
  std::string text;
  std::vector<std::size_t> ends;
};

// The same document in pieces, for readers that take it a few entries at a
// time: the tables' entries, and each statement as its text before and after
// its list of foci (both without the brackets' insides) and those foci.
struct CompactRunParts {
  struct Statement {
    std::string before;  // {"constraint":...,"selected_foci":[
    TextList foci;
    std::string after;  // ],"selector":...}
  };
  bool conforms = false;
  std::optional<std::string> catalog;  // compacted; present with include_catalog
  TextList nodes;
  std::vector<Statement> statements;
  TextList terms;

  // The document with every list empty.
  std::string head() const;
};

base::Result<CompactRunParts> compact_run_parts(bool conforms, const ConstraintCatalog& constraints,
                                                const std::vector<StatementEvaluation>& statements,
                                                const std::vector<std::vector<json::FocusView>>& foci,
                                                bool include_catalog);
// The document's text; each part is freed once copied.
std::string join_compact_parts(CompactRunParts parts);

base::Result<std::string> expand_compact_text(std::string_view compact_json,
                                              std::optional<std::string_view> catalog_json,
                                              const ExpandOptions& options = {});

}  // namespace vezuzo::evidence
