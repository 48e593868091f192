/*
 * Turns a report graph into Turtle or N-Triples text, and joins the report graphs of several parts
 * into one. The Turtle side first settles which prefixes are usable and which blank nodes must
 * keep a label, then writes the subjects into a body, and last puts the prefix lines in front,
 * once it is known which were used. Nested nodes go through a stack of frames instead of
 * recursion, and a set of written nodes keeps a node's triples from appearing twice. Both writers
 * spell blank nodes with the same function, so a node has one label in either document.
 */
#include "engine/report/report_documents.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "base/flat_hash_table.h"
#include "base/text.h"
#include "engine/report/report_graph.h"
#include "engine/report/shape_description.h"
#include "rdf/vocabulary.h"
#include "rdf/write/ntriples_writer.h"
#include "rdf/write/turtle_writer.h"

namespace vezuzo::report {
namespace {

constexpr std::string_view kShacl = "http://www.w3.org/ns/shacl#";
// The subject's own frame is on the stack too, so object() allows eight nested levels below it:
// with nine frames stacked, 9 > 8 and the next node gets its label.
constexpr std::size_t kInlineDepth = 8;

bool is_ascii_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
         c == '.';
}

// BLANK_NODE_LABEL of Turtle and N-Triples, non-ASCII characters let through.
bool is_spellable_label(std::string_view label) {
  // A dot may stand inside a label but not at its end, and neither a dot nor a hyphen may start
  // one: "a.b" passes, "a." and "-a" do not.
  if (label.empty() || label.back() == '.' || label.front() == '-' || label.front() == '.') return false;
  for (char c : label) {
    if (!is_ascii_name_char(c) && static_cast<unsigned char>(c) < 0x80) return false;
  }
  return true;
}

void append_blank(std::string& out, const rdf::Term& blank, const BlankNames& names, std::string& scratch) {
  scratch.clear();
  names.append_label(scratch, blank);
  out += "_:";
  if (is_spellable_label(scratch)) {
    out += scratch;
    return;
  }
  // Two hex digits a byte: the label "a." becomes _:zzx612e.
  out += "zzx";
  for (unsigned char c : scratch) base::append_hex(out, c, 2, base::HexCase::Lower);
}

// A literal's text, with the blank nodes a message mentions spelled as the
// documents spell them.
std::string_view message_text(const rdf::Term& literal, const MentionedMessages& messages, const BlankNames& names,
                              std::string& scratch, std::string& out) {
  auto found = messages.find(literal);
  if (found == messages.end()) return literal.value();
  // The view returned points into `out`, or into the literal when it has no mentions, so it lasts
  // until `out` is next reused.
  out.clear();
  append_named_message(out, literal.value(), found->second,
                       [&](std::string& to, const rdf::Term& blank) { append_blank(to, blank, names, scratch); });
  return out;
}

class TurtleWriter {
 public:
  // Keeps references and pointers to its arguments, which must outlive the writer. An empty
  // message map is stored as null, so later tests look at the pointer alone.
  TurtleWriter(const rdf::Graph& graph, const BlankNames& names, const PrefixDeclarations& prefixes,
               const MentionedMessages* messages)
      : graph_(graph), names_(names), messages_(messages != nullptr && !messages->empty() ? messages : nullptr) {
    for (const auto& [prefix, ns] : prefixes) {
      if (!rdf::is_plain_prefix(prefix) || ns.empty()) continue;
      // The first prefix given for a namespace wins. The index is taken before the push, so it is
      // the place the new entry is about to get.
      if (namespaces_.try_emplace(ns, declared_.size()).second) declared_.push_back({&prefix, &ns, false});
    }
    for (const char* local : {"focusNode", "value", "sourceShape", "sourceConstraint"}) {
      for (const rdf::Triple& triple : graph.with_predicate(rdf::Term::iri(std::string(kShacl) + local))) {
        if (triple.object.is_blank()) pinned_.insert(triple.object);
      }
    }
    // A node a message names keeps its label, for the message to point at.
    if (messages_ != nullptr) {
      for (const auto& [message, mentions] : *messages_) {
        for (const MessageMention& mention : mentions) pinned_.insert(mention.node);
      }
    }
  }

