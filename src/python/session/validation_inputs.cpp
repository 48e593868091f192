/*
 * Collects the diagnostics of a preparation, and those of a session on top of them, as one flat
 * list of display texts.
 */
#include "python/session/validation_inputs.h"

namespace vezuzo::python::session {

std::vector<std::string> lowering_texts(const shape_eval::CompiledPreparation& preparation) {
  std::vector<std::string> texts;
  texts.reserve(preparation.diagnostics.size());
  for (const auto& diagnostic : preparation.diagnostics) texts.push_back(diagnostic.text());
  return texts;
}

// Repeated texts are kept, and the list is a copy the caller may extend, as the algebra run does.
std::vector<std::string> validation_diagnostics(Session& session) {
  std::vector<std::string> texts = lowering_texts(*session.preparation());
  for (const std::string& text : session.inference_diagnostics()) texts.push_back(text);
  return texts;
}

}  // namespace vezuzo::python::session
