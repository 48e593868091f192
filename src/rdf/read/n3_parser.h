#pragma once
// The N3 reader's parser. Nesting ("[ ]", "( )", "{ }") lives on an explicit
// stack of frames, so input depth never becomes call depth; terms that cannot
// nest (IRIs, literals, names, verbs, path steps) are read by plain calls.
// Internal to n3_reader.cpp and n3_terms.cpp.

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/result.h"
#include "rdf/read/n3_cursor.h"
#include "rdf/read/reader.h"

namespace vezuzo::rdf::n3 {

struct Verb {
  Term predicate;
  bool reversed = false;  // "is p of" and "<=": the object is the subject
};

class Parser {
 public:
  Parser(std::string_view text, const ReadOptions& options, QuadSink& sink)
      : cursor_(text), options_(options), sink_(sink), base_(options.base) {}

  base::Status parse();
  // What this read kept goes (see ReadOptions::kept_labels).
  void read_failed() {
    if (kept_labels_) kept_labels_->erase(kept_labels_->begin() + kept_from_, kept_labels_->end());
  }

 private:
  enum class Kind : std::uint8_t { Statements, Formula, PropertyList, Collection };
  // Where a frame stands: the next thing it expects.
  enum class Phase : std::uint8_t { Start, Subject, AfterSubject, Verb, Object, AfterObject, Item };

  struct Frame {
    Kind kind = Kind::Statements;
    Phase phase = Phase::Start;
    Term node;     // the node a property list or formula stands for
    Term subject;  // the subject of the triples being read
    Verb verb;
    bool subject_nested = false;  // the statement's subject was "[ ... ]" or "{ ... }"
    Cursor::State at;             // where the node being read began
    Term outer_graph;             // formulas: the graph to return to
    std::vector<std::pair<Term, Cursor::State>> items;  // collections
  };

  // The state machine (n3_reader.cpp).
  base::Status step();
  base::Status step_statements(Frame& frame);
  base::Status step_after_object(Frame& frame);
  base::Status begin_node(Phase phase);
  base::Status deliver(Term value);
  base::Status close_collection();
  base::Status end_of_statement(bool in_formula);
  base::Status at_directive(bool in_formula);
  base::Status prefix_directive();
  base::Status base_directive();

  // Terms that do not nest (n3_terms.cpp).
  base::Result<Verb> verb();
  base::Result<Term> simple_item(std::string_view nested_error);
  base::Result<Term> path_steps(Term node);
  base::Result<Term> literal();
  base::Result<Term> prefixed_name();
  base::Result<Term> blank_label();
  base::Result<std::string> resolve(const std::string& reference, const Cursor::State& at);
  base::Status emit(const Term& subject, const Term& predicate, const Term& object, const Cursor::State& at);
  // The bare word at the cursor when it is not the prefix of a prefixed name.
  std::optional<std::string> peek_word();
  bool at_keyword(std::string_view word) {
    std::optional<std::string> found = peek_word();
    return found && *found == word;
  }

  Cursor cursor_;
  const ReadOptions& options_;
  QuadSink& sink_;
  std::optional<std::string> base_;
  std::unordered_map<std::string, std::string> prefixes_;
  std::unordered_map<std::string, Term> blanks_;
  WrittenLabels* kept_labels_ = options_.kept_labels;
  std::ptrdiff_t kept_from_ = kept_labels_ ? std::ssize(*kept_labels_) : 0;
  Term graph_;  // null outside formulas
  std::vector<Frame> stack_;
};

}  // namespace vezuzo::rdf::n3
