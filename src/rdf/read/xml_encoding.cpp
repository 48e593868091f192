/*
 * Turns the bytes of an XML document into UTF-8 text, choosing the encoding from the opening bytes
 * first and the XML declaration second. UTF-16 input is decoded before its declaration can be
 * read, and the declared name must then agree with the byte order found. Other input has its
 * declaration read straight from the bytes, and is decoded through a code page, or as US-ASCII,
 * only when the declaration asks for it. Decoded text lands in the caller's storage with the
 * encoding declaration blanked; input taken as UTF-8 is returned as it came, without a check of
 * its bytes. The result is therefore a view of either the input or the storage, and both must
 * outlive it.
 */
#include "rdf/read/xml_encoding.h"

#include <cstdint>
#include <optional>
#include <utility>

#include "base/quoted_text.h"
#include "base/text.h"
#include "base/utf8.h"
#include "rdf/read/code_page_tables.h"
#include "rdf/read/xml_chars.h"

namespace vezuzo::rdf {
namespace {

enum class Kind { Utf8, Utf16Le, Utf16Be, Ascii, CodePage };

struct Encoding {
  Kind kind = Kind::Utf8;
  // Set only for Kind::CodePage, and points into the static tables.
  const detail::CodePage* page = nullptr;
};

constexpr std::string_view kSupported =
    "; read are UTF-8, UTF-16, US-ASCII, ISO-8859-1 to -16 (no -12) and windows-1250 to -1258";

// Compares exactly, so callers build the table's own spelling, such as "ISO-8859-2" or
// "windows-1252".
const detail::CodePage* page_named(std::string_view canonical) {
  for (const detail::CodePage& page : detail::kCodePages) {
    if (page.name == canonical) return &page;
  }
  return nullptr;
}

// The number `text` spells (no sign, no leading zero), or 0.
int small_number(std::string_view text) {
  // Four digits at most keep the value under 10000, so it cannot overflow. Callers can use 0 for
  // "no number" because a leading zero is refused.
  if (text.empty() || text.size() > 4 || text[0] == '0') return 0;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + (c - '0');
  }
  return value;
}

// ISO-8859-n spelled "iso-8859-n", "iso8859-n", "iso_8859-n", "iso8859_n",
// "iso88591" and the like; 0 for other names.
int iso_8859_part(std::string_view lower) {
  if (!lower.starts_with("iso")) return 0;
  lower.remove_prefix(3);
  if (lower.starts_with('-') || lower.starts_with('_')) lower.remove_prefix(1);
  if (!lower.starts_with("8859")) return 0;
  lower.remove_prefix(4);
  if (lower.starts_with('-') || lower.starts_with('_')) lower.remove_prefix(1);
  return small_number(lower);
}

// The ISO-8859 part of "latinN" and "lN" (also "latin-N", "latin_N").
int latin_part(std::string_view lower) {
  if (lower.starts_with("latin")) {
    lower.remove_prefix(5);
    if (lower.starts_with('-') || lower.starts_with('_')) lower.remove_prefix(1);
  } else if (lower.starts_with('l')) {
    lower.remove_prefix(1);
  } else {
    return 0;
  }
  // Indexed by the Latin number, with a filler at 0. The two numberings part after 4: "latin5" is
  // part 9 and "latin10" is part 16.
  static constexpr int kParts[] = {0, 1, 2, 3, 4, 9, 10, 13, 14, 15, 16};
  int n = small_number(lower);
  return n >= 1 && n <= 10 ? kParts[n] : 0;
}

// Tries the names in turn, in lower case; none means the encoding is not read here. UTF-16 names
// also give none, and xml_document_as_utf8 tells them apart for its message.
std::optional<Encoding> encoding_named(std::string_view name) {
  const std::string lower = base::ascii_lower(name);
  if (lower == "utf-8" || lower == "utf8") return Encoding{Kind::Utf8};
  if (lower == "us-ascii" || lower == "ascii" || lower == "ansi_x3.4-1968" || lower == "iso646-us") {
    return Encoding{Kind::Ascii};
  }
  int part = iso_8859_part(lower);
  if (part == 0) part = latin_part(lower);
  static constexpr std::pair<std::string_view, int> kScriptNames[] = {
      {"cyrillic", 5}, {"arabic", 6}, {"greek", 7}, {"hebrew", 8}};
  for (auto [alias, n] : kScriptNames) {
    if (part == 0 && lower == alias) part = n;
  }
  if (part != 0) {
    const detail::CodePage* page = page_named("ISO-8859-" + std::to_string(part));
    // A well-formed number can still have no table, as with "iso-8859-12".
    if (!page) return std::nullopt;
    return Encoding{Kind::CodePage, page};
  }
  std::string_view windows = lower;
  // "windows-1252", "x-cp1252" and "cp1252" all come down to "1252" and are looked up as
  // "windows-1252". Only one prefix is ever removed.
  for (std::string_view prefix : {"windows-", "x-cp", "cp"}) {
    if (windows.starts_with(prefix)) {
      windows.remove_prefix(prefix.size());
      if (const detail::CodePage* page = page_named("windows-" + std::string(windows))) {
        return Encoding{Kind::CodePage, page};
      }
      break;
    }
  }
  return std::nullopt;
}

bool is_utf16_name(std::string_view name) {
  const std::string lower = base::ascii_lower(name);
  return lower == "utf-16" || lower == "utf16" || lower == "utf-16le" || lower == "utf-16be" ||
         lower == "ucs-2" || lower == "iso-10646-ucs-2";
}

using xml::is_space;

// The encoding pseudo-attribute of the XML declaration that opens `text`:
// from its name to its closing quote, and the name it gives.
struct DeclaredEncoding {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::string_view name;
};

// Walks the name="value" pairs after "<?xml" until one is called encoding. In <?xml version="1.0"
// encoding="latin1"?> it passes over version and returns begin 20, end 37 and the name latin1. The
// name is a view into text, so it lasts only as long as text is left unchanged.
std::optional<DeclaredEncoding> declared_encoding(std::string_view text) {
  if (!text.starts_with("<?xml") || text.size() < 6 || !is_space(text[5])) return std::nullopt;
  std::size_t at = 5;
  while (true) {
    while (at < text.size() && is_space(text[at])) ++at;
    std::size_t name_begin = at;
    while (at < text.size() && text[at] >= 'a' && text[at] <= 'z') ++at;
    std::string_view name = text.substr(name_begin, at - name_begin);
    // "?>" or anything malformed: the XML parser has its say on the rest.
    if (name.empty()) return std::nullopt;
    while (at < text.size() && is_space(text[at])) ++at;
    if (at >= text.size() || text[at] != '=') return std::nullopt;
    ++at;
    while (at < text.size() && is_space(text[at])) ++at;
    if (at >= text.size() || (text[at] != '"' && text[at] != '\'')) return std::nullopt;
    // The value runs to the next quote of the same kind, so the other kind may stand inside it.
    std::size_t close = text.find(text[at], at + 1);
    if (close == std::string_view::npos) return std::nullopt;
    if (name == "encoding") return DeclaredEncoding{name_begin, close + 1, text.substr(at + 1, close - at - 1)};
    at = close + 1;
  }
}

base::Error declaration_error(std::string message) { return base::fail("line 1: " + message); }

// Decoded text with the position of the next character, for errors.
class Utf8Text {
 public:
  explicit Utf8Text(std::string& out) : out_(out) {}

