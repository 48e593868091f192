#pragma once
// The errors of opening an evaluation session and of preparing a shapes
// graph, with the texts callers raise as ValueError.

#include <string>
#include <variant>
#include <vector>

#include "parse/lower/diagnostics.h"

namespace vezuzo::dataset {

struct SessionOpenError {
  struct EmptyShapesGraph {};
  struct UnsupportedFeatures {
    std::vector<parse::lower::LoweringDiagnostic> diagnostics;
  };
  struct StrictInferenceFailed {
    std::vector<std::string> diagnostics;
  };
  std::variant<EmptyShapesGraph, UnsupportedFeatures, StrictInferenceFailed> cause;

  // "separate input requires a nonempty shapes graph",
  // "unsupported shapes features: {}" or "strict inference failed: {}",
  // the items joined by "; ".
  std::string to_text() const;
};

struct PreparationError {
  enum class Form : std::uint8_t { Lowering, Compile };
  Form form = Form::Lowering;
  std::string message;

  // The message unchanged.
  const std::string& fmt() const { return message; }
};

}  // namespace vezuzo::dataset
