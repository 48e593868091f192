/*
 * Cuts IRI text into components and either checks them or recombines them. Validation and
 * resolution both start from split, which accepts any text and returns views into it, so the
 * caller's string must outlive the parts. validate_absolute_iri then judges each component by its
 * own character rules. resolve_iri checks only that the base has a scheme, so its result can still
 * hold characters that validation would refuse.
 */
#include "rdf/iri.h"

#include <cstdint>

#include "base/text.h"
#include "base/utf8.h"

namespace vezuzo::rdf {
namespace {

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool is_ucschar(std::uint32_t c) {
  if ((c & 0xFFFF) >= 0xFFFE) return false;  // non-characters at the end of each plane
  // The gaps leave out surrogates (U+D800 to U+DFFF), the private use area from U+E000 and the
  // non-characters U+FDD0 to U+FDEF.
  return (c >= 0xA0 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
         (c >= 0xFDF0 && c <= 0xFFEF) || (c >= 0x10000 && c <= 0xEFFFD);
}

// Counts only where check_chars is called with allow_private, which validation does for the query
// alone.
bool is_iprivate(std::uint32_t c) {
  return (c >= 0xE000 && c <= 0xF8FF) || (c >= 0xF0000 && c <= 0xFFFFD) ||
         (c >= 0x100000 && c <= 0x10FFFD);
}

// ASCII characters allowed anywhere after the scheme (unreserved, sub-delims,
// gen-delims other than the brackets, which only an IP literal host may use).
bool is_iri_ascii(char c) {
  if (is_alpha(c) || is_digit(c)) return true;
  switch (c) {
    case '-': case '.': case '_': case '~':
    case '!': case '$': case '&': case '\'': case '(': case ')':
    case '*': case '+': case ',': case ';': case '=':
    case ':': case '/': case '?': case '#': case '@': case '%':
      return true;
    default:
      return false;
  }
}

struct Parts {
  std::string_view scheme;
  bool has_authority = false;
  std::string_view authority;
  std::string_view path;
  bool has_query = false;
  std::string_view query;
  bool has_fragment = false;
  std::string_view fragment;
};

// Returns the length before the ':', or 0 for no scheme. Any character a scheme can't hold ends
// the scan, so "a/b:c" gives 0 and is read as a path.
std::size_t scheme_length(std::string_view s) {
  if (s.empty() || !is_alpha(s[0])) return 0;
  for (std::size_t i = 1; i < s.size(); ++i) {
    char c = s[i];
    if (c == ':') return i;
    if (!is_alpha(c) && !is_digit(c) && c != '+' && c != '-' && c != '.') return 0;
  }
  return 0;
}

// RFC 3986 appendix B, without validation.
Parts split(std::string_view s) {
  Parts p;
  if (std::size_t n = scheme_length(s); n > 0) {
    p.scheme = s.substr(0, n);
    s.remove_prefix(n + 1);
  }
  // The fragment is cut first because it may contain '?': "a#b?c" has the fragment "b?c" and no
  // query. Cutting the query next keeps a '/' inside it from being taken for the end of the
  // authority.
  if (std::size_t hash = s.find('#'); hash != std::string_view::npos) {
    p.has_fragment = true;
    p.fragment = s.substr(hash + 1);
    s = s.substr(0, hash);
  }
  if (std::size_t q = s.find('?'); q != std::string_view::npos) {
    p.has_query = true;
    p.query = s.substr(q + 1);
    s = s.substr(0, q);
  }
  if (s.starts_with("//")) {
    s.remove_prefix(2);
    std::size_t slash = s.find('/');
    p.has_authority = true;
    p.authority = s.substr(0, slash);
    s = slash == std::string_view::npos ? std::string_view() : s.substr(slash);
  }
  p.path = s;
  return p;
}

// Walks one component, ASCII by byte and the rest by code point. The offset in the percent error
// counts from the start of this component, not of the whole IRI.
base::Status check_chars(std::string_view text, bool allow_private, bool allow_brackets) {
  std::size_t i = 0;
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      if (c == '%') {
        // Both hex digits must lie inside the text: "%4" fails as 0 + 2 >= 2. Only the '%' is
        // stepped over afterwards; the digits then pass as ordinary characters.
        if (i + 2 >= text.size() || !is_hex(text[i + 1]) || !is_hex(text[i + 2])) {
          return base::fail("bad percent escape at offset " + std::to_string(i));
        }
      } else if ((c == '[' || c == ']') && allow_brackets) {
      } else if (!is_iri_ascii(static_cast<char>(c))) {
        return base::fail("character " + base::code_point_text(c) + " not allowed in an IRI");
      }
      ++i;
      continue;
    }
    auto decoded = base::decode_utf8(text.substr(i));
    // Length 0 marks a malformed sequence; going on with it would leave i in place and loop
    // forever.
    if (decoded.length == 0) return base::fail("invalid UTF-8 in IRI");
    if (!is_ucschar(decoded.code_point) && !(allow_private && is_iprivate(decoded.code_point))) {
      return base::fail("character " + base::code_point_text(decoded.code_point) +
                        " not allowed in an IRI");
    }
    i += decoded.length;
  }
  return {};
}

}  // namespace

bool has_iri_scheme(std::string_view iri) { return scheme_length(iri) > 0; }

