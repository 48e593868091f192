#pragma once
// DescriptionNode: the tree an English description is built as (Text,
// Prefix, Wrap, Join), and its two renderings: inline on one line, or laid
// out within a width with nested groups broken over indented lines. Widths
// and lengths count Unicode scalar values, not bytes. Nothing fails.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vezuzo::algebra {

enum class DescriptionKind { Text, Prefix, Wrap, Join };

struct DescriptionNode {
  DescriptionKind kind = DescriptionKind::Text;
  // Text: the text; Prefix and Wrap: the head; Join: the separator.
  std::string text;
  // Prefix and Wrap: the body alone; Join: the children.
  std::vector<DescriptionNode> children;

  static DescriptionNode make_text(std::string text);
  static DescriptionNode make_prefix(std::string head, DescriptionNode body);
  static DescriptionNode make_wrap(std::string head, DescriptionNode body);
  static DescriptionNode make_join(std::vector<DescriptionNode> children, std::string separator);

  const DescriptionNode& body() const { return children.front(); }
};

// Characters of UTF-8 text (Unicode scalar values).
std::size_t char_count(std::string_view text);

std::string render_description_inline(const DescriptionNode& node);
// A Join in brackets, anything else as its inline text.
std::string describe_operand(const DescriptionNode& node);
std::string render_description_wrapped(const DescriptionNode& node, std::size_t width,
                                       std::size_t indent);
std::string render_description_broken(const DescriptionNode& node, std::size_t width,
                                       std::size_t indent);

}  // namespace vezuzo::algebra
