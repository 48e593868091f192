#pragma once
// A result's message as one output writes it: the text with each blank node
// it mentions (report_records.h) written under the label that output gives
// the node, in place of the node's own "_:label". Text without mentions is
// written as it is. The report graph holds the messages as literals:
// MentionedMessages finds a literal's mentions for the graph's writers.
// Never fails.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <absl/functional/function_ref.h>

#include "base/flat_hash_table.h"
#include "engine/report/blank_names.h"
#include "engine/report/report_records.h"
#include "rdf/term.h"

namespace vezuzo::report {

// Writes a mentioned node, "_:" included.
using BlankWriter = absl::FunctionRef<void(std::string& out, const rdf::Term& blank)>;

void append_named_message(std::string& out, std::string_view text, std::span<const MessageMention> mentions,
                          BlankWriter write_blank);
// Each node as "_:" and the label `names` gives it.
void append_named_message(std::string& out, std::string_view text, std::span<const MessageMention> mentions,
                          const BlankNames& names);

// The message literals that mention blank nodes, with their mentions (the
// message index unused). Literals of one text are one literal of the graph:
// the first result's mentions stand for it.
using MentionedMessages = base::FlatHashMap<rdf::Term, std::vector<MessageMention>, rdf::TermHash>;

MentionedMessages mentioned_messages(std::span<const ReportResult> results);

// A literal of the same datatype or language as `literal`, of text `text`.
rdf::Term literal_with_text(const rdf::Term& literal, std::string_view text);

}  // namespace vezuzo::report
