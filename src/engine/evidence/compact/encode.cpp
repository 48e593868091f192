// The encoder: one post-order walk over the run's value, in place, with its
// own stack. Children become references before their parent is interned, so
// interning a node hashes and compares only its own level.

#include <string>
#include <vector>

#include "engine/evidence/compact/compact.h"
#include "engine/evidence/compact/compact_table.h"

namespace vezuzo::evidence {

namespace {

// Members besides "type" and "value" are allowed, but "details" rules a term out, which keeps
// evidence nodes from being taken for terms.
bool is_term(const JsonValue& v) {
  if (!v.is_object() || v.contains("details") || !v.contains("value")) return false;
  auto type = v.find("type");
  if (type == v.end() || !type->is_string()) return false;
  const auto& t = type->get_ref<const std::string&>();
  return t == "uri" || t == "bnode" || t == "literal";
}

bool is_evidence_node(const JsonValue& v) {
  return v.is_object() && v.size() == 2 && v.contains("type") && v.contains("details");
}

// The position is stored as an unsigned number because expansion recognises a reference only in
// that kind.
JsonValue reference(const char* key, std::uint32_t position) {
  JsonValue ref = JsonValue::object();
  ref[key] = static_cast<std::uint64_t>(position);
  return ref;
}

struct Tables {
  CompactTable terms;
  CompactTable nodes;
};

// The child pointers stay valid because children are overwritten in place, and the parent is moved
// away only after its last child is done.
struct Frame {
  JsonValue* value;
  std::vector<JsonValue*> children;
  std::size_t next = 0;
  bool node = false;
};

void compact_in_place(JsonValue& root, Tables& tables) {
  std::vector<Frame> stack;
  auto enter = [&](JsonValue& v) {
    if (is_term(v)) {
      // A term is replaced whole and never entered, so nothing inside it becomes a reference.
      v = reference("~", compact_table_insert(tables.terms, std::move(v)).first);
      return;
    }
    if (!v.is_array() && !v.is_object()) return;
    Frame frame{&v, {}, 0, is_evidence_node(v)};
    frame.children.reserve(v.size());
    for (auto& child : v) frame.children.push_back(&child);  // key order for objects
    stack.push_back(std::move(frame));
  };
  enter(root);
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next < top.children.size()) {
      enter(*top.children[top.next++]);  // may grow the stack: top is not used after this
      continue;
    }
    JsonValue* done = top.value;
    bool node = top.node;
    stack.pop_back();
    // Inner nodes finish first and so get lower positions, as expansion requires. If node A holds
    // node B, B is stored at 0 and A at 1, with {"#": 0} in B's place.
    if (node) *done = reference("#", compact_table_insert(tables.nodes, std::move(*done)).first);
  }
}

// Moves the member's value out of the run. The fallback serves both a missing key and a run that
// is not an object.
JsonValue take_member(JsonValue& run, const char* key, JsonValue fallback) {
  if (!run.is_object()) return fallback;
  auto it = run.find(key);
  if (it == run.end()) return fallback;
  return std::move(*it);
}

}  // namespace

JsonValue to_compact_value(JsonValue run, bool include_catalog) {
  JsonValue conforms = take_member(run, "conforms", false);
  JsonValue catalog = take_member(run, "constraints", nullptr);
  JsonValue statements = take_member(run, "statements", JsonValue::array());

  Tables tables;
  // Statements come before the catalog, so their references are the same whether or not the
  // catalog is included.
  compact_in_place(statements, tables);
  if (include_catalog) compact_in_place(catalog, tables);

  JsonValue doc = JsonValue::object();
  doc["v"] = kCompactVersion;
  doc["conforms"] = std::move(conforms);
  doc["terms"] = JsonValue::array();
  // The whole vector is moved in with its order kept, so element i is the one {"~": i} names; the
  // nodes table works alike.
  doc["terms"].get_ref<JsonValue::array_t&>() = std::move(tables.terms.values);
  doc["nodes"] = JsonValue::array();
  doc["nodes"].get_ref<JsonValue::array_t&>() = std::move(tables.nodes.values);
  doc["statements"] = std::move(statements);
  if (include_catalog) doc["constraints"] = std::move(catalog);
  return doc;
}

}  // namespace vezuzo::evidence
