/*
 * Builds the four kinds of description node and turns a finished tree into text, either on one
 * line or broken over indented lines. The wrapped form tries the inline text first and goes to the
 * broken form only when that exceeds the width; the two then call each other down the tree.
 * Brackets are added while rendering, so the builders take plain children and nobody has to
 * bracket them beforehand. Each call returns a new string and changes no node.
 */
#include "algebra/render/description_node.h"

#include <utility>

namespace vezuzo::algebra {

DescriptionNode DescriptionNode::make_text(std::string text) {
  return {DescriptionKind::Text, std::move(text), {}};
}

DescriptionNode DescriptionNode::make_prefix(std::string head, DescriptionNode body) {
  DescriptionNode node{DescriptionKind::Prefix, std::move(head), {}};
  node.children.push_back(std::move(body));
  return node;
}

DescriptionNode DescriptionNode::make_wrap(std::string head, DescriptionNode body) {
  DescriptionNode node{DescriptionKind::Wrap, std::move(head), {}};
  node.children.push_back(std::move(body));
  return node;
}

DescriptionNode DescriptionNode::make_join(std::vector<DescriptionNode> children,
                                           std::string separator) {
  return {DescriptionKind::Join, std::move(separator), std::move(children)};
}

std::size_t char_count(std::string_view text) {
  std::size_t n = 0;
  for (unsigned char c : text) {
    // Bytes of the form 10xxxxxx continue a character, so only the others count: "≥" takes three
    // bytes and adds 1.
    if ((c & 0xC0) != 0x80) ++n;
  }
  return n;
}

std::string describe_operand(const DescriptionNode& node) {
  if (node.kind != DescriptionKind::Join) return render_description_inline(node);
  std::string out = "(";
  out += render_description_inline(node);
  out += ')';
  return out;
}

std::string render_description_inline(const DescriptionNode& node) {
  switch (node.kind) {
    case DescriptionKind::Text: return node.text;
    case DescriptionKind::Prefix: return node.text + describe_operand(node.body());
    // The body bypasses describe_operand because the brackets are written here; going through it
    // would give a Join two pairs.
    case DescriptionKind::Wrap: return node.text + "(" + render_description_inline(node.body()) + ")";
    case DescriptionKind::Join: {
      std::string out;
      for (std::size_t i = 0; i < node.children.size(); ++i) {
        if (i > 0) out += node.text;
        out += describe_operand(node.children[i]);
      }
      return out;
    }
  }
  return std::string();
}

namespace {

// The inside must already be laid out for indent + 2, since only its first line is indented here.
// The closing bracket returns to the outer indent.
std::string block(const std::string& inside, std::size_t indent) {
  return "(\n" + std::string(indent + 2, ' ') + inside + "\n" + std::string(indent, ' ') + ")";
}

std::string_view trim_leading_space(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\n')) {
    text.remove_prefix(1);
  }
  return text;
}

}  // namespace

std::string render_description_wrapped(const DescriptionNode& node, std::size_t width,
                                       std::size_t indent) {
  std::string inline_text = render_description_inline(node);
  // The indent counts towards the width: at indent 10 and width 80, 70 characters stay inline and
  // 71 are broken.
  if (indent + char_count(inline_text) <= width) return inline_text;
  return render_description_broken(node, width, indent);
}

std::string render_description_broken(const DescriptionNode& node, std::size_t width,
                                       std::size_t indent) {
  switch (node.kind) {
    case DescriptionKind::Text: return node.text;
    case DescriptionKind::Wrap:
      return node.text + block(render_description_wrapped(node.body(), width, indent + 2), indent);
    case DescriptionKind::Prefix: {
      const DescriptionNode& body = node.body();
      if (body.kind == DescriptionKind::Join) {
        return node.text + block(render_description_wrapped(body, width, indent + 2), indent);
      }
      std::string body_inline = render_description_inline(body);
      if (indent + char_count(body_inline) <= width) return node.text + body_inline;
      return node.text + render_description_broken(body, width, indent);
    }
    case DescriptionKind::Join: {
      std::string out;
      // Each later child starts a line with the separator, so a leading space would shift it off
      // the indent: " and " becomes "and ".
      std::string_view separator = trim_leading_space(node.text);
      for (std::size_t i = 0; i < node.children.size(); ++i) {
        const DescriptionNode& child = node.children[i];
        // A nested Join is broken even if it would fit on one line; other children stay inline
        // when they fit.
        std::string piece = child.kind == DescriptionKind::Join
                                ? block(render_description_broken(child, width, indent + 2), indent)
                                : render_description_wrapped(child, width, indent);
        if (i > 0) {
          out += '\n';
          out += std::string(indent, ' ');
          out += separator;
        }
        out += piece;
      }
      return out;
    }
  }
  return std::string();
}

}  // namespace vezuzo::algebra