  std::string write() {
    // The subjects in order, but those written in place where another names
    // them; of these, any left over (in a cycle, or past the nesting
    // bound) is written on its own.
    rdf::Term last;
    std::vector<rdf::Term> nested;
    for (const rdf::Triple& triple : graph_) {
      if (triple.subject == last) continue;
      last = triple.subject;
      if (written_.contains(last)) continue;
      if (inlinable(last)) {
        nested.push_back(last);
      } else {
        write_subject(last);
      }
    }
    // Take two unpinned blank nodes that name one another and are named nowhere else: both are put
    // off above, then the first is written here under its label with the second in brackets inside
    // it, and the second is skipped as written.
    for (const rdf::Term& node : nested) {
      if (!written_.contains(node)) write_subject(node);
    }
    std::string out;
    // iri() set the flags in declared_ while the body was written, so the prefix lines cannot be
    // made earlier. The pointers stay good because declared_ no longer grows.
    std::vector<const Declared*> used;
    for (const Declared& declared : declared_) {
      if (declared.used) used.push_back(&declared);
    }
    std::sort(used.begin(), used.end(),
              [](const Declared* a, const Declared* b) { return *a->prefix < *b->prefix; });
    for (const Declared* declared_ptr : used) {
      const Declared& declared = *declared_ptr;
      out += "@prefix ";
      out += *declared.prefix;
      out += ": <";
      rdf::append_escaped_iri(out, *declared.ns);
      out += "> .\n";
    }
    if (!out.empty()) out += '\n';
    out += body_;
    return out;
  }

 private:
  struct Declared {
    const std::string* prefix;
    const std::string* ns;
    bool used;
  };

  // A subject's triples, or a collection's members, being written.
  struct Frame {
    std::vector<rdf::Triple> triples;
    std::vector<rdf::Term> items;
    bool is_list = false;
    std::size_t next = 0;
    std::size_t level = 0;
  };

  bool inlinable(const rdf::Term& node) const {
    if (!node.is_blank() || pinned_.contains(node)) return false;
    return referenced_once(node) && !graph_.with_subject(node).empty();
  }

  // Counts triples, so one subject naming the node through two predicates counts as two. Stops at
  // the second, which keeps the test cheap for widely shared nodes.
  bool referenced_once(const rdf::Term& node) const {
    std::size_t count = 0;
    for (auto it = graph_.with_object(node).begin(); it != rdf::TripleRange::iterator(); ++it) {
      if (++count > 1) return false;
    }
    return count == 1;
  }

  // The members of a well-formed collection headed by `head`, whose cells
  // only it names; nothing otherwise. The cells are then written.
  std::optional<std::vector<rdf::Term>> collection(const rdf::Term& head) {
    static const rdf::Term first = rdf::Term::iri(rdf::kRdfFirst);
    static const rdf::Term rest = rdf::Term::iri(rdf::kRdfRest);
    static const rdf::Term nil = rdf::Term::iri(rdf::kRdfNil);
    std::vector<rdf::Term> members;
    base::FlatHashSet<rdf::Term, rdf::TermHash> cells;
    rdf::Term cell = head;
    while (cell != nil) {
      // A tail that is no blank node, a cell met before (a loop), or a later cell that is pinned
      // or named elsewhere rules out the ( ) form. The head is exempt because object() has already
      // tested it.
      if (!cell.is_blank() || !cells.insert(cell).second || (cell != head && !inlinable(cell))) return std::nullopt;
      rdf::Term member, next;
      std::size_t count = 0;
      for (const rdf::Triple& triple : graph_.with_subject(cell)) {
        if (++count > 2) return std::nullopt;
        if (triple.predicate == first) member = triple.object;
        if (triple.predicate == rest) next = triple.object;
      }
      // Needs exactly one rdf:first and one rdf:rest: two rdf:first triples leave `next` null, and
      // a third triple ends the loop above. Parentheses have no place for extra triples, so such a
      // list is written in brackets.
      if (member.is_null() || next.is_null() || count != 2) return std::nullopt;
      members.push_back(member);
      cell = next;
    }
    if (members.empty()) return std::nullopt;
    // Marked only once the whole list has passed, so after a failed try the later cells are still
    // free to be written in brackets.
    for (const rdf::Term& walked : cells) written_.insert(walked);
    return members;
  }

  void write_subject(const rdf::Term& subject) {
    if (!body_.empty()) body_ += '\n';
    // Marked before its triples are written, so a node that leads back to itself is named by label
    // there instead of being nested in itself.
    written_.insert(subject);
    if (subject.is_blank() && !pinned_.contains(subject) && graph_.with_object(subject).empty()) {
      body_ += "[]";
    } else {
      term(subject);
    }
    Frame frame;
    frame.triples = graph_.with_subject(subject).to_vector();
    stack_.push_back(std::move(frame));
    drain();
    body_ += " .\n";
  }

