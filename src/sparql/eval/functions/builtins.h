#pragma once
// SPARQL's built-in functions on evaluated arguments, called by upper-case
// name ("STRLEN", "REGEX", "MD5") or, for casts, by the datatype's full IRI.
// A null argument stands for an unbound variable or an error below. The
// result none is a SPARQL error for that call. The forms that need lazy
// arguments (BOUND, IF, COALESCE, EXISTS, IN, &&, ||) are the evaluator's.

#include <cstdint>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "rdf/term.h"

namespace vezuzo::sparql {

// State shared by the function calls of one query run.
struct FunctionContext {
  rdf::Term now;  // NOW() is the same for the whole run
  // BNODE(text) gives one blank node per text within one solution.
  std::unordered_map<std::string, rdf::Term> blank_nodes;
  std::string base_iri;  // for IRI() of a relative reference; may be empty

  // Seeded at the first RAND(): few queries call it, and seeding costs more
  // than a small query's whole run.
  std::mt19937_64& random() {
    if (!random_) random_.emplace(std::random_device{}());
    return *random_;
  }

 private:
  std::optional<std::mt19937_64> random_;
};

bool is_builtin(std::string_view name);
std::optional<rdf::Term> call_builtin(std::string_view name, std::span<const rdf::Term> args,
                                      FunctionContext& context);

// STRUUID, UUID, BNODE or RAND as a function of the seed (SHA-256 of it):
// a UUID of version 8, a blank node labelled "m" and 32 hex digits, a
// double in [0, 1). None for any other name.
std::optional<rdf::Term> minted_value(std::string_view name, std::string_view seed);

// Parts of the library shared with the evaluator's own forms.
std::optional<rdf::Term> call_string_function(std::string_view name,
                                              std::span<const rdf::Term> args,
                                              FunctionContext& context, bool& known);
std::optional<rdf::Term> cast_to(std::string_view datatype_iri, const rdf::Term& value);
bool is_cast_datatype(std::string_view datatype_iri);

}  // namespace vezuzo::sparql
