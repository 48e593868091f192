// The compact text of an engine run, one focus at a time. Each part of the
// run (the catalog, a statement's header, one focus) is printed as JSON
// text, read into a flat index of its values with every object's members in
// key order, and printed again in compact form: terms and evidence nodes
// interned, everything else as the value tree's printer writes it. The
// writers escape strings as that printer does, so a value is reprinted by
// copying its text. Tables keep their entries as text: the writers print no
// floating point, so equal texts are equal values.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "base/flat_hash_table.h"
#include "algebra/json/read/read_errors.h"
#include "base/interrupt.h"
#include "engine/evidence/compact/compact.h"

namespace vezuzo::evidence {

namespace {

using algebra::json::kMaxJsonDepth;

// Distinct texts in order of first insertion, kept as a TextList.
class TextTable {
 public:
  std::uint32_t insert(std::string_view text) {
    VZ_CHECK(list_.ends.size() < kNone, "compact table positions fit 32 bits");
    const auto position = static_cast<std::uint32_t>(list_.ends.size());
    auto [head, fresh] = heads_.try_emplace(std::hash<std::string_view>{}(text), position);
    if (!fresh) {
      for (std::uint32_t at = head->second; at != kNone; at = next_[at]) {
        if (entry(at) == text) return at;
      }
    }
    next_.push_back(fresh ? kNone : head->second);  // a full hash collision: chain
    head->second = position;
    if (position > 0) list_.text.push_back(',');
    list_.text.append(text);
    list_.ends.push_back(list_.text.size());
    return position;
  }

  TextList take() { return std::move(list_); }

 private:
  static constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

  std::string_view entry(std::uint32_t at) const {
    std::size_t start = at == 0 ? 0 : list_.ends[at - 1] + 1;
    return std::string_view(list_.text).substr(start, list_.ends[at] - start);
  }

  TextList list_;
  std::vector<std::uint32_t> next_;  // the entry before, under the same hash
  base::FlatHashMap<std::size_t, std::uint32_t> heads_;  // hash -> latest entry
};

// The values of one JSON text as the writers print it (no spaces, keys
// without escapes). Value 0 is the root; a container's members are the
// slots [first, first + count), an object's sorted by key.
class TextIndex {
 public:
  enum class Kind : std::uint8_t { Scalar, Array, Object };
  struct Value {
    Kind kind = Kind::Scalar;
    std::string_view text;  // a scalar's text, strings with their quotes
    std::uint32_t first = 0;
    std::uint32_t count = 0;
  };
  struct Slot {
    std::string_view key;  // empty in arrays
    std::uint32_t value = 0;
  };

  // False when the text nests deeper than max_depth levels.
  bool read(std::string_view text, std::size_t max_depth) {
    values_.clear();
    slots_.clear();
    pending_.clear();
    open_.clear();
    std::string_view key;
    bool expect_key = false;
    for (std::size_t i = 0; i < text.size();) {
      const char c = text[i];
      if (c == ',') {
        expect_key = !open_.empty() && values_[open_.back().value].kind == Kind::Object;
        ++i;
      } else if (c == '{' || c == '[') {
        if (open_.size() + 1 > max_depth) return false;
        std::uint32_t at = add(key, {c == '{' ? Kind::Object : Kind::Array, {}, 0, 0});
        open_.push_back({pending_.size(), at});  // its members come after its own slot
        key = {};
        expect_key = c == '{';
        ++i;
      } else if (c == '}' || c == ']') {
        close();
        ++i;
      } else {
        std::size_t end = c == '"' ? string_end(text, i) : text.find_first_of(",}]", i);
        if (end == std::string_view::npos) end = text.size();
        std::string_view scalar = text.substr(i, end - i);
        i = end;
        if (expect_key) {
          key = scalar.substr(1, scalar.size() - 2);
          expect_key = false;
          ++i;  // the colon
        } else {
          add(key, {Kind::Scalar, scalar, 0, 0});
          key = {};
        }
      }
    }
    return true;
  }

  const Value& value(std::uint32_t at) const { return values_[at]; }
  const Slot& slot(std::uint32_t at) const { return slots_[at]; }

  // A term, as the encoder tells one: no "details", a "value", and a "type"
  // that is "uri", "bnode" or "literal".
  bool is_term(const Value& v) const {
    if (v.kind != Kind::Object || member(v, "details") || !member(v, "value")) return false;
    const Slot* type = member(v, "type");
    if (!type) return false;
    std::string_view t = values_[type->value].text;
    return t == "\"uri\"" || t == "\"bnode\"" || t == "\"literal\"";
  }

  // An evidence node: exactly the members "type" and "details".
  bool is_node(const Value& v) const {
    return v.kind == Kind::Object && v.count == 2 && slots_[v.first].key == "details" &&
           slots_[v.first + 1].key == "type";
  }

