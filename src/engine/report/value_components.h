#pragma once
// The per-value components of a shape, checked for one value node:
// sh:class, sh:datatype, sh:nodeKind, the four numeric bounds, the two
// lengths, sh:pattern, sh:in, sh:languageIn and the shape-based sh:and,
// sh:or, sh:xone, sh:not and sh:node. One ComponentCheck per constraint
// evaluated, in that order; nested shapes are asked through shape_conforms.

#include <string>
#include <vector>

#include "engine/report/focus_validation.h"
#include "parse/lower/reading.h"

namespace vezuzo::report {

struct ComponentCheck {
  std::string component;  // full IRI of the source constraint component
  bool satisfied = false;

  friend bool operator==(const ComponentCheck&, const ComponentCheck&) = default;
};

// shape: the shape's triples, read once by the caller.
std::vector<ComponentCheck> check_value_constraints(ReportContext& context, FocusState& state,
                                                    const parse::lower::NodeView& shape,
                                                    const rdf::Term& value);

// The same checks from the compiled shape, in the same order, appending a
// result through frame for each one the value fails. value_id: the value's
// identifier in the context's dataset, when the caller has it.
void check_compiled_values(ReportContext& context, FocusState& state, const CompiledShape& shape,
                           const ResultFrame& frame, const rdf::Term& value,
                           std::optional<dataset::TermId> value_id, std::vector<ReportResult>& results);

}  // namespace vezuzo::report
