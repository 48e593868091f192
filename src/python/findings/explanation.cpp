/*
 * Writes an evidence tree as indented lines, walking it with a stack of pending items, so depth
 * costs heap and not call stack. A node taken from the stack emits its own line at once and pushes
 * its children, which come off before its later siblings; that gives parent-first order. The byte
 * count and the exceeded flag span the whole walk: once the limit would be passed, no more lines
 * are added and the walk ends. The render functions append to the caller's list without a limit,
 * while explain_text applies one and joins the lines.
 */
#include "python/findings/explanation.h"

#include <type_traits>
#include <utility>
#include <variant>

#include "algebra/render/compact_notation.h"
#include "engine/evidence/json/evidence_json.h"
#include "python/frame/shown_term.h"
#include "rdf/write/ntriples_writer.h"

namespace vezuzo::python::findings {
namespace {

using evidence::Failure;
using evidence::Satisfaction;

// One pending piece of output: a node to render at `indent`, or a line that
// is already complete (failure and satisfaction both null).
struct Item {
  // Points into the caller's tree, which must stay alive and unchanged until the walk ends.
  const Failure* failure = nullptr;
  const Satisfaction* satisfaction = nullptr;
  std::size_t indent = 0;
  std::string line;
};

// The largest size_t value, so no byte count can compare greater and the limit tests never fire.
constexpr std::size_t kUnlimited = static_cast<std::size_t>(-1);

// One writer serves one walk: the byte count and the exceeded flag are not reset, and a stopped
// walk leaves its remaining items on the stack.
class TextWriter {
 public:
  // Writing stops once the lines, each counted with one line break, would
  // pass max_bytes.
  TextWriter(const algebra::Prefixes& prefixes, std::vector<std::string>& lines, std::size_t max_bytes = kUnlimited)
      : prefixes_(prefixes), lines_(lines), max_bytes_(max_bytes) {}

  bool exceeded() const { return exceeded_; }

  template <class Root>
  void run(const Root& root, std::size_t indent) {
    push(root, indent);
    while (!stack_.empty() && !exceeded_) {
      // Taken out before rendering, because render pushes onto the same vector and a reference to
      // its last element would dangle when it grows.
      Item item = std::move(stack_.back());
      stack_.pop_back();
      if (item.failure) {
        render(*item.failure, item.indent);
      } else if (item.satisfaction) {
        render(*item.satisfaction, item.indent);
      } else {
        add(std::move(item.line));
      }
    }
  }

 private:
  // The two node overloads let the walk cross between failures and satisfactions at a negation,
  // where the child is of the other kind.
  void push(const Failure& node, std::size_t indent) { stack_.push_back(Item{&node, nullptr, indent, {}}); }
  void push(const Satisfaction& node, std::size_t indent) { stack_.push_back(Item{nullptr, &node, indent, {}}); }
  void push_line(std::string line) { stack_.push_back(Item{nullptr, nullptr, 0, std::move(line)}); }

  // Children are pushed last-first, so they come out in stored order.
  template <class Node>
  void push_all(const std::vector<Node>& children, std::size_t indent) {
    for (auto it = children.rbegin(); it != children.rend(); ++it) push(*it, indent);
  }

  void add(std::string line) {
    if (exceeded_) return;
    // Counts the joined size exactly for a list that began empty: the first line adds its own
    // bytes and each later one a line break too, so "ab" and "cd" give 2 and then 5, and a limit
    // of 5 still accepts both. Sizes are UTF-8 bytes, so the long dash in some headings counts as
    // three.
    bytes_ += line.size() + (lines_.empty() ? 0 : 1);
    if (bytes_ > max_bytes_) {
      exceeded_ = true;
      return;
    }
    lines_.push_back(std::move(line));
  }

  void emit(std::size_t indent, std::string_view text) {
    // Checked before the indentation is built: deep lines are the long ones.
    if (bytes_ + indent > max_bytes_) {
      exceeded_ = true;
      return;
    }
    std::string line(indent, ' ');
    line += text;
    add(std::move(line));
  }

  std::string term(const rdf::Term& t) const { return frame::shown_term(t); }
  std::string path(const algebra::Path& p) const { return algebra::render_path(p, prefixes_); }

  void render(const Failure& node, std::size_t n) {
    std::visit(
        [&](const auto& a) {
          using T = std::decay_t<decltype(a)>;
          if constexpr (std::is_same_v<T, Failure::Atom>) {
            emit(n, "Atom at " + term(a.node) + " via " + path(a.reached_by) + (a.produced_by ? " [cuttable]" : ""));
          } else if constexpr (std::is_same_v<T, Failure::Relational>) {
            emit(n, "Relational " + std::string(evidence::json::enum_name(a.kind)) + ": " +
                        std::to_string(a.offending.size()) + " offending pair(s)");
          } else if constexpr (std::is_same_v<T, Failure::Closed>) {
            emit(n, "Closed: " + std::to_string(a.offenders.size()) + " disallowed triple(s)");
            for (const auto& [predicate, object] : a.offenders) {
              emit(n + 2, "- " + term(predicate) + " " + term(object));
            }
          } else if constexpr (std::is_same_v<T, Failure::Not>) {
            emit(n, "Not \xe2\x80\x94 falsify the inner shape:");
            // An unset inner tree leaves the heading as the only line for this node.
            if (a.inner) push(*a.inner, n + 2);
          } else if constexpr (std::is_same_v<T, Failure::All>) {
            emit(n, "All \xe2\x80\x94 fix every:");
            push_all(a.failed, n + 2);
          } else if constexpr (std::is_same_v<T, Failure::Any>) {
            emit(n, "Any \xe2\x80\x94 fix any one of:");
            push_all(a.branches, n + 2);
          } else if constexpr (std::is_same_v<T, Failure::CountLow>) {
            emit(n, "CountLow along " + path(a.path) + ": have " + std::to_string(a.have) + ", need " +
                        std::to_string(a.min));
          } else if constexpr (std::is_same_v<T, Failure::CountHigh>) {
            emit(n, "CountHigh along " + path(a.path) + ": " + std::to_string(a.matched.size()) + " match(es), max " +
                        std::to_string(a.max));
            // Each value's subtree goes on the stack before its heading, so the heading comes off
            // first. For values a then b the pushes are b's tree, b's heading, a's tree, a's
            // heading, and the output is a's heading at n + 2, a's tree at n + 4, then the same
            // for b.
            for (auto it = a.per_value.rbegin(); it != a.per_value.rend(); ++it) {
              push(it->second, n + 4);
              push_line(std::string(n + 2, ' ') + "value " + term(it->first) + ":");
            }
          } else {
            // Makes a new alternative without a branch of its own a compile error instead of a
            // line that calls it Opaque.
            static_assert(std::is_same_v<T, Failure::Opaque>);
            emit(n, "Opaque (SPARQL) \xe2\x80\x94 no algebraic witness");
          }
        },
        node.value);
  }

