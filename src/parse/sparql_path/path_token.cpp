/*
 * Cuts property-path text into a flat token list and gives each token a form for messages. The
 * tokenizer keeps a shrinking view of the unread text: each round takes one token from its front,
 * drops the bytes used and trims white space. The first bad piece ends the call with an error, so
 * a partial list is not returned. Small helpers classify the leading character, which leaves only
 * the cutting rules in the loop.
 */
#include "parse/sparql_path/path_token.h"

#include "algebra/render/name_char_ranges.h"
#include "base/quoted_text.h"
#include "base/text.h"
#include "base/utf8.h"

namespace vezuzo::parse::sparql_path {

using base::quote_char;
using base::quote_text;

namespace {

std::string_view kind_name(PathTokenKind kind) {
  switch (kind) {
    case PathTokenKind::AbsoluteIri: return "AbsoluteIri";
    case PathTokenKind::PrefixedName: return "PrefixedName";
    case PathTokenKind::A: return "A";
    case PathTokenKind::Caret: return "Caret";
    case PathTokenKind::Slash: return "Slash";
    case PathTokenKind::Pipe: return "Pipe";
    case PathTokenKind::Star: return "Star";
    case PathTokenKind::Plus: return "Plus";
    case PathTokenKind::Question: return "Question";
    case PathTokenKind::Bang: return "Bang";
    case PathTokenKind::LParen: return "LParen";
    case PathTokenKind::RParen: return "RParen";
  }
  return "?";
}

// Sets kind only when it returns true; on false the caller's variable keeps whatever it held and
// must not be read.
bool is_punctuation(char c, PathTokenKind& kind) {
  switch (c) {
    case '!': kind = PathTokenKind::Bang; return true;
    case '(': kind = PathTokenKind::LParen; return true;
    case ')': kind = PathTokenKind::RParen; return true;
    case '*': kind = PathTokenKind::Star; return true;
    case '+': kind = PathTokenKind::Plus; return true;
    case '/': kind = PathTokenKind::Slash; return true;
    case '?': kind = PathTokenKind::Question; return true;
    case '^': kind = PathTokenKind::Caret; return true;
    case '|': kind = PathTokenKind::Pipe; return true;
    default: return false;
  }
}

// ASCII is settled by plain comparisons; the range table is consulted only from 0x80 up.
bool is_name_char(std::uint32_t c) {
  if (c < 0x80) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '-' || c == '.' || c == ':' || c == '_';
  }
  return base::in_ranges(algebra::detail::kNameCharRanges, c);
}

}  // namespace

std::string PathToken::display() const {
  std::string out(kind_name(kind));
  if (kind == PathTokenKind::AbsoluteIri || kind == PathTokenKind::PrefixedName) {
    out += '(';
    out += quote_text(text);
    out += ')';
  }
  return out;
}

base::Result<std::vector<PathToken>> tokenize_sparql_path(std::string_view text) {
  std::vector<PathToken> tokens;
  std::string_view rest = base::trim_leading_white_space(text);
  while (!rest.empty()) {
    PathTokenKind kind;
    if (is_punctuation(rest[0], kind)) {
      tokens.push_back({kind, {}});
      rest.remove_prefix(1);
    } else if (rest[0] == '<') {
      // Nothing between the brackets is checked. With "<ab>/x:y" close is 3, so substr(1, 2) keeps
      // "ab" and four bytes are dropped, leaving "/x:y".
      std::size_t close = rest.find('>');
      if (close == std::string_view::npos)
        return base::fail("unterminated <IRI> in property path " + quote_text(text));
      tokens.push_back({PathTokenKind::AbsoluteIri, std::string(rest.substr(1, close - 1))});
      rest.remove_prefix(close + 1);
    } else {
      std::size_t end = 0;
      base::DecodedChar c = base::decode_utf8(rest);
      if (c.length == 0) return base::fail("invalid UTF-8 in property path " + quote_text(text));
      if (!is_name_char(c.code_point)) {
        return base::fail("unexpected character " + quote_char(c.code_point) +
                          " in property path " + quote_text(text));
      }
      // end counts bytes, not characters. A malformed byte stops the run without an error here:
      // the name before it is judged first, and if that passes, the next round reports the bad
      // byte.
      while (end < rest.size() && c.length != 0 && is_name_char(c.code_point)) {
        end += c.length;
        c = base::decode_utf8(rest.substr(end));
      }
      std::string_view name = rest.substr(0, end);
      // Only a run that is exactly "a" is the keyword: "a/ex:p" gives A, Slash, PrefixedName,
      // while "a:b" is one PrefixedName and "ab" fails for want of a colon.
      if (name == "a") {
        tokens.push_back({PathTokenKind::A, {}});
      } else if (name.find(':') != std::string_view::npos) {
        tokens.push_back({PathTokenKind::PrefixedName, std::string(name)});
      } else {
        return base::fail("expected 'prefix:local' or 'a' in property path, got " +
                          quote_text(name));
      }
      rest.remove_prefix(end);
    }
    rest = base::trim_leading_white_space(rest);
  }
  return tokens;
}

}  // namespace vezuzo::parse::sparql_path
