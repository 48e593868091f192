#pragma once
// What a query run may call and hold: custom functions by IRI, the row
// limit that stops a runaway cross product, the key that makes fresh
// values repeatable, whether joins may evaluate a side per row, and whether
// an OPTIONAL's condition may be tested on its side's rows alone.

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "rdf/term.h"

namespace vezuzo::sparql {

// A custom function: the argument values (a null Term for an unbound or
// failed argument); none makes the call an error (unbound in the caller).
using CustomFunction = std::function<std::optional<rdf::Term>(std::span<const rdf::Term>)>;

class EvaluatorOptions {
 public:
  // A later registration under the same IRI replaces the earlier one.
  void register_function(std::string iri, CustomFunction function);
  const CustomFunction* find_function(std::string_view iri) const;

  // Most rows any step of a run may hold; past it the run fails instead of
  // exhausting memory on a runaway cross product.
  void set_row_limit(std::size_t rows) { row_limit_ = rows; }
  std::size_t row_limit() const { return row_limit_; }

  // With a key, STRUUID(), UUID(), BNODE() and RAND() give a value drawn
  // from a digest of the key and the solution instead of a random one: a
  // run repeated over the same solution mints the same value, so rules that
  // mint can still reach a fixed point.
  // BNODE(text) mints one node per text within one solution.
  void set_minting_key(std::string key) { minting_key_ = std::move(key); }
  const std::optional<std::string>& minting_key() const { return minting_key_; }
  // How a blank node of the solution is written into the digest; its label
  // when unset. A caller whose nodes carry other labels from run to run
  // names them here by what stays the same.
  using BlankSeedName = std::function<std::string(const rdf::Term&)>;
  void set_minting_blank_name(BlankSeedName name) { minting_blank_name_ = std::move(name); }
  const BlankSeedName& minting_blank_name() const { return minting_blank_name_; }

  // Whether a join may evaluate one side under each row of the other (index
  // lookups per row) where that row binds a variable the side reads. Off,
  // every side is evaluated once and hashed: the same answers, kept as the
  // reference the seeded plans are checked against.
  void set_seeded_joins(bool on) { seeded_joins_ = on; }
  bool seeded_joins() const { return seeded_joins_; }

  // Whether the conjuncts of an OPTIONAL's condition that read no variable
  // the rows before it may bind are tested on the optional side's rows
  // alone, once each, where that side is evaluated once or held whole,
  // instead of on every joined pair. Off: the same answers, kept as the
  // reference this is checked against.
  void set_condition_pushdown(bool on) { condition_pushdown_ = on; }
  bool condition_pushdown() const { return condition_pushdown_; }

 private:
  std::unordered_map<std::string, CustomFunction> functions_;
  std::size_t row_limit_ = 20'000'000;
  std::optional<std::string> minting_key_;
  BlankSeedName minting_blank_name_;
  bool seeded_joins_ = true;
  bool condition_pushdown_ = true;
};

}  // namespace vezuzo::sparql
