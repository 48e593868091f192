#pragma once
// The English text a result gets when neither its shape nor its constraint
// carries an sh:message, chosen by the source constraint component and
// filled from the result and the source shape's parameters; a path that is
// no plain predicate is written as SPARQL writes it (path_text.h). Never
// fails.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/report/path_text.h"
#include "engine/report/report_context.h"
#include "engine/report/report_records.h"

namespace vezuzo::report {

// `mentions` gets where each blank node stands in the text, as the
// result's message `index`.
std::string default_result_message(const ReportContext& context, const ReportResult& result,
                                   PathTextCache& paths, std::uint32_t index,
                                   std::vector<MessageMention>& mentions);

// "<iri>", "_:label", or a literal's lexical form alone.
std::string term_text(const rdf::Term& term);

}  // namespace vezuzo::report
