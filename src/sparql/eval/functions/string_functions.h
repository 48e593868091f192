#pragma once
// String built-ins over views of their arguments. A call nested in another
// (UCASE(SUBSTR(?n, 1, 3))) hands its text on as a TextValue, so only the
// outermost result becomes a term. Argument compatibility and the language
// tag or datatype of each result follow SPARQL's string-literal rules.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"
#include "rdf/term.h"
#include "rdf/vocabulary.h"

namespace vezuzo::sparql {

class Regex;

enum class TextOp : std::uint8_t {
  Str, Lang, StrLen, UCase, LCase, Substr, StrStarts, StrEnds, Contains, StrBefore, StrAfter,
  EncodeForUri, Concat, LangMatches, Regex, Replace, StrLang, StrDt,
};

// The operation of an upper-case built-in name ("UCASE"); none for others.
std::optional<TextOp> text_op(std::string_view name);

// An argument as the string functions read it: a term's parts, or a string
// literal computed by a nested call. The views point into the term's shared
// node, so they stay valid while the term lives, wherever it is moved. Made
// by of() or computed() only, so arrays of them are left unset until filled.
struct TextArg {
  std::string_view text;      // lexical form, IRI, blank label, or the computed text
  std::string_view language;  // a literal's tag, else empty
  std::string_view datatype;  // a literal's datatype IRI
  bool literal;
  bool tagged;  // a language-tagged literal
  bool simple;  // a literal of datatype xsd:string
  bool iri;
  bool blank;

  static TextArg of(const rdf::Term& term) {
    // Filled field by field in the one object returned, the kind read once:
    // filters make these for every argument of every row.
    TextArg a{{}, {}, {}, false, false, false, false, false};
    if (term.is_null()) return a;
    const rdf::TermKind kind = term.kind();
    a.text = term.value();
    a.literal = kind == rdf::TermKind::Literal;
    a.iri = kind == rdf::TermKind::Iri;
    a.blank = kind == rdf::TermKind::Blank;
    if (a.literal) {
      a.language = term.language();
      a.datatype = term.datatype_iri();
      a.tagged = !a.language.empty();
      a.simple = !a.tagged && a.datatype == rdf::kXsdString;
    }
    return a;
  }
  static TextArg computed(std::string_view text, std::string_view language) {
    return {text, language, language.empty() ? rdf::kXsdString : rdf::kRdfLangString,
            true, !language.empty(), language.empty(), false, false};
  }
  bool string_literal() const { return simple || tagged; }
};

// A result: text with its tag (a string literal) while `term` is null, else
// that term (booleans, numbers, a typed literal from STRDT).
struct TextValue {
  // A lent term in place of `term`: read at once, before anything else runs.
  const rdf::Term* borrowed = nullptr;
  rdf::Term term;
  std::string text;
  std::string language;

  bool is_text() const { return !borrowed && term.is_null(); }
  TextArg arg() const {
    if (borrowed) return TextArg::of(*borrowed);
    return is_text() ? TextArg::computed(text, language) : TextArg::of(term);
  }
  rdf::Term to_term() const;
};

// REGEX's and REPLACE's pattern with its flags. An invalid one is none (the
// expression's error); one XPath takes but the engine cannot match is none
// too, and its error goes to *failure (when still empty), which ends the
// run: a pattern that can never be matched must not read as false.
std::shared_ptr<const Regex> regex_for_call(std::string_view pattern, std::string_view flags,
                                            std::optional<base::Error>* failure);

// False for a SPARQL error: an argument of the wrong kind or number.
// `failure` as for regex_for_call.
bool call_text(TextOp op, std::span<const TextArg> args, TextValue& out,
               std::optional<base::Error>* failure = nullptr);

// The operations whose answer is a boolean: STRSTARTS, STRENDS, CONTAINS,
// LANGMATCHES and REGEX.
inline bool is_text_test(TextOp op) {
  return op == TextOp::StrStarts || op == TextOp::StrEnds || op == TextOp::Contains ||
         op == TextOp::LangMatches || op == TextOp::Regex;
}
// Their answer as a plain bool, as call_text gives it as a term (a filter
// reads it without one); none for an error.
std::optional<bool> text_test(TextOp op, std::span<const TextArg> args,
                              std::optional<base::Error>* failure = nullptr);

}  // namespace vezuzo::sparql