 private:
  struct Open {
    std::size_t pending;  // where its members start in pending_
    std::uint32_t value;
  };

  static std::size_t string_end(std::string_view text, std::size_t open_quote) {
    std::size_t i = open_quote + 1;
    while (i < text.size() && text[i] != '"') i += text[i] == '\\' ? 2 : 1;
    return std::min(i + 1, text.size());
  }

  std::uint32_t add(std::string_view key, Value v) {
    const auto at = static_cast<std::uint32_t>(values_.size());
    values_.push_back(v);
    pending_.push_back({key, at});
    return at;
  }

  void close() {
    if (open_.empty()) return;
    Open done = open_.back();
    open_.pop_back();
    Value& v = values_[done.value];
    v.first = static_cast<std::uint32_t>(slots_.size());
    v.count = static_cast<std::uint32_t>(pending_.size() - done.pending);
    slots_.insert(slots_.end(), pending_.begin() + static_cast<std::ptrdiff_t>(done.pending), pending_.end());
    pending_.resize(done.pending);
    if (v.kind == Kind::Object) {
      std::sort(slots_.begin() + v.first, slots_.end(),
                [](const Slot& a, const Slot& b) { return a.key < b.key; });
    }
  }

  const Slot* member(const Value& v, std::string_view key) const {
    for (std::uint32_t i = v.first; i < v.first + v.count; ++i) {
      if (slots_[i].key == key) return &slots_[i];
    }
    return nullptr;
  }

  std::vector<Value> values_;
  std::vector<Slot> slots_;
  std::vector<Slot> pending_;  // members of the containers still open
  std::vector<Open> open_;
};

class Writer {
 public:
  // Reads text, a part of the run `above` levels below its top.
  base::Status read(std::string_view text, std::size_t above) {
    if (!index_.read(text, kMaxJsonDepth - above)) {
      return base::fail("cannot read evidence: " + algebra::json::nesting_too_deep(kMaxJsonDepth).message);
    }
    return {};
  }

  const TextIndex& index() const { return index_; }

  // Prints value `at` of the text read last in compact form. A term's or a
  // node's text is printed first, then moved into its table.
  void put(std::uint32_t at, std::string& out) {
    enter(at, false, out);
    while (!stack_.empty()) {
      Frame& top = stack_.back();
      const TextIndex::Value& v = index_.value(top.value);
      if (top.next < v.count) {
        const TextIndex::Slot& slot = index_.slot(v.first + top.next);
        if (top.next++ > 0) out.push_back(',');
        if (v.kind == TextIndex::Kind::Object) append_key(slot.key, out);
        enter(slot.value, top.verbatim, out);  // may grow the stack: top is not used after this
        continue;
      }
      out.push_back(v.kind == TextIndex::Kind::Object ? '}' : ']');
      const Frame done = top;
      stack_.pop_back();
      if (done.table) {
        std::uint32_t position = done.table->insert(std::string_view(out).substr(done.start));
        out.resize(done.start);
        out.append(done.table == &terms_ ? "{\"~\":" : "{\"#\":");
        out.append(std::to_string(position));
        out.push_back('}');
      }
    }
  }

  static void append_key(std::string_view key, std::string& out) {
    out.push_back('"');
    out.append(key);
    out.append("\":", 2);
  }

  TextTable& terms() { return terms_; }
  TextTable& nodes() { return nodes_; }

 private:
  struct Frame {
    std::uint32_t value;
    std::uint32_t next;
    std::size_t start;  // where its text starts in the output
    TextTable* table;   // where it goes when done, if anywhere
    bool verbatim;      // inside a term: printed as it is
  };

  void enter(std::uint32_t at, bool verbatim, std::string& out) {
    const TextIndex::Value& v = index_.value(at);
    if (v.kind == TextIndex::Kind::Scalar) {
      out.append(v.text);
      return;
    }
    TextTable* table = nullptr;
    if (!verbatim && index_.is_term(v)) {
      table = &terms_;
    } else if (!verbatim && index_.is_node(v)) {
      table = &nodes_;
    }
    stack_.push_back({at, 0, out.size(), table, verbatim || table == &terms_});
    out.push_back(v.kind == TextIndex::Kind::Object ? '{' : '[');
  }