base::Status validate_absolute_iri(std::string_view iri) {
  if (iri.empty()) return base::fail("empty IRI");
  if (!has_iri_scheme(iri)) return base::fail("no scheme in IRI <" + std::string(iri) + ">");
  Parts p = split(iri);
  // split stops at the first '#', so a second one ends up in the fragment, where check_chars would
  // let it through.
  if (p.has_fragment && p.fragment.find('#') != std::string_view::npos) {
    return base::fail("more than one '#' in IRI");
  }
  if (p.has_authority) {
    std::string_view host = p.authority;
    if (std::size_t at = host.rfind('@'); at != std::string_view::npos) {
      VZ_TRY(check_chars(host.substr(0, at), false, false));
      host.remove_prefix(at + 1);
    }
    // The brackets are stripped here because check_chars refuses them. "[::1]:80" has "::1"
    // checked for characters only, not as an address, and leaves ":80" for the port step.
    if (host.starts_with('[')) {
      std::size_t close = host.find(']');
      if (close == std::string_view::npos) return base::fail("unclosed '[' in IRI host");
      VZ_TRY(check_chars(host.substr(1, close - 1), false, false));
      host.remove_prefix(close + 1);
      if (!host.empty() && host[0] != ':') return base::fail("text after IRI host literal");
    }
    // The port is whatever follows the last colon, and it may be empty: "h:" passes because the
    // loop has nothing to reject.
    if (std::size_t colon = host.rfind(':'); colon != std::string_view::npos) {
      for (char c : host.substr(colon + 1)) {
        if (!is_digit(c)) return base::fail("port of IRI is not a number");
      }
      host = host.substr(0, colon);
    }
    VZ_TRY(check_chars(host, false, false));
  }
  VZ_TRY(check_chars(p.path, false, false));
  // Only the query may hold private-use characters.
  if (p.has_query) VZ_TRY(check_chars(p.query, true, false));
  if (p.has_fragment) VZ_TRY(check_chars(p.fragment, false, false));
  return {};
}

bool is_absolute_iri(std::string_view iri) { return validate_absolute_iri(iri).ok(); }

// Moves the path from input to output a segment at a time, and each pass shortens the input. For
// "/a/b/../c" the output grows to "/a/b", "/../" cuts it back to "/a" and leaves "/c", and the
// result is "/a/c".
std::string remove_dot_segments(std::string_view input) {
  std::string output;
  output.reserve(input.size());
  auto drop_last_segment = [&output] {
    std::size_t slash = output.rfind('/');
    // With no slash left the output becomes empty, so surplus ".." segments vanish at the root:
    // "/../a" gives "/a".
    output.resize(slash == std::string::npos ? 0 : slash);
  };
  while (!input.empty()) {
    if (input.starts_with("../")) {
      input.remove_prefix(3);
    } else if (input.starts_with("./")) {
      input.remove_prefix(2);
    } else if (input.starts_with("/./")) {
      // Removes two of the three characters, because the second '/' begins the next segment.
      input.remove_prefix(2);
    } else if (input == "/.") {
      input = "/";
    } else if (input.starts_with("/../")) {
      input.remove_prefix(3);
      drop_last_segment();
    } else if (input == "/..") {
      input = "/";
      drop_last_segment();
    } else if (input == "." || input == "..") {
      input = {};
    } else {
      // A leading '/' belongs to its segment, so the search starts after it; otherwise next would
      // be 0 and the loop would not advance.
      std::size_t next = input.find('/', input[0] == '/' ? 1 : 0);
      if (next == std::string_view::npos) next = input.size();
      output.append(input.substr(0, next));
      input.remove_prefix(next);
    }
  }
  return output;
}

base::Result<std::string> resolve_iri(std::string_view base, std::string_view reference) {
  if (!has_iri_scheme(base)) {
    return base::fail("base IRI <" + std::string(base) + "> is not absolute");
  }
  Parts r = split(reference);
  Parts b = split(base);
  std::string scheme, authority, path, query;
  bool has_authority = false, has_query = false;
  // A reference with its own scheme takes nothing from the base, not even the authority.
  if (!r.scheme.empty()) {
    scheme = r.scheme;
    has_authority = r.has_authority;
    authority = r.authority;
    path = remove_dot_segments(r.path);
    has_query = r.has_query;
    query = r.query;
  } else {
    scheme = b.scheme;
    if (r.has_authority) {
      has_authority = true;
      authority = r.authority;
      path = remove_dot_segments(r.path);
      has_query = r.has_query;
      query = r.query;
    } else {
      has_authority = b.has_authority;
      authority = b.authority;
      if (r.path.empty()) {
        path = b.path;
        has_query = r.has_query || b.has_query;
        query = r.has_query ? r.query : b.query;
      } else {
        if (r.path[0] == '/') {
          path = remove_dot_segments(r.path);
        } else {
          // Merge: the base path up to its last '/', or "/" for an empty base
          // path under an authority.
          std::string merged;
          if (b.has_authority && b.path.empty()) {
            merged = "/";
          } else {
            std::size_t slash = b.path.rfind('/');
            // For the base path "/a/b" and the reference "c" this keeps "/a/", giving "/a/c". A
            // base path without a slash contributes nothing, so "urn:x" and "c" give "urn:c".
            if (slash != std::string_view::npos) merged = b.path.substr(0, slash + 1);
          }
          merged.append(r.path);
          path = remove_dot_segments(merged);
        }
        has_query = r.has_query;
        query = r.query;
      }
    }
  }
  std::string out;
  out.reserve(scheme.size() + authority.size() + path.size() + query.size() + r.fragment.size() + 8);
  out += scheme;
  out += ':';
  if (has_authority) {
    out += "//";
    out += authority;
  }
  out += path;
  if (has_query) {
    out += '?';
    out += query;
  }
  // Only the reference's fragment is written; the base's is dropped in every case.
  if (r.has_fragment) {
    out += '#';
    out += r.fragment;
  }
  return out;
}

}  // namespace vezuzo::rdf