  void drain() {
    while (!stack_.empty()) {
      // object() may push a child frame, which the next turns write until it is popped; the parent
      // then goes on from its own `next`. The push can move the vector's elements and leave
      // `frame` dangling, so the position is advanced, and the level and the item or triple
      // copied, before that call.
      Frame& frame = stack_.back();
      const std::size_t at = frame.next++;
      const std::size_t level = frame.level;
      if (frame.is_list) {
        if (at == frame.items.size()) {
          body_ += " )";
          stack_.pop_back();
          continue;
        }
        const rdf::Term item = frame.items[at];
        body_ += ' ';
        object(item, level);
        continue;
      }
      if (at == frame.triples.size()) {
        // The subject's own frame has level 0 and no bracket; write_subject() ends it with a dot.
        if (level > 0) body_ += " ]";
        stack_.pop_back();
        continue;
      }
      const rdf::Triple triple = frame.triples[at];
      if (at == 0) {
        body_ += ' ';
        predicate(triple.predicate);
      } else if (triple.predicate == frame.triples[at - 1].predicate) {
        body_ += ",\n";
        indent(level + 2);
      } else {
        body_ += " ;\n";
        indent(level + 1);
        predicate(triple.predicate);
      }
      object(triple.object, level);
    }
  }

  void object(const rdf::Term& node, std::size_t level) {
    // Past a few levels a part is written on its own, under its label: Turtle
    // readers (rdflib's among them) nest as deep as the brackets do.
    if (stack_.size() > kInlineDepth || !inlinable(node) || written_.contains(node)) {
      term(node);
      return;
    }
    written_.insert(node);
    Frame frame;
    frame.level = level + 2;
    if (auto members = collection(node)) {
      body_ += '(';
      frame.is_list = true;
      frame.items = std::move(*members);
    } else {
      body_ += '[';
      frame.triples = graph_.with_subject(node).to_vector();
    }
    stack_.push_back(std::move(frame));
  }

  void indent(std::size_t level) {
    // Deep paths would make lines long and the document quadratic.
    body_.append(4 * std::min<std::size_t>(level, 12), ' ');
  }

  void predicate(const rdf::Term& iri) {
    if (iri.value() == rdf::kRdfType) {
      body_ += 'a';
    } else {
      term(iri);
    }
    body_ += ' ';
  }

  void term(const rdf::Term& node) {
    switch (node.kind()) {
      case rdf::TermKind::Iri:
        iri(node.value());
        return;
      case rdf::TermKind::Blank:
        append_blank(body_, node, names_, scratch_);
        return;
      case rdf::TermKind::Literal:
        if (has_bare_turtle_form(node)) {
          body_ += node.value();
          return;
        }
        body_ += '"';
        rdf::append_escaped_literal(body_, named_text(node));
        body_ += '"';
        if (node.has_language()) {
          body_ += '@';
          body_ += node.language();
        } else if (node.datatype_iri() != rdf::kXsdString) {
          body_ += "^^";
          iri(node.datatype_iri());
        }
        return;
    }
  }

  std::string_view named_text(const rdf::Term& literal) {
    return messages_ != nullptr ? message_text(literal, *messages_, names_, scratch_, message_) : literal.value();
  }

  void iri(std::string_view text) {
    std::size_t split = text.size();
    while (split > 0 && is_ascii_name_char(text[split - 1])) --split;
    std::string_view local = text.substr(split);
    if (rdf::is_plain_local(local)) {
      auto found = namespaces_.find(text.substr(0, split));
      if (found != namespaces_.end()) {
        Declared& declared = declared_[found->second];
        declared.used = true;
        body_ += *declared.prefix;
        body_ += ':';
        body_ += local;
        return;
      }
    }
    body_ += '<';
    rdf::append_escaped_iri(body_, text);
    body_ += '>';
  }

  const rdf::Graph& graph_;
  const BlankNames& names_;
  const MentionedMessages* messages_;
  std::vector<Declared> declared_;
  std::unordered_map<std::string_view, std::size_t> namespaces_;
  base::FlatHashSet<rdf::Term, rdf::TermHash> pinned_;
  base::FlatHashSet<rdf::Term, rdf::TermHash> written_;
  std::vector<Frame> stack_;
  std::string body_;
  std::string scratch_;
  // Kept apart from scratch_, which append_blank() clears for each label while the message is
  // still being put together.
  std::string message_;
};

}  // namespace

