#include "algebra/json/json_text.h"

#include <deque>
#include <string>
#include <unordered_set>
#include <vector>

#include "algebra/json/read/read_errors.h"

namespace vezuzo::algebra::json {

namespace {

// One pass over the raw text before parsing: the nesting depth, and keys
// given twice in one object (a tree would silently keep only one of them).
// Syntax is left to the parser; this scan only has to stay in bounds.
class TextScan {
 public:
  explicit TextScan(std::size_t max_depth) : max_depth_(max_depth) {}

  base::Status run(std::string_view text) {
    std::size_t depth = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      switch (text[i]) {
        case '"': {
          std::size_t start = i + 1;
          bool escaped = false;
          for (++i; i < text.size() && text[i] != '"'; ++i) {
            if (text[i] == '\\') {
              escaped = true;
              ++i;
            }
          }
          if (i >= text.size()) return {};  // unterminated: the parser reports it
          if (depth > 0 && frames_[depth - 1].object && frames_[depth - 1].expect_key) {
            frames_[depth - 1].expect_key = false;
            VZ_TRY(add_key(frames_[depth - 1], text.substr(start, i - start), escaped));
          }
          break;
        }
        case '{':
        case '[':
          if (++depth > max_depth_) return nesting_too_deep(max_depth_);
          if (frames_.size() < depth) frames_.emplace_back();
          frames_[depth - 1].reset(text[i] == '{');
          break;
        case '}':
        case ']':
          if (depth > 0) --depth;
          break;
        case ',':
          if (depth > 0 && frames_[depth - 1].object) frames_[depth - 1].expect_key = true;
          break;
        default:
          break;
      }
    }
    return {};
  }

 private:
  struct Frame {
    bool object = false;
    bool expect_key = false;
    std::vector<std::string_view> keys;
    std::unordered_set<std::string_view> index;  // once the object grows large

    void reset(bool is_object) {
      object = is_object;
      expect_key = is_object;
      keys.clear();
      index.clear();
    }
  };

  base::Status add_key(Frame& frame, std::string_view raw, bool escaped) {
    std::string_view key = raw;
    if (escaped) {
      // Rare: compare escaped keys by their decoded text.
      try {
        decoded_.push_back(JsonValue::parse("\"" + std::string(raw) + "\"").get<std::string>());
      } catch (const JsonValue::exception&) {
        return {};  // the parser reports the bad escape
      }
      key = decoded_.back();
    }
    constexpr std::size_t kLinear = 16;
    bool seen = false;
    if (frame.keys.size() < kLinear) {
      for (std::string_view k : frame.keys) seen = seen || k == key;
      frame.keys.push_back(key);
      if (frame.keys.size() == kLinear) frame.index.insert(frame.keys.begin(), frame.keys.end());
    } else {
      seen = !frame.index.insert(key).second;
    }
    if (seen) {
      return base::fail("invalid json: key \"" + std::string(key) + "\" given twice in one object");
    }
    return {};
  }

  std::size_t max_depth_;
  std::vector<Frame> frames_;
  std::deque<std::string> decoded_;
};

}  // namespace

base::Result<JsonValue> parse_json_text(std::string_view text, std::size_t max_depth) {
  TextScan scan(max_depth);
  VZ_TRY(scan.run(text));
  try {
    return JsonValue::parse(text.begin(), text.end());
  } catch (const JsonValue::exception& e) {
    // Drop the library's "[json.exception.parse_error.101] " tag.
    std::string message = e.what();
    std::size_t close = message.find("] ");
    if (message.starts_with("[json.") && close != std::string::npos) message.erase(0, close + 2);
    return base::fail("invalid json: " + message);
  }
}

}  // namespace vezuzo::algebra::json
