/*
 * Turns a found value and an expectation into the message of a base::Error. describe_json supplies
 * the found half from a JSON value: scalars are shown with their value and strings are quoted in
 * full, while arrays and objects are named by type only, so their contents never enter a message.
 * Where no JSON value stands for what was found, callers pass their own text to the variants that
 * take one. The functions keep no state and can be called in any order.
 */
#include "algebra/json/read/read_errors.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace vezuzo::algebra::json {

namespace {

// Shortest text that reads back as the same double, always with a fraction
// or exponent so it cannot be mistaken for an integer.
std::string describe_double(double d) {
  // Must come before the formatting below, which would yield "inf" and then, finding no fraction
  // or exponent, turn it into "inf.0".
  if (std::isnan(d)) return "NaN";
  if (std::isinf(d)) return d < 0 ? "-inf" : "inf";
  char buf[64];
  // The shortest form of a double needs at most 24 characters, so the buffer cannot run out and ec
  // is left unchecked.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d);
  std::string text(buf, end);
  // 1.0 is formatted as "1" and becomes "1.0"; 1e+30 already has an exponent and stays as it is.
  if (text.find_first_of(".eE") == std::string::npos) text += ".0";
  return text;
}

void append_escaped(std::string& out, std::string_view s) {
  // Unsigned matters: as a signed char, a UTF-8 byte from 0x80 up would be negative and pass the
  // control character test below. As written, such bytes are copied unchanged.
  for (unsigned char c : s) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char buf[12];
          std::snprintf(buf, sizeof buf, "\\u{%x}", c);
          out += buf;
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
}

}  // namespace

std::string describe_json(const JsonValue& found) {
  switch (found.type()) {
    case JsonValue::value_t::null:
    case JsonValue::value_t::discarded:
      return "null";
    case JsonValue::value_t::boolean:
      return found.get<bool>() ? "boolean `true`" : "boolean `false`";
    // Signed and unsigned integers are fetched in their own types; 18446744073709551615 read as
    // signed would print as -1.
    case JsonValue::value_t::number_integer:
      return "integer `" + std::to_string(found.get<std::int64_t>()) + "`";
    case JsonValue::value_t::number_unsigned:
      return "integer `" + std::to_string(found.get<std::uint64_t>()) + "`";
    case JsonValue::value_t::number_float:
      return "floating point `" + describe_double(found.get<double>()) + "`";
    case JsonValue::value_t::string: {
      std::string text = "string \"";
      append_escaped(text, found.get_ref<const std::string&>());
      text += "\"";
      return text;
    }
    case JsonValue::value_t::array:
      return "sequence";
    case JsonValue::value_t::object:
      return "map";
    case JsonValue::value_t::binary:
      return "byte array";
  }
  return "unknown value";
}

base::Error invalid_type(const JsonValue& found, std::string_view expected) {
  return invalid_type_text(describe_json(found), expected);
}

// For findings that are no JSON value, such as "unit variant" for a variant given by name alone.
base::Error invalid_type_text(std::string_view found_text, std::string_view expected) {
  std::string m = "invalid type: ";
  m += found_text;
  m += ", expected ";
  m += expected;
  return base::fail(std::move(m));
}

// The type fits but the value does not: 4294967296 read as u32 gives "invalid value: integer
// `4294967296`, expected u32".
base::Error invalid_value(std::string_view found_text, std::string_view expected) {
  std::string m = "invalid value: ";
  m += found_text;
  m += ", expected ";
  m += expected;
  return base::fail(std::move(m));
}

// n is the number of elements found. When read_record misses a position it passes that index,
// which is the same number: one element for two required fields reports length 1.
base::Error invalid_length(std::size_t n, std::string_view expected) {
  std::string m = "invalid length " + std::to_string(n) + ", expected ";
  m += expected;
  return base::fail(std::move(m));
}

base::Error missing_field(std::string_view key) {
  return base::fail("missing field `" + std::string(key) + "`");
}

base::Error duplicate_field(std::string_view key) {
  return base::fail("duplicate field `" + std::string(key) + "`");
}

// Names appear in the order given, so the text follows the caller's variant table.
base::Error unknown_variant(std::string_view name, std::span<const std::string_view> names) {
  std::string m = "unknown variant `" + std::string(name) + "`, expected ";
  auto quoted = [](std::string_view n) { return "`" + std::string(n) + "`"; };
  if (names.empty()) {
    m += "no variants";
  } else if (names.size() == 1) {
    m += quoted(names[0]);
  } else if (names.size() == 2) {
    m += quoted(names[0]) + " or " + quoted(names[1]);
  } else {
    m += "one of ";
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (i) m += ", ";
      m += quoted(names[i]);
    }
  }
  return base::fail(std::move(m));
}

base::Error nesting_too_deep(std::size_t limit) {
  return base::fail("json nested deeper than " + std::to_string(limit) + " levels");
}

}  // namespace vezuzo::algebra::json
