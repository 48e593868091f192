/*
 * Rewrites message text by copying the stretches between mentions and handing each mentioned node
 * to a callback, so one loop serves every labelling. The BlankNames overload merely supplies such
 * a callback, and mentioned_messages gathers mentions keyed by the message literal itself.
 */
#include "engine/report/message_names.h"

namespace vezuzo::report {

void append_named_message(std::string& out, std::string_view text, std::span<const MessageMention> mentions,
                          BlankWriter write_blank) {
  // Marks where the uncopied text begins. For "a _:x b" with a mention at offset 2 of length 3,
  // the loop appends "a ", lets the callback write the node and moves to 5, and the final append
  // adds " b".
  std::size_t copied = 0;
  for (const MessageMention& mention : mentions) {
    // Mentions come in order and within the text; any other is left as written.
    if (mention.offset < copied || mention.offset + mention.length > text.size()) continue;
    out.append(text.substr(copied, mention.offset - copied));
    write_blank(out, mention.node);
    copied = mention.offset + mention.length;
  }
  out.append(text.substr(copied));
}

void append_named_message(std::string& out, std::string_view text, std::span<const MessageMention> mentions,
                          const BlankNames& names) {
  append_named_message(out, text, mentions, [&](std::string& to, const rdf::Term& blank) {
    to += "_:";
    names.append_label(to, blank);
  });
}

MentionedMessages mentioned_messages(std::span<const ReportResult> results) {
  MentionedMessages out;
  for (const ReportResult& result : results) {
    if (result.mentions.empty()) continue;
    for (std::size_t i = 0; i < result.messages.size(); ++i) {
      std::span<const MessageMention> mentions = message_mentions(result, i);
      if (!mentions.empty()) out.try_emplace(result.messages[i], mentions.begin(), mentions.end());
    }
  }
  return out;
}

rdf::Term literal_with_text(const rdf::Term& literal, std::string_view text) {
  // Tested first because a language-tagged literal rebuilt from its datatype alone would lose its
  // tag.
  if (literal.has_language()) return rdf::Term::lang_literal(text, literal.language());
  return rdf::Term::typed_literal(text, literal.datatype_iri());
}

}  // namespace vezuzo::report
