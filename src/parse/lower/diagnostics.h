#pragma once
// What a lowering reports besides its Schema: LoweringDiagnostic (message,
// node text, kind), its text forms "[kind] message (node)" and "[kind]
// message", and check_shapes_graph_errors, which turns the error-kind
// diagnostics into one failure text "invalid shapes graph: ...". Nothing fails.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "algebra/schema.h"

namespace vezuzo::parse::lower {

enum class DiagnosticKind : std::uint8_t { Warning = 0, Unsupported = 1, Error = 2 };

// "warning", "unsupported" or "error".
std::string_view diagnostic_kind_word(DiagnosticKind kind);

struct LoweringDiagnostic {
  std::string message;
  // The shapes-graph node, "<iri>" or "_:label".
  std::optional<std::string> node;
  DiagnosticKind kind = DiagnosticKind::Warning;

  // "[kind] message (node)", or "[kind] message" without a node.
  std::string text() const;
  friend bool operator==(const LoweringDiagnostic&, const LoweringDiagnostic&) = default;
};

struct LoweringOutput {
  algebra::Schema schema;
  std::vector<LoweringDiagnostic> diagnostics;  // in the order they arose
};

std::vector<std::string> render_lowering_diagnostics(const std::vector<LoweringDiagnostic>& list);

// Absent when no diagnostic is an error; otherwise "invalid shapes graph: "
// and the error diagnostics' text forms joined with "; ".
std::optional<std::string> check_shapes_graph_errors(const LoweringOutput& output);

}  // namespace vezuzo::parse::lower
