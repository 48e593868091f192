/*
 * Builds the text of a diagnostic from its kind word, message and optional node, and gathers such
 * texts into a list or a single failure message. Both go through LoweringDiagnostic::text, so a
 * change to that form shows in each.
 */
#include "parse/lower/diagnostics.h"

namespace vezuzo::parse::lower {

std::string_view diagnostic_kind_word(DiagnosticKind kind) {
  switch (kind) {
    case DiagnosticKind::Warning: return "warning";
    case DiagnosticKind::Unsupported: return "unsupported";
    case DiagnosticKind::Error: return "error";
  }
  // Reached only by a value outside the enumerators, which is then worded as the most severe kind.
  return "error";
}

std::string LoweringDiagnostic::text() const {
  std::string out = "[";
  out += diagnostic_kind_word(kind);
  out += "] ";
  out += message;
  if (node) {
    out += " (";
    out += *node;
    out += ")";
  }
  return out;
}

std::vector<std::string> render_lowering_diagnostics(const std::vector<LoweringDiagnostic>& list) {
  std::vector<std::string> out;
  out.reserve(list.size());
  for (const LoweringDiagnostic& d : list) out.push_back(d.text());
  return out;
}

std::optional<std::string> check_shapes_graph_errors(const LoweringOutput& output) {
  std::string joined;
  bool any = false;
  for (const LoweringDiagnostic& d : output.diagnostics) {
    if (d.kind != DiagnosticKind::Error) continue;
    if (any) joined += "; ";
    joined += d.text();
    any = true;
  }
  if (!any) return std::nullopt;
  return "invalid shapes graph: " + joined;
}

}  // namespace vezuzo::parse::lower
