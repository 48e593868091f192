/*
 * Turns the cause of a failed session opening into one line of text, joining multiple diagnostics
 * with "; ".
 */
#include "engine/dataset/session_errors.h"

namespace vezuzo::dataset {

namespace {
template <class Items, class Text>
std::string joined(std::string head, const Items& items, Text&& text) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) head += "; ";
    head += text(items[i]);
  }
  return head;
}
}  // namespace

std::string SessionOpenError::text() const {
  if (std::holds_alternative<EmptyShapesGraph>(cause)) {
    return "separate input requires a nonempty shapes graph";
  }
  if (const auto* u = std::get_if<UnsupportedFeatures>(&cause)) {
    return joined("unsupported shapes features: ", u->diagnostics,
                  [](const parse::lower::LoweringDiagnostic& d) { return d.text(); });
  }
  // The remaining alternative is assumed: std::get throws std::bad_variant_access on any other, so
  // a new cause needs its own branch above.
  const auto& s = std::get<StrictInferenceFailed>(cause);
  return joined("strict inference failed: ", s.diagnostics, [](const std::string& d) { return d; });
}

}  // namespace vezuzo::dataset
