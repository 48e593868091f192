// The N3 reader's state machine: statements, directives and the frames for
// "[ ]", "( )" and "{ }" on an explicit stack.

#include "rdf/read/n3_reader.h"

#include "rdf/iri.h"
#include "rdf/read/n3_parser.h"
#include "base/utf8.h"

namespace vezuzo::rdf {
namespace n3 {
namespace {


}  // namespace

// Runs the machine until the bottom frame is popped, which happens only at the end of the input
// outside every formula. The first error ends the loop and leaves the stack as it was.
base::Status Parser::parse() {
  if (base_) {
    if (base::Status valid = validate_absolute_iri(*base_); !valid.ok()) {
      return base::fail("invalid base IRI <" + *base_ + ">: " + valid.error().message);
    }
  }
  // A byte order mark may open the document; it is no part of the grammar, so it is passed over.
  if (cursor_.looking_at("\xEF\xBB\xBF")) cursor_.advance(3);
  stack_.emplace_back();
  while (!stack_.empty()) VZ_TRY(step());
  return {};
}

// Does one small piece of work for the top frame. `frame` points into `stack_`, and begin_node and
// deliver may push or pop there, so the reference must not be used after either call.
base::Status Parser::step() {
  Frame& frame = stack_.back();
  switch (frame.kind) {
    case Kind::Statements:
    case Kind::Formula:
      return step_statements(frame);
    case Kind::PropertyList:
      if (frame.phase == Phase::AfterObject) return step_after_object(frame);
      {
        VZ_ASSIGN_OR_RETURN(frame.verb, verb());
      }
      return begin_node(Phase::Object);
    case Kind::Collection:
      cursor_.skip_space();
      // The phase stays Item between items, so each step either closes the list or reads one more.
      // Input that ends inside the list fails in begin_node.
      if (cursor_.peek() == ')') return close_collection();
      return begin_node(Phase::Item);
  }
  return {};
}

base::Status Parser::step_statements(Frame& frame) {
  bool in_formula = frame.kind == Kind::Formula;
  switch (frame.phase) {
    case Phase::Start: {
      cursor_.skip_space();
      if (cursor_.at_end()) {
        if (in_formula) return cursor_.error("unterminated formula: expected \"}\"");
        stack_.pop_back();
        return {};
      }
      char c = cursor_.peek();
      if (in_formula && c == '}') {
        cursor_.advance(1);
        // The name is copied out before the pop destroys the frame. The outer graph comes back
        // before the delivery, because path steps after "}" and the triple that uses the formula
        // belong to the outer graph.
        Term name = frame.node;
        graph_ = frame.outer_graph;
        stack_.pop_back();
        return deliver(std::move(name));
      }
      if (c == '@') return at_directive(in_formula);
      // peek_word gives nothing when ":" follows, so "base:x" is still read as a prefixed name.
      // The keywords match in any letter case.
      if (std::optional<std::string> word = peek_word()) {
        std::string upper = *word;
        for (char& letter : upper) letter = static_cast<char>(letter >= 'a' && letter <= 'z' ? letter - 'a' + 'A' : letter);
        // SPARQL-style directives take no final ".".
        if (upper == "PREFIX" || upper == "BASE") {
          cursor_.advance(word->size());
          return upper == "PREFIX" ? prefix_directive() : base_directive();
        }
      }
      // Set before begin_node, which may push a frame and so move this one. Collections are left
      // out: "(1 2) ." still needs a verb.
      frame.subject_nested = c == '[' || c == '{';
      return begin_node(Phase::Subject);
    }
    case Phase::AfterSubject: {
      cursor_.skip_space();
      char next = cursor_.peek();
      // "[ :p :o ] ." and a bare formula stand alone.
      if (frame.subject_nested && (next == '.' || next == '}' || cursor_.at_end())) {
        frame.phase = Phase::Start;
        // Whether "}" or the end of the input is allowed here is left to end_of_statement, which
        // knows if a formula is open.
        return end_of_statement(in_formula);
      }
      frame.phase = Phase::Verb;
      return {};
    }
    case Phase::Verb: {
      VZ_ASSIGN_OR_RETURN(frame.verb, verb());
      return begin_node(Phase::Object);
    }
    case Phase::AfterObject:
      return step_after_object(frame);
    default:
      break;
  }
  VZ_CHECK(false, "statement frame in a phase of its own");
  return {};
}

// After an object: "," another object, ";" another verb (or none), else the
// end of the property list or statement.
base::Status Parser::step_after_object(Frame& frame) {
  cursor_.skip_space();
  if (cursor_.peek() == ',') {
    // Subject and verb stay in the frame, so ":s :p 1, 2" emits two triples that differ only in
    // their object.
    cursor_.advance(1);
    return begin_node(Phase::Object);
  }
  if (cursor_.peek() == ';') {
    // Repeated ";" count as one, and a ";" before the closing mark adds nothing, so ":s :p 1 ;; ."
    // is one triple.
    while (cursor_.peek() == ';') {
      cursor_.advance(1);
      cursor_.skip_space();
    }
    char next = cursor_.peek();
    if (next != '.' && next != ']' && next != '}' && !cursor_.at_end()) {
      frame.phase = Phase::Verb;
      return {};
    }
  }
  if (frame.kind == Kind::PropertyList) {
    if (cursor_.peek() != ']') return cursor_.error("expected \"]\"");
    cursor_.advance(1);
    // The frame must be gone before the delivery, since deliver hands the node to whatever frame
    // is then on top.
    Term node = frame.node;
    stack_.pop_back();
    return deliver(std::move(node));
  }
  frame.phase = Phase::Start;
  return end_of_statement(frame.kind == Kind::Formula);
}

// Starts reading a node for the slot `phase` of the top frame: nested forms
// push a frame and deliver their node when they close; the rest is read now.
base::Status Parser::begin_node(Phase phase) {
  cursor_.skip_space();
  Cursor::State at = cursor_.save();
  // Recorded before anything is read: deliver picks the slot by the phase, and errors on the
  // resulting triple use the position.
  stack_.back().phase = phase;
  stack_.back().at = at;
  char c = cursor_.peek();
  if (c != '[' && c != '(' && c != '{') {
    VZ_ASSIGN_OR_RETURN(Term item, simple_item("unexpected nesting"));
    return deliver(std::move(item));
  }
  // The bottom frame is not a nesting level, hence ">" and not ">=". With a limit of 2, stack
  // sizes 1 and 2 let a bracket open and size 3 refuses the third level. An empty "[]" is held to
  // the same limit.
  if (stack_.size() > kMaxNestingDepth) {
    return Cursor::error_at(at, "nesting deeper than " + std::to_string(kMaxNestingDepth) + " levels");
  }
  if (c == '{' && !options_.allow_named_graphs) return Cursor::error_at(at, "Named graphs are not allowed");
  cursor_.advance(1);
  Frame frame;
  frame.kind = c == '[' ? Kind::PropertyList : c == '(' ? Kind::Collection : Kind::Formula;
  if (c == '[') {
    // The blank node is both the subject of the triples inside the brackets and the value
    // delivered when they close.
    frame.node = Term::fresh_blank();
    frame.subject = frame.node;
    cursor_.skip_space();
    // "[]" has nothing to read inside, so its node is delivered at once and no frame is pushed.
    if (cursor_.peek() == ']') {
      cursor_.advance(1);
      return deliver(std::move(frame.node));
    }
    frame.phase = Phase::Verb;
  } else if (c == '(') {
    frame.phase = Phase::Item;
  } else {
    frame.node = Term::fresh_blank();
    // From here to the matching "}" every emitted triple goes into the new graph; the frame keeps
    // the old one so that formulas can nest.
    frame.outer_graph = graph_;
    graph_ = frame.node;
  }
  stack_.push_back(std::move(frame));
  return {};
}

// Hands a finished node (after its path steps) to the slot the top frame waits on.
base::Status Parser::deliver(Term value) {
  // Path steps are read while the waiting frame is on top, so a node may be followed by "!" or "^"
  // whether it was plain or nested.
  VZ_ASSIGN_OR_RETURN(Term node, path_steps(std::move(value)));
  Frame& frame = stack_.back();
  switch (frame.phase) {
    case Phase::Subject:
      frame.subject = std::move(node);
      frame.phase = Phase::AfterSubject;
      return {};
    case Phase::Object:
      frame.phase = Phase::AfterObject;
      // ":a is :p of :b" states ":b :p :a", so the node just read becomes the subject.
      if (frame.verb.reversed) return emit(node, frame.verb.predicate, frame.subject, frame.at);
      return emit(frame.subject, frame.verb.predicate, node, frame.at);
    case Phase::Item:
      // Each item keeps its own position, because `frame.at` is overwritten when the next one
      // begins.
      frame.items.emplace_back(std::move(node), frame.at);
      return {};
    default:
      break;
  }
  VZ_CHECK(false, "a node was delivered to a frame that waits for none");
  return {};
}

// Triples are emitted only at ")", when every item is known. "(1 2)" gives c0 first 1, c0 rest c1,
// c1 first 2, c1 rest nil, and delivers c0; "()" emits nothing and delivers rdf:nil.
base::Status Parser::close_collection() {
  cursor_.advance(1);
  Frame frame = std::move(stack_.back());
  stack_.pop_back();
  Term head = Term::iri(kRdfNil);
  if (!frame.items.empty()) {
    Term first = Term::iri(kRdfFirst);
    Term rest = Term::iri(kRdfRest);
    std::vector<Term> cells(frame.items.size());
    // All cells are made first because each "rest" triple names the cell after it.
    for (Term& cell : cells) cell = Term::fresh_blank();
    for (std::size_t i = 0; i < cells.size(); ++i) {
      VZ_TRY(emit(cells[i], first, frame.items[i].first, frame.items[i].second));
      VZ_TRY(emit(cells[i], rest, i + 1 < cells.size() ? cells[i + 1] : head, frame.items[i].second));
    }
    head = cells.front();
  }
  return deliver(std::move(head));
}

// A statement ends with "."; the last one of a formula may leave it out.
base::Status Parser::end_of_statement(bool in_formula) {
  cursor_.skip_space();
  if (cursor_.peek() == '.') {
    cursor_.advance(1);
    return {};
  }
  // The "}" is left in place for the Start phase, which closes the formula.
  if (in_formula && cursor_.peek() == '}') return {};
  if (in_formula && cursor_.at_end()) return cursor_.error("unterminated formula: expected \"}\"");
  if (cursor_.at_end()) return cursor_.error("expected \".\" at end of input");
  return cursor_.error("expected \".\"");
}

// Unlike the SPARQL-style forms, "@prefix" and "@base" need the closing ".". Errors about the name
// point at the "@".
base::Status Parser::at_directive(bool in_formula) {
  Cursor::State at = cursor_.save();
  cursor_.advance(1);
  std::string name = scan_prefix(cursor_);
  if (name == "prefix") {
    VZ_TRY(prefix_directive());
  } else if (name == "base") {
    VZ_TRY(base_directive());
  } else if (name == "keywords" || name == "forAll" || name == "forSome") {
    return Cursor::error_at(at, "@" + name + " is not supported");
  } else {
    return Cursor::error_at(at, "unknown directive \"@" + name + "\"");
  }
  return end_of_statement(in_formula);
}

base::Status Parser::prefix_directive() {
  cursor_.skip_space();
  std::string prefix = scan_prefix(cursor_);
  if (cursor_.peek() != ':') return cursor_.error("expected \":\" after the prefix name");
  cursor_.advance(1);
  cursor_.skip_space();
  if (cursor_.peek() != '<') return cursor_.error("expected an IRI for the prefix");
  Cursor::State at = cursor_.save();
  VZ_ASSIGN_OR_RETURN(std::string reference, scan_iriref(cursor_));
  VZ_ASSIGN_OR_RETURN(std::string namespace_iri, resolve(reference, at));
  // The sink is told first, since the next line moves both strings away. Declaring a prefix again
  // replaces its namespace for the names that follow.
  sink_.on_prefix(prefix, namespace_iri);
  prefixes_[std::move(prefix)] = std::move(namespace_iri);
  return {};
}

base::Status Parser::base_directive() {
  cursor_.skip_space();
  if (cursor_.peek() != '<') return cursor_.error("expected an IRI for the base");
  Cursor::State at = cursor_.save();
  VZ_ASSIGN_OR_RETURN(std::string reference, scan_iriref(cursor_));
  // A relative base is resolved against the one before it. Prefixes declared earlier hold full
  // IRIs and do not change.
  VZ_ASSIGN_OR_RETURN(std::string base, resolve(reference, at));
  base_ = base;
  sink_.on_base(base);
  return {};
}

}  // namespace n3

namespace {

// Offset of the first byte that is not part of valid UTF-8, or npos.
std::size_t invalid_utf8_offset(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    std::size_t length = base::decode_utf8(text.substr(i)).length;
    // A length of zero marks a bad sequence; going on would also leave `i` in place forever.
    if (length == 0) return i;
    i += length;
  }
  return std::string_view::npos;
}

}  // namespace

base::Status read_n3(std::string_view bytes, const ReadOptions& options, QuadSink& sink) {
  if (std::size_t bad = invalid_utf8_offset(bytes); bad != std::string_view::npos) {
    n3::Cursor cursor(bytes);
    // Walking to the bad byte from the start is what gives the error its line and column.
    cursor.advance(bad);
    return cursor.error("invalid UTF-8");
  }
  n3::Parser parser(bytes, options, sink);
  base::Status status = parser.parse();
  // Takes back only the labels this read added to the caller's list; quads already handed to the
  // sink are not recalled.
  if (!status.ok()) parser.read_failed();
  return status;
}

}  // namespace vezuzo::rdf
