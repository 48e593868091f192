#pragma once
// The per-value components of a shape, checked for one value node from the
// shape's compiled record: sh:class, sh:datatype, sh:nodeKind, the four
// numeric bounds, the two lengths, sh:pattern, sh:in, sh:languageIn and the
// shape-based sh:and, sh:or, sh:xone, sh:not and sh:node, in that order;
// nested shapes are asked through shape_conforms.

#include <optional>
#include <vector>

#include "engine/dataset/term_id.h"
#include "engine/report/compiled_shape.h"
#include "engine/report/focus_validation.h"

namespace vezuzo::report {

// Appends a result through frame for each check the value fails. value_id:
// the value's identifier in the context's dataset, when the caller has it.
void check_compiled_values(ReportContext& context, FocusState& state, const CompiledShape& shape,
                           const ResultFrame& frame, const rdf::Term& value,
                           std::optional<dataset::TermId> value_id, std::vector<ReportResult>& results);

}  // namespace vezuzo::report
