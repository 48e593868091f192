#pragma once
// The errors of opening an evaluation session, with the texts callers raise
// as ValueError.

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
  std::string text() const;
};

}  // namespace vezuzo::dataset
