#pragma once
// The two targets the JSON walkers write into: TextEmitter appends compact
// text to a caller's buffer in the order the walker emits members;
// TreeEmitter builds a JSON value tree, whose objects keep their members
// sorted by key. Walkers call comma() between members and elements; keys are
// our own ASCII names or decimal ids and are written without escaping.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "algebra/json/json_value.h"

namespace vezuzo::algebra::json {

// Appends s as a JSON string: quotes, backslashes and control characters
// escaped, everything else (the solidus, DEL, non-ASCII bytes) copied.
void append_json_string(std::string& out, std::string_view s);
void append_json_uint(std::string& out, std::uint64_t value);
void append_json_int(std::string& out, std::int64_t value);

class TextEmitter {
 public:
  explicit TextEmitter(std::string& out) : out_(out) {}

  void begin_object() { out_.push_back('{'); }
  void end_object() { out_.push_back('}'); }
  void begin_array() { out_.push_back('['); }
  void end_array() { out_.push_back(']'); }
  void comma() { out_.push_back(','); }
  void key(std::string_view k) {
    out_.push_back('"');
    out_.append(k);
    out_.append("\":", 2);
  }
  // A string known to need no escaping (variant names, fixed words).
  void name(std::string_view s) {
    out_.push_back('"');
    out_.append(s);
    out_.push_back('"');
  }
  void string(std::string_view s) { append_json_string(out_, s); }
  void unsigned_number(std::uint64_t v) { append_json_uint(out_, v); }
  void signed_number(std::int64_t v) { append_json_int(out_, v); }
  void boolean(bool b) { b ? out_.append("true", 4) : out_.append("false", 5); }
  void null() { out_.append("null", 4); }

 private:
  std::string& out_;
};

class TreeEmitter {
 public:
  void begin_object() { open(JsonValue::object()); }
  void end_object() { stack_.pop_back(); }
  void begin_array() { open(JsonValue::array()); }
  void end_array() { stack_.pop_back(); }
  void comma() {}
  void key(std::string_view k) { key_.assign(k); }
  void name(std::string_view s) { slot() = std::string(s); }
  void string(std::string_view s) { slot() = std::string(s); }
  void unsigned_number(std::uint64_t v) { slot() = v; }
  // Non-negative values are stored unsigned, as every other count is.
  void signed_number(std::int64_t v) {
    if (v >= 0) {
      slot() = static_cast<std::uint64_t>(v);
    } else {
      slot() = v;
    }
  }
  void boolean(bool b) { slot() = b; }
  void null() { slot() = nullptr; }

  JsonValue take() { return std::move(root_); }

 private:
  JsonValue& slot();
  void open(JsonValue container) {
    JsonValue& s = slot();
    s = std::move(container);
    stack_.push_back(&s);
  }

  JsonValue root_;
  // Open containers; a child is filled completely before its parent grows,
  // so these pointers stay valid.
  std::vector<JsonValue*> stack_;
  std::string key_;
};

}  // namespace vezuzo::algebra::json
