/*
 * Does the low-level output work behind the two emitters: string escaping and number formatting
 * for text, and for trees the choice of where the next value is stored. A table built at compile
 * time classifies each byte, so plain bytes can be copied in whole runs.
 */
#include "algebra/json/write/emitters.h"
#include "base/text.h"

#include <array>
#include <charconv>

namespace vezuzo::algebra::json {

namespace {

// 0: copy; otherwise the letter of a two-character escape, or 'u' for \u00XX.
constexpr std::array<char, 256> make_escape_table() {
  std::array<char, 256> table{};
  // Must run before the short escapes below, which replace 'u' for \b, \t, \n, \f and \r.
  for (int c = 0; c < 0x20; ++c) table[c] = 'u';
  table['"'] = '"';
  table['\\'] = '\\';
  table['\b'] = 'b';
  table['\t'] = 't';
  table['\n'] = 'n';
  table['\f'] = 'f';
  table['\r'] = 'r';
  return table;
}

constexpr std::array<char, 256> kEscape = make_escape_table();

}  // namespace

void append_json_string(std::string& out, std::string_view s) {
  out.reserve(out.size() + s.size() + 2);
  out.push_back('"');
  std::size_t run = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    char e = kEscape[static_cast<unsigned char>(s[i])];
    if (e == 0) continue;
    // Flushes the plain bytes before the escape: for a"b this copies a, run becomes 2, and the
    // last append copies b.
    out.append(s.data() + run, i - run);
    run = i + 1;
    if (e == 'u') {
      out += "\\u00";
      base::append_hex(out, static_cast<unsigned char>(s[i]), 2, base::HexCase::Lower);
    } else {
      char buf[2] = {'\\', e};
      out.append(buf, 2);
    }
  }
  out.append(s.data() + run, s.size() - run);
  out.push_back('"');
}

void append_json_uint(std::string& out, std::uint64_t value) {
  // The largest 64-bit value has 20 digits, so the conversion cannot run out of room and ec needs
  // no check.
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, end);
}

void append_json_int(std::string& out, std::int64_t value) {
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, end);
}

// Inside an object, key() must come before each value, because the stored key is moved away here.
// A repeated key returns the existing member, which the new value then overwrites.
JsonValue& TreeEmitter::slot() {
  if (stack_.empty()) return root_;
  JsonValue& top = *stack_.back();
  if (top.is_object()) {
    return top.get_ref<JsonValue::object_t&>()[std::move(key_)];
  }
  return top.get_ref<JsonValue::array_t&>().emplace_back();
}

}  // namespace vezuzo::algebra::json
