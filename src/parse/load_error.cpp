#include "parse/load_error.h"

#include <charconv>
#include <string_view>

namespace vezuzo::parse {
namespace {

// Reads a positive decimal count at the start of text and steps over it.
std::optional<std::uint64_t> take_count(std::string_view& text) {
  std::uint64_t value = 0;
  auto [end, code] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (code != std::errc() || end == text.data() || value == 0) return std::nullopt;
  text.remove_prefix(static_cast<std::size_t>(end - text.data()));
  return value;
}

// The readers put "line L, column C: " (or "line L: ") before their reason.
void take_position(std::string_view text, LoadError& out) {
  std::string_view rest = text;
  out.reason = std::string(text);
  if (!rest.starts_with("line ")) return;
  rest.remove_prefix(5);
  std::optional<std::uint64_t> line = take_count(rest);
  if (!line) return;
  std::optional<std::uint64_t> column;
  if (rest.starts_with(", column ")) {
    rest.remove_prefix(9);
    column = take_count(rest);
    if (!column) return;
  }
  if (!rest.starts_with(": ")) return;
  rest.remove_prefix(2);
  out.line = line;
  out.column = column;
  out.reason = std::string(rest);
}

}  // namespace

LoadError load_error(const DocumentSource& source, base::Error error) {
  LoadError out;
  if (const auto* path = std::get_if<std::string>(&source.content)) out.path = *path;
  out.message = std::move(error.message);
  std::string_view text = out.message;
  if (text.starts_with("parse error: ")) text.remove_prefix(13);
  if (text.starts_with("failed to open ")) {
    // The file's own failure follows the path; system texts hold no ": ".
    std::size_t colon = text.rfind(": ");
    out.reason = std::string(colon == std::string_view::npos ? text : text.substr(colon + 2));
    return out;
  }
  constexpr std::string_view kSyntaxError = " syntax error: ";
  std::size_t at = text.find(kSyntaxError);
  if (at != std::string_view::npos && text.find(':') > at) {
    take_position(text.substr(at + kSyntaxError.size()), out);
    return out;
  }
  out.reason = std::string(text);
  return out;
}

}  // namespace vezuzo::parse