  void render(const Satisfaction& node, std::size_t n) {
    std::visit(
        [&](const auto& a) {
          using T = std::decay_t<decltype(a)>;
          if constexpr (std::is_same_v<T, Satisfaction::Irrefutable>) {
            emit(n, "Irrefutable (\xe2\x8a\xa4)");
          } else if constexpr (std::is_same_v<T, Satisfaction::Atom>) {
            emit(n, "Atom holds at " + term(a.node) + " [cut to break]");
          } else if constexpr (std::is_same_v<T, Satisfaction::AllHeld>) {
            emit(n, "AllHeld \xe2\x80\x94 break any one:");
            push_all(a.children, n + 2);
          } else if constexpr (std::is_same_v<T, Satisfaction::AnyHeld>) {
            emit(n, "AnyHeld \xe2\x80\x94 break every:");
            push_all(a.satisfied, n + 2);
          } else if constexpr (std::is_same_v<T, Satisfaction::CountHeld>) {
            emit(n, "CountHeld: " + std::to_string(a.matches.size()) + " match(es)");
          } else if constexpr (std::is_same_v<T, Satisfaction::ForAllHeld>) {
            emit(n, "ForAllHeld: " + std::to_string(a.values.size()) + " checked value(s)");
            // Walked backwards by hand because each entry keeps its tree in a satisfaction member,
            // which push_all does not unwrap.
            for (auto it = a.values.rbegin(); it != a.values.rend(); ++it) push(it->satisfaction, n + 2);
          } else if constexpr (std::is_same_v<T, Satisfaction::NotHeld>) {
            emit(n, "NotHeld \xe2\x80\x94 make the inner shape hold:");
            if (a.inner_fails) push(*a.inner_fails, n + 2);
          } else if constexpr (std::is_same_v<T, Satisfaction::Blocked>) {
            emit(n, "Blocked: " + std::string(evidence::json::enum_name(a.reason)));
          } else {
            static_assert(std::is_same_v<T, Satisfaction::Coinductive>);
            emit(n, "Coinductive (gfp back-edge)");
          }
        },
        node.value);
  }

  const algebra::Prefixes& prefixes_;
  std::vector<std::string>& lines_;
  std::size_t max_bytes_;
  std::size_t bytes_ = 0;
  bool exceeded_ = false;
  std::vector<Item> stack_;
};

template <class Tree>
base::Result<std::string> joined_text(const Tree& tree, const algebra::Prefixes& prefixes, const TextLimits& limits) {
  std::vector<std::string> lines;
  TextWriter writer(prefixes, lines, limits.max_text_bytes);
  writer.run(tree, 0);
  // The flag is the one sign of a cut-off walk; the lines gathered so far are dropped, so a caller
  // gets the whole text or an error.
  if (writer.exceeded()) {
    return base::fail("explanation text exceeds the limit of " + std::to_string(limits.max_text_bytes) +
                      " bytes (max_text_bytes)");
  }
  // n lines need n - 1 breaks; the test for empty keeps the unsigned subtraction from wrapping.
  // Lines of 4, 6 and 6 bytes reserve 2 + 16 = 18.
  std::size_t size = lines.empty() ? 0 : lines.size() - 1;
  for (const std::string& line : lines) size += line.size();
  std::string text;
  text.reserve(size);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += '\n';
    text += lines[i];
  }
  return text;
}

}  // namespace

// The temporary writer keeps a reference to lines, so the text lands after whatever the list
// already holds.
void render_witness_text(const Failure& tree, const algebra::Prefixes& prefixes, std::size_t indent,
                         std::vector<std::string>& lines) {
  TextWriter(prefixes, lines).run(tree, indent);
}

void render_satisfaction_text(const Satisfaction& tree, const algebra::Prefixes& prefixes, std::size_t indent,
                              std::vector<std::string>& lines) {
  TextWriter(prefixes, lines).run(tree, indent);
}

base::Result<std::string> explain_text(const Failure& tree, const algebra::Prefixes& prefixes,
                                       const TextLimits& limits) {
  return joined_text(tree, prefixes, limits);
}

base::Result<std::string> explain_text(const Satisfaction& tree, const algebra::Prefixes& prefixes,
                                       const TextLimits& limits) {
  return joined_text(tree, prefixes, limits);
}

}  // namespace vezuzo::python::findings