  // Columns count code points, not UTF-8 bytes. A character that fails to decode must not be put,
  // so that error still gives its position.
  void put(std::uint32_t code_point) {
    base::append_utf8(out_, code_point);
    if (code_point == '\n') {
      ++line_;
      column_ = 1;
    } else {
      ++column_;
    }
  }

  base::Error error(const std::string& message) const {
    return base::fail("line " + std::to_string(line_) + ", column " + std::to_string(column_) + ": " + message);
  }

 private:
  std::string& out_;
  std::size_t line_ = 1;
  std::size_t column_ = 1;
};

std::string hex_byte(std::uint32_t value, int digits) {
  std::string text = "0x";
  base::append_hex(text, value, digits);
  return text;
}

base::Status decode_single_bytes(std::string_view bytes, const Encoding& encoding, std::string& out) {
  // Clearing first means that bytes must not be a view of out. After an error, out holds the text
  // decoded up to the bad byte.
  out.clear();
  out.reserve(bytes.size() + bytes.size() / 4);
  Utf8Text text(out);
  for (char c : bytes) {
    auto byte = static_cast<unsigned char>(c);
    std::uint32_t code_point = byte;
    if (byte >= 0x80) {
      // The table covers only the upper half, so byte 0xE9 looks up upper[0x69]; a 0 there marks a
      // byte with no character. The kind is tested first because page is null for US-ASCII, where
      // each byte from 0x80 up is an error.
      code_point = encoding.kind == Kind::CodePage ? encoding.page->upper[byte - 0x80] : 0;
      if (code_point == 0) {
        return text.error("byte " + hex_byte(byte, 2) + " is no character in " +
                          std::string(encoding.kind == Kind::CodePage ? encoding.page->name : "US-ASCII"));
      }
    }
    text.put(code_point);
  }
  return {};
}

base::Status decode_utf16(std::string_view bytes, bool big_endian, std::string& out) {
  out.clear();
  // Enough for the worst case: a two-byte unit becomes at most three bytes, and a four-byte
  // surrogate pair becomes four.
  out.reserve(bytes.size() + bytes.size() / 2);
  Utf8Text text(out);
  auto unit = [&](std::size_t at) {
    auto first = static_cast<unsigned char>(bytes[at]);
    auto second = static_cast<unsigned char>(bytes[at + 1]);
    return big_endian ? std::uint32_t{first} << 8 | second : std::uint32_t{second} << 8 | first;
  };
  std::size_t at = 0;
  for (; at + 1 < bytes.size(); at += 2) {
    std::uint32_t code_point = unit(at);
    if (code_point >= 0xD800 && code_point <= 0xDFFF) {
      // When no whole unit follows, low is 0 and fails the range check below, so a pair cut off by
      // the end of the input is an error too.
      std::uint32_t low = at + 3 < bytes.size() ? unit(at + 2) : 0;
      if (code_point >= 0xDC00 || low < 0xDC00 || low > 0xDFFF) {
        return text.error("UTF-16 surrogate " + hex_byte(code_point, 4) + " without its pair");
      }
      // The units D83D DE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra step of 2
      // skips the low half.
      code_point = 0x10000 + ((code_point - 0xD800) << 10) + (low - 0xDC00);
      at += 2;
    }
    text.put(code_point);
  }
  // Only an odd number of bytes leaves one over here.
  if (at < bytes.size()) return text.error("the document ends inside a UTF-16 character");
  return {};
}

// The declaration's encoding made blank: the text is UTF-8 now, and blanks
// keep the columns after it.
void blank_out(std::string& text, const DeclaredEncoding& declared) {
  for (std::size_t i = declared.begin; i < declared.end; ++i) text[i] = ' ';
}

base::Result<std::string_view> utf16_as_utf8(std::string_view bytes, bool big_endian, bool marked,
                                             std::string& storage) {
  // Left in, the mark would decode to a character ahead of "<?xml" and declared_encoding would
  // find nothing.
  if (marked) bytes.remove_prefix(2);
  VZ_TRY(decode_utf16(bytes, big_endian, storage));
  std::optional<DeclaredEncoding> declared = declared_encoding(storage);
  const std::string_view order = big_endian ? "UTF-16BE" : "UTF-16LE";
  if (!declared) {
    if (marked) return std::string_view(storage);
    return declaration_error("a UTF-16 document without a byte order mark must name its encoding in the XML "
                             "declaration");
  }
  const std::string lower = base::ascii_lower(declared->name);
  // Names without a byte order, such as "utf-16" or "ucs-2", fit either one; "utf-16le" in a
  // big-endian document is refused.
  if (!is_utf16_name(declared->name) || (lower.ends_with("le") && big_endian) ||
      (lower.ends_with("be") && !big_endian)) {
    return declaration_error("encoding " + base::quote_text(declared->name) + " declared, but the document is " +
                             std::string(order));
  }
  // Must come after the last use of declared->name, which views the very characters overwritten
  // here.
  blank_out(storage, *declared);
  return std::string_view(storage);
}

// The first four bytes of encodings read by no one here.
std::optional<std::string_view> unread_encoding(std::string_view bytes) {
  // The lengths are given because these patterns hold NUL bytes, where a plain literal would be
  // cut short.
  for (std::string_view start : {std::string_view("\x00\x00\xFE\xFF", 4), std::string_view("\xFF\xFE\x00\x00", 4),
                                 std::string_view("\x00\x00\x00\x3C", 4), std::string_view("\x3C\x00\x00\x00", 4),
                                 std::string_view("\x00\x00\x3C\x00", 4), std::string_view("\x00\x3C\x00\x00", 4)}) {
    if (bytes.starts_with(start)) return "UTF-32";
  }
  if (bytes.starts_with("\x4C\x6F\xA7\x94")) return "EBCDIC";
  return std::nullopt;
}

}  // namespace