  TextIndex index_;
  std::vector<Frame> stack_;
  TextTable terms_;
  TextTable nodes_;
};

// The levels of the run's text above each part: the run object above the
// catalog; it and the statement list above a statement; those, the
// statement and its list of foci above a focus.
constexpr std::size_t kCatalogLevel = 1;
constexpr std::size_t kStatementLevel = 2;
constexpr std::size_t kFocusLevel = 4;

// Moves part onto the end of out, freeing it.
void take(std::string& out, std::string& part) {
  out.append(part);
  std::string().swap(part);
}

}  // namespace

base::Result<CompactRunParts> compact_run_parts(bool conforms, const ConstraintCatalog& constraints,
                                                const std::vector<StatementEvaluation>& statements,
                                                const std::vector<std::vector<json::FocusView>>& foci,
                                                bool include_catalog) {
  CompactRunParts parts;
  parts.conforms = conforms;
  Writer writer;
  std::string text;
  // The catalog's depth counts even when it is left out.
  json::serialize_json(constraints, text);
  VZ_TRY(writer.read(text, kCatalogLevel));
  std::string catalog;
  if (include_catalog) {
    // Interned after the statements, as the encoder of the whole run does.
    catalog = std::move(text);
    text.clear();
  }

  std::string header;
  std::vector<TextIndex::Slot> members;
  for (std::size_t i = 0; i < statements.size(); ++i) {
    header.clear();
    json::serialize_statement_header(statements[i], header);
    VZ_TRY(writer.read(header, kStatementLevel));
    // Its members in key order, kept: reading a focus replaces the index,
    // and the members after the foci read the header again.
    const TextIndex::Value statement = writer.index().value(0);
    members.clear();
    for (std::uint32_t m = 0; m < statement.count; ++m) {
      members.push_back(writer.index().slot(statement.first + m));
    }
    CompactRunParts::Statement& out = parts.statements.emplace_back();
    std::string* at = &out.before;
    bool header_read = true;
    at->push_back('{');
    for (std::size_t m = 0; m < members.size(); ++m) {
      if (m) at->push_back(',');
      Writer::append_key(members[m].key, *at);
      if (members[m].key != "selected_foci") {
        if (!header_read) VZ_TRY(writer.read(header, kStatementLevel));
        header_read = true;
        writer.put(members[m].value, *at);
        continue;
      }
      header_read = false;
      at->push_back('[');
      const std::size_t count = i < foci.size() ? foci[i].size() : 0;
      for (std::size_t k = 0; k < count; ++k) {
        VZ_TRY(base::check_interrupt());
        if (k) out.foci.text.push_back(',');
        text.clear();
        json::serialize_json(foci[i][k], text);
        VZ_TRY(writer.read(text, kFocusLevel));
        writer.put(0, out.foci.text);
        out.foci.ends.push_back(out.foci.text.size());
      }
      at = &out.after;
      at->push_back(']');
    }
    at->push_back('}');
  }

  if (include_catalog) {
    VZ_TRY(writer.read(catalog, kCatalogLevel));
    parts.catalog.emplace();
    writer.put(0, *parts.catalog);
  }
  parts.nodes = writer.nodes().take();
  parts.terms = writer.terms().take();
  return parts;
}

std::string CompactRunParts::head() const {
  std::string out = conforms ? "{\"conforms\":true" : "{\"conforms\":false";
  if (catalog) out.append(",\"constraints\":").append(*catalog);
  out.append(",\"nodes\":[],\"statements\":[],\"terms\":[],\"v\":");
  out.append(std::to_string(kCompactVersion));
  out.push_back('}');
  return out;
}

std::string join_compact_parts(CompactRunParts parts) {
  std::size_t size = 96 + (parts.catalog ? parts.catalog->size() : 0) + parts.nodes.text.size() +
                     parts.terms.text.size();
  for (const auto& s : parts.statements) size += s.before.size() + s.foci.text.size() + s.after.size() + 1;
  std::string out;
  out.reserve(size);
  out.append(parts.conforms ? "{\"conforms\":true" : "{\"conforms\":false");
  if (parts.catalog) {
    out.append(",\"constraints\":");
    take(out, *parts.catalog);
  }
  out.append(",\"nodes\":[");
  take(out, parts.nodes.text);
  out.append("],\"statements\":[");
  for (std::size_t i = 0; i < parts.statements.size(); ++i) {
    if (i) out.push_back(',');
    take(out, parts.statements[i].before);
    take(out, parts.statements[i].foci.text);
    take(out, parts.statements[i].after);
  }
  out.append("],\"terms\":[");
  take(out, parts.terms.text);
  out.append("],\"v\":");
  out.append(std::to_string(kCompactVersion));
  out.push_back('}');
  return out;
}

base::Result<std::string> compact_run_json(bool conforms, const ConstraintCatalog& constraints,
                                           const std::vector<StatementEvaluation>& statements,
                                           const std::vector<std::vector<json::FocusView>>& foci,
                                           bool include_catalog) {
  VZ_ASSIGN_OR_RETURN(CompactRunParts parts,
                      compact_run_parts(conforms, constraints, statements, foci, include_catalog));
  return join_compact_parts(std::move(parts));
}

}  // namespace vezuzo::evidence
