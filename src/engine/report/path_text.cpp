/*
 * Turns a path node into property path text by walking the shapes graph recursively and appending
 * to one string. write handles IRIs and guards the descent, write_blank picks the operator and
 * write_list joins members; both of these go back to write with the Slot their operand stands in.
 * A false return gives up the whole text, not just the part that failed. PathTextCache remembers
 * failures as well as texts.
 */
#include "engine/report/path_text.h"

#include <vector>

#include "parse/lower/reading.h"
#include "parse/lower/sh_path.h"
#include "parse/lower/shacl_vocabulary.h"

namespace vezuzo::report {
namespace {

namespace lower = parse::lower;

// Where a path stands in the text around it, which decides its parentheses:
// an operand of "^" must be an element (a primary, perhaps with a postfix
// operator), an operand of "*", "+" or "?" a primary.
enum class Slot { Top, Member, Inverted, Modified };

// Serves a single path: a failed write leaves its partial text in out_, so take is meant only for
// after a write that returned true.
class PathWriter {
 public:
  explicit PathWriter(const parse::ParsedRdf& doc) : doc_(doc) {}

  bool write(const rdf::Term& node, Slot slot, std::size_t depth) {
    if (node.is_iri()) {
      out_ += '<';
      rdf::append_escaped_iri(out_, node.value());
      out_ += '>';
      return true;
    }
    // The lowering refuses deeper paths and cycles: no path of a result has them.
    if (!node.is_blank() || depth >= lower::kDefaultMaxPathDepth) return false;
    // active_ holds the nodes of the current descent, so a node met inside itself fails. Erasing
    // it afterwards lets one blank node stand twice side by side, as in a sequence that repeats a
    // member.
    if (!active_.insert(node).second) return false;
    bool written = write_blank(node, slot, depth + 1);
    active_.erase(node);
    return written;
  }

  std::string take() { return std::move(out_); }

 private:
  bool write_blank(const rdf::Term& node, Slot slot, std::size_t depth) {
    const lower::Vocabulary& v = lower::vocabulary();
    lower::NodeView view(doc_, node);
    // A sequence goes bare only at the top; under "*" it becomes (<a>/<b>)*, since the mark would
    // otherwise bind to <b> alone.
    if (view.has(v.rdf_first)) return write_list(lower::read_rdf_list(doc_, node), "/", slot != Slot::Top, slot, depth);
    if (auto inner = view.first(v.inverse_path)) {
      // As a member it needs no parentheses: "^" binds tighter than "/", so ^<a>/<b> inverts only
      // <a>.
      const bool grouped = slot == Slot::Inverted || slot == Slot::Modified;
      if (grouped) out_ += '(';
      out_ += '^';
      if (!write(*inner, Slot::Inverted, depth)) return false;
      if (grouped) out_ += ')';
      return true;
    }
    if (auto list = view.first(v.alternative_path)) {
      return write_list(lower::read_rdf_list(doc_, *list), "|", true, slot, depth);
    }
    // The order of this array decides which operator counts when a node carries several.
    const std::pair<const rdf::Term*, char> modifiers[] = {
        {&v.zero_or_more_path, '*'}, {&v.one_or_more_path, '+'}, {&v.zero_or_one_path, '?'}};
    for (const auto& [predicate, mark] : modifiers) {
      auto inner = view.first(*predicate);
      if (!inner) continue;
      // Under "^" no parentheses are needed, because ^<p>* already reads as the inverse of <p>*. A
      // second postfix mark does need them, as in (<p>*)?.
      const bool grouped = slot == Slot::Modified;
      if (grouped) out_ += '(';
      if (!write(*inner, Slot::Modified, depth)) return false;
      out_ += mark;
      if (grouped) out_ += ')';
      return true;
    }
    return false;
  }

  // A sequence or an alternative; one member is the member itself, as the
  // path builders make it.
  bool write_list(const std::vector<rdf::Term>& members, const char* separator, bool grouped, Slot slot,
                  std::size_t depth) {
    if (members.empty()) return false;
    // The member inherits the list's own slot, so parentheses follow the real surroundings: a
    // one-member list holding an inverse, under "*", gives (^<p>)*.
    if (members.size() == 1) return write(members.front(), slot, depth);
    if (grouped) out_ += '(';
    for (std::size_t i = 0; i < members.size(); ++i) {
      if (i > 0) out_ += separator;
      if (!write(members[i], Slot::Member, depth)) return false;
    }
    if (grouped) out_ += ')';
    return true;
  }

  const parse::ParsedRdf& doc_;
  std::string out_;
  base::FlatHashSet<rdf::Term, rdf::TermHash> active_;
};

}  // namespace

std::optional<std::string> sparql_path_text(const parse::ParsedRdf& shapes, const rdf::Term& path) {
  PathWriter writer(shapes);
  if (!writer.write(path, Slot::Top, 0)) return std::nullopt;
  return writer.take();
}

const std::string* PathTextCache::text(const rdf::Term& path) {
  // Nodes in none_ are known to have no text and are not walked again.
  if (!path.is_blank() || none_.contains(path)) return nullptr;
  auto found = texts_.find(path);
  if (found != texts_.end()) return &found->second;
  std::optional<std::string> written = sparql_path_text(shapes_, path);
  if (!written) {
    none_.insert(path);
    return nullptr;
  }
  return &texts_.emplace(path, std::move(*written)).first->second;
}

}  // namespace vezuzo::report