base::Result<std::string_view> xml_document_as_utf8(std::string_view bytes, std::string& storage) {
  // Must run before the UTF-16 tests: FF FE 00 00 also starts with the little-endian UTF-16 mark
  // FF FE.
  if (std::optional<std::string_view> unread = unread_encoding(bytes)) {
    return declaration_error("unsupported document encoding " + base::quote_text(*unread) + std::string(kSupported));
  }
  if (bytes.starts_with("\xFE\xFF")) return utf16_as_utf8(bytes, true, true, storage);
  if (bytes.starts_with("\xFF\xFE")) return utf16_as_utf8(bytes, false, true, storage);
  // Without a mark, "<?" in two-byte units still shows the byte order. Such a document must then
  // name its encoding.
  if (bytes.starts_with(std::string_view("\x00\x3C\x00\x3F", 4))) return utf16_as_utf8(bytes, true, false, storage);
  if (bytes.starts_with(std::string_view("\x3C\x00\x3F\x00", 4))) return utf16_as_utf8(bytes, false, false, storage);

  const bool marked = bytes.starts_with("\xEF\xBB\xBF");
  // The mark is skipped only for this search; the UTF-8 returns below hand back the bytes with it
  // still in front.
  std::optional<DeclaredEncoding> declared = declared_encoding(bytes.substr(marked ? 3 : 0));
  // With neither a declared encoding nor a UTF-16 sign, XML's default of UTF-8 applies.
  if (!declared) return bytes;
  std::optional<Encoding> encoding = encoding_named(declared->name);
  if (!encoding) {
    if (is_utf16_name(declared->name)) {
      return declaration_error("encoding " + base::quote_text(declared->name) +
                               " declared, but the document is not UTF-16 (no byte order mark)");
    }
    return declaration_error("unsupported document encoding " + base::quote_text(declared->name) +
                             std::string(kSupported));
  }
  if (encoding->kind == Kind::Utf8) return bytes;
  // The mark says UTF-8 and the declaration names something else, so the document is refused
  // rather than one of them being believed.
  if (marked) {
    return declaration_error("encoding " + base::quote_text(declared->name) +
                             " declared, but the document opens with a UTF-8 byte order mark");
  }
  VZ_TRY(decode_single_bytes(bytes, *encoding, storage));
  // Found again: a stray byte in the version would move it.
  if (std::optional<DeclaredEncoding> decoded = declared_encoding(storage)) blank_out(storage, *decoded);
  return std::string_view(storage);
}

}  // namespace vezuzo::rdf