std::string write_report_turtle(const rdf::Graph& report, const BlankNames& names,
                                const PrefixDeclarations& prefixes, const MentionedMessages* messages) {
  return TurtleWriter(report, names, prefixes, messages).write();
}

std::string write_report_ntriples(const rdf::Graph& report, const BlankNames& names,
                                  const MentionedMessages* messages) {
  std::string out;
  std::string scratch;
  std::string message;
  const bool mentioned = messages != nullptr && !messages->empty();
  auto term = [&](const rdf::Term& node) {
    if (node.is_blank()) {
      append_blank(out, node, names, scratch);
    } else if (mentioned && node.is_literal() && messages->contains(node)) {
      rdf::append_term(out, literal_with_text(node, message_text(node, *messages, names, scratch, message)),
                       rdf::LiteralEscapes::Full);
    } else {
      rdf::append_term(out, node, rdf::LiteralEscapes::Full);
    }
  };
  for (const rdf::Triple& triple : report) {
    term(triple.subject);
    out += ' ';
    term(triple.predicate);
    out += ' ';
    term(triple.object);
    out += " .\n";
  }
  return out;
}

rdf::Graph merge_report_graphs(bool conforms, std::span<const ReportPart> parts, MentionedMessages* messages) {
  static const rdf::Term type = rdf::Term::iri(rdf::kRdfType);
  static const rdf::Term conforms_predicate = rdf::Term::iri(std::string(kShacl) + "conforms");
  rdf::Graph merged;
  rdf::Term report;
  std::string label;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const ReportPart& part = parts[i];
    // One map per part, because labels come from the part's own namer: what joins nodes across
    // parts is an equal label, not an equal node.
    base::FlatHashMap<rdf::Term, rdf::Term, rdf::TermHash> renamed;
    const MentionedMessages mentioned = mentioned_messages(part.results);
    auto name_blank = [&](const rdf::Term& node) -> rdf::Term {
      auto [slot, fresh] = renamed.try_emplace(node);
      if (fresh) {
        label.clear();
        part.names.append_label(label, node);
        slot->second = rdf::Term::blank(label);
      }
      return slot->second;
    };
    // A message written with the merged nodes' labels, its mentions now of those nodes.
    auto name_message = [&](const rdf::Term& message, const std::vector<MessageMention>& mentions) {
      std::vector<MessageMention> moved;
      std::string text;
      append_named_message(text, message.value(), mentions, [&](std::string& to, const rdf::Term& blank) {
        const rdf::Term node = name_blank(blank);
        const std::size_t start = to.size();
        to += "_:";
        to += node.value();
        // Offsets count in the new text: after six bytes, a node labelled b1 gives start 6 and
        // length 4, the "_:" included. The message number is 0 because this list belongs to a
        // single literal.
        moved.push_back({0, static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(to.size() - start), node});
      });
      rdf::Term named = literal_with_text(message, text);
      if (messages != nullptr) messages->try_emplace(named, std::move(moved));
      return named;
    };
    auto name = [&](const rdf::Term& node) -> rdf::Term {
      if (node.is_blank()) return name_blank(node);
      if (node.is_literal() && !mentioned.empty()) {
        if (auto found = mentioned.find(node); found != mentioned.end()) return name_message(node, found->second);
      }
      return node;
    };
    const rdf::Term part_report = report_node_of(part.graph);
    // The first part that has a report node supplies it, along with the type and sh:conforms. With
    // no such part, nothing is added here.
    if (report.is_null() && !part_report.is_null()) {
      report = name(part_report);
      merged.insert(report, type, rdf::Term::iri(std::string(kShacl) + "ValidationReport"));
      merged.insert(report, conforms_predicate,
                    rdf::Term::typed_literal(conforms ? "true" : "false", rdf::kXsdBoolean));
    }
    for (const rdf::Triple& triple : part.graph) {
      if (!part_report.is_null() && triple.subject == part_report) {
        // Both were written once above with the overall outcome; copying them would let a part's
        // own sh:conforms stand beside it, perhaps with the opposite value.
        if (triple.predicate == type || triple.predicate == conforms_predicate) continue;
        merged.insert(report, triple.predicate, name(triple.object));
      } else {
        merged.insert(name(triple.subject), triple.predicate, name(triple.object));
      }
    }
  }
  return merged;
}

}  // namespace vezuzo::report
