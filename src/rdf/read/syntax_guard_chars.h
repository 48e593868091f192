#pragma once
// Character classes and lookup tables shared by the two halves of
// SyntaxGuard (syntax_guard.cpp drives the bytes, syntax_guard_tokens.cpp
// reads the tokens). Internal to the RDF layer.

#include <cstdint>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vezuzo::rdf::guard {

inline bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool is_digit(char c) { return c >= '0' && c <= '9'; }
inline bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
// Bytes that end a name token.
inline bool ends_name(char c) {
  switch (c) {
    case ' ': case '\t': case '\n': case '\r': case '<': case '"': case '\'': case '{':
    case '}': case '[': case ']': case '(': case ')': case ',': case ';': case '#': case '^':
      return true;
    default:
      return false;
  }
}
inline bool forbidden_in_iri(std::uint32_t c) {
  return c <= 0x20 || c == '<' || c == '>' || c == '"' || c == '{' || c == '}' || c == '|' ||
         c == '^' || c == '`' || c == '\\';
}
inline bool equals_ci(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Words Turtle allows without a colon: 'a', the booleans and numbers.
inline bool is_bare_word(std::string_view word) {
  if (word == "a" || word == "true" || word == "false") return true;
  char c = word.empty() ? '\0' : word[0];
  return is_digit(c) || c == '+' || c == '-' || c == '.';
}

struct Tables {
  bool iri_plain[256] = {};
  bool string_plain[256] = {};
  bool comment_plain[256] = {};
  bool name_plain[256] = {};
  bool scheme_plain[256] = {};  // letters only: digits, '+', '-', '.' need the slow path
  bool label_plain[256] = {};   // blank labels hold no ':' or '%'
  bool scheme_tail[256] = {};   // scheme characters after the first letter
};

inline const Tables& tables() {
  static const Tables t = [] {
    Tables t;
    for (int c = 0x21; c < 0x7F; ++c) {
      t.iri_plain[c] = !forbidden_in_iri(static_cast<std::uint32_t>(c)) && c != '>';
      t.name_plain[c] = is_alpha(static_cast<char>(c)) || is_digit(static_cast<char>(c)) ||
                        c == '_' || c == '-' || c == ':' || c == '%';
      t.scheme_plain[c] = is_alpha(static_cast<char>(c));
      t.label_plain[c] = t.name_plain[c] && c != ':' && c != '%';
      t.scheme_tail[c] = is_alpha(static_cast<char>(c)) || is_digit(static_cast<char>(c)) ||
                         c == '+' || c == '-' || c == '.';
    }
    for (int c = 0x01; c < 0x80; ++c) {
      t.string_plain[c] = c != '\\' && c != '\n' && c != '\r';
      t.comment_plain[c] = c != '\n' && c != '\r';
    }
    return t;
  }();
  return t;
}

}  // namespace vezuzo::rdf::guard

namespace vezuzo::rdf::guard {

// The end of the leading run of plain bytes in [p, end): sixteen bytes at a
// time where SSE2 is there, then by table. Plain means the table says so;
// the vector test must stop at every byte the table refuses.
#if defined(__SSE2__)
inline __m128i bytes_equal(__m128i v, char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); }
inline const char* first_flagged(const char* p, __m128i flags) {
  return p + __builtin_ctz(static_cast<unsigned>(_mm_movemask_epi8(flags)));
}
#endif

// IRI text after the scheme: printable ASCII other than the characters an
// IRI may not hold.
inline const char* skip_iri_plain(const char* p, const char* end) {
#if defined(__SSE2__)
  while (end - p >= 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // Signed compare: bytes of 0x80 and above count as negative, so below 0x21.
    __m128i bad = _mm_cmpgt_epi8(_mm_set1_epi8(0x21), v);
    bad = _mm_or_si128(bad, _mm_or_si128(bytes_equal(v, 0x7F), bytes_equal(v, '<')));
    bad = _mm_or_si128(bad, _mm_or_si128(bytes_equal(v, '>'), bytes_equal(v, '"')));
    bad = _mm_or_si128(bad, _mm_or_si128(bytes_equal(v, '{'), bytes_equal(v, '}')));
    bad = _mm_or_si128(bad, _mm_or_si128(bytes_equal(v, '|'), bytes_equal(v, '^')));
    bad = _mm_or_si128(bad, _mm_or_si128(bytes_equal(v, '`'), bytes_equal(v, '\\')));
    if (_mm_movemask_epi8(bad) != 0) return first_flagged(p, bad);
    p += 16;
  }
#endif
  const bool* plain = tables().iri_plain;
  while (p < end && plain[static_cast<unsigned char>(*p)]) ++p;
  return p;
}

// String text: ASCII other than NUL, the backslash, line ends and the quote.
inline const char* skip_string_plain(const char* p, const char* end, char quote) {
#if defined(__SSE2__)
  while (end - p >= 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // Signed compare: NUL and bytes of 0x80 and above.
    __m128i bad = _mm_cmpgt_epi8(_mm_set1_epi8(1), v);
    bad = _mm_or_si128(bad, _mm_or_si128(bytes_equal(v, '\\'), bytes_equal(v, quote)));
    bad = _mm_or_si128(bad, _mm_or_si128(bytes_equal(v, '\n'), bytes_equal(v, '\r')));
    if (_mm_movemask_epi8(bad) != 0) return first_flagged(p, bad);
    p += 16;
  }
#endif
  const bool* plain = tables().string_plain;
  while (p < end && plain[static_cast<unsigned char>(*p)] && *p != quote) ++p;
  return p;
}

// When [p, end) starts with a whole IRI that has a scheme, or a whole short
// string, made of plain bytes only, the end of that token; else null.
inline const char* plain_token_end(const char* p, const char* end) {
  if (p == end) return nullptr;
  const char open = *p;
  const char* q = p + 1;
  if (open == '<') {
    if (q == end || !is_alpha(*q)) return nullptr;
    const bool* scheme = tables().scheme_tail;
    while (q < end && scheme[static_cast<unsigned char>(*q)]) ++q;
    if (q == end || *q != ':') return nullptr;
    q = skip_iri_plain(q + 1, end);
    return q < end && *q == '>' ? q + 1 : nullptr;
  }
  if (open == '"' || open == '\'') {
    if (q == end || *q == open) return nullptr;  // empty or long strings take the slow path
    q = skip_string_plain(q, end, open);
    return q < end && *q == open ? q + 1 : nullptr;
  }
  return nullptr;
}

}  // namespace vezuzo::rdf::guard#include "base/text.h"

