// Expansion in two passes. The first checks every reference and measures
// what each stored node and the result would expand to (size and depth, by
// dynamic programming over the node table, saturating), so a hostile
// document is refused before anything is built. The second builds the
// result; its recursion follows the result's nesting, which the first pass
// has bounded, and chains of bare node references are followed in a loop.

#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

#include "engine/evidence/compact/compact.h"

namespace vezuzo::evidence {

namespace {

constexpr std::uint64_t kScalarBytes = 8;

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max()
                                                          : a + b;
}

struct Measure {
  std::uint64_t bytes = 0;
  std::uint64_t depth = 0;  // nesting of arrays and objects; 0 for a scalar
};

struct Reference {
  bool node = false;
  std::uint64_t index = 0;
};

// {"~": i} or {"#": i} with i unsigned; anything else is plain structure.
std::optional<Reference> reference_of(const JsonValue& v) {
  if (!v.is_object() || v.size() != 1) return std::nullopt;
  auto it = v.begin();
  if (!it->is_number_unsigned()) return std::nullopt;
  if (it.key() == "~") return Reference{false, it->get<std::uint64_t>()};
  if (it.key() == "#") return Reference{true, it->get<std::uint64_t>()};
  return std::nullopt;
}

CompactError invalid_reference(const Reference& r) {
  CompactError e;
  e.kind = CompactError::Kind::InvalidReference;
  e.table = r.node ? "node" : "term";
  e.index = r.index;
  return e;
}

class Expander {
 public:
  Expander(const JsonValue& terms, const JsonValue& nodes)
      : terms_(terms), nodes_(nodes), term_measures_(terms.size()) {}

  // Node i may use the terms and the nodes below i only.
  std::optional<CompactError> measure_nodes() {
    node_measures_.reserve(nodes_.size());
    for (const JsonValue& node : nodes_) {
      auto m = measure(node, /*resolve=*/true);
      if (auto* error = std::get_if<CompactError>(&m)) return *error;
      node_measures_.push_back(std::get<Measure>(m));
    }
    return std::nullopt;
  }

  // The expanded size and depth of v: references resolve against the terms
  // and the nodes measured so far. Iterative: v may nest arbitrarily deep.
  std::variant<Measure, CompactError> measure(const JsonValue& v, bool resolve) {
    struct Item {
      std::size_t parent;
      Measure m;
    };
    std::vector<Item> items;
    std::vector<std::pair<const JsonValue*, std::size_t>> stack{{&v, 0}};
    while (!stack.empty()) {
      auto [value, parent] = stack.back();
      stack.pop_back();
      std::size_t self = items.size();
      Item item{parent, {}};
      std::optional<Reference> ref = resolve ? reference_of(*value) : std::nullopt;
      if (ref) {
        if (ref->node) {
          if (ref->index >= node_measures_.size()) return invalid_reference(*ref);
          item.m = node_measures_[ref->index];
        } else {
          if (ref->index >= terms_.size()) return invalid_reference(*ref);
          item.m = term_measure(ref->index);
        }
      } else if (value->is_array() || value->is_object()) {
        item.m = {2 + (value->empty() ? 0 : value->size() - 1), 1};
        if (value->is_object()) {
          for (auto it = value->begin(); it != value->end(); ++it) {
            item.m.bytes += it.key().size() + 3;
          }
        }
        for (auto it = value->rbegin(); it != value->rend(); ++it) stack.emplace_back(&*it, self);
      } else if (value->is_string()) {
        item.m = {value->get_ref<const std::string&>().size() + 2, 0};
      } else {
        item.m = {kScalarBytes, 0};
      }
      items.push_back(item);
    }
    // Children come after their parent in pre-order: fold them back up.
    for (std::size_t j = items.size(); j-- > 1;) {
      Measure& up = items[items[j].parent].m;
      up.bytes = saturating_add(up.bytes, items[j].m.bytes);
      up.depth = std::max(up.depth, saturating_add(items[j].m.depth, 1));
    }
    return items[0].m;
  }

  // Only after measure() accepted v and the limits were checked.
  void build(const JsonValue& v, JsonValue& out) const {
    const JsonValue* at = &v;
    std::optional<Reference> ref = reference_of(*at);
    while (ref && ref->node) {
      at = &nodes_[ref->index];
      ref = reference_of(*at);
    }
    if (ref) {
      out = terms_[ref->index];
    } else if (at->is_array()) {
      out = JsonValue::array();
      auto& elements = out.get_ref<JsonValue::array_t&>();
      elements.reserve(at->size());
      for (const JsonValue& child : *at) build(child, elements.emplace_back());
    } else if (at->is_object()) {
      out = JsonValue::object();
      for (auto it = at->begin(); it != at->end(); ++it) build(it.value(), out[it.key()]);
    } else {
      out = *at;
    }
  }

 private:
  Measure term_measure(std::uint64_t i) {
    if (!term_measures_[i]) {
      term_measures_[i] = std::get<Measure>(measure(terms_[i], /*resolve=*/false));
    }
    return *term_measures_[i];
  }

  const JsonValue& terms_;
  const JsonValue& nodes_;
  std::vector<std::optional<Measure>> term_measures_;
  std::vector<Measure> node_measures_;
};

std::optional<CompactError> check_version(const JsonValue& compact) {
  std::optional<std::uint64_t> found;
  if (compact.is_object()) {
    auto v = compact.find("v");
    if (v != compact.end() && v->is_number_unsigned()) {
      found = v->get<std::uint64_t>();
      if (*found == kCompactVersion) return std::nullopt;
    }
  }
  CompactError e;
  e.kind = CompactError::Kind::UnsupportedVersion;
  e.version = found;
  return e;
}

CompactError limit_error(CompactError::Kind kind, std::uint64_t limit) {
  CompactError e;
  e.kind = kind;
  e.limit = limit;
  return e;
}

}  // namespace

std::string CompactError::text() const {
  switch (kind) {
    case Kind::UnsupportedVersion:
      return "compact evidence version " +
             (version ? "Some(" + std::to_string(*version) + ")" : std::string("None")) +
             ", expected " + std::to_string(kCompactVersion);
    case Kind::MissingTables:
      return "compact evidence is missing its tables";
    case Kind::InvalidReference:
      return "compact evidence has invalid " + std::string(table) + " reference " +
             std::to_string(index);
    case Kind::OutputTooLarge:
      return "compact evidence expands past the output limit of " + std::to_string(limit) +
             " bytes";
    case Kind::TooDeep:
      return "compact evidence expands deeper than the nesting limit of " +
             std::to_string(limit) + " levels";
  }
  return "compact evidence error";
}

std::variant<JsonValue, CompactError> compact_expand(const JsonValue& compact, JsonValue catalog,
                                                     const ExpandOptions& options) {
  if (auto error = check_version(compact)) return *error;
  auto terms = compact.find("terms");
  auto nodes = compact.find("nodes");
  auto statements = compact.find("statements");
  if (terms == compact.end() || !terms->is_array() || nodes == compact.end() ||
      !nodes->is_array() || statements == compact.end()) {
    CompactError e;
    e.kind = CompactError::Kind::MissingTables;
    return e;
  }

  Expander expander(*terms, *nodes);
  if (auto error = expander.measure_nodes()) return *error;
  // Measured in place: a caller's value is copied only once it is known to fit.
  static const JsonValue kNotConforming(false);
  auto conforms_it = compact.find("conforms");
  const JsonValue& conforms = conforms_it != compact.end() ? *conforms_it : kNotConforming;
  auto conforms_m = expander.measure(conforms, /*resolve=*/false);
  auto catalog_m = expander.measure(catalog, /*resolve=*/true);
  if (auto* error = std::get_if<CompactError>(&catalog_m)) return *error;
  auto statements_m = expander.measure(*statements, /*resolve=*/true);
  if (auto* error = std::get_if<CompactError>(&statements_m)) return *error;

  // {"conforms":…,"constraints":…,"statements":…}
  Measure total{2 + 2 + (8 + 3) + (11 + 3) + (10 + 3), 1};
  for (const auto* m : {&conforms_m, &catalog_m, &statements_m}) {
    const Measure& part = std::get<Measure>(*m);
    total.bytes = saturating_add(total.bytes, part.bytes);
    total.depth = std::max(total.depth, saturating_add(part.depth, 1));
  }
  if (total.bytes > options.max_output_bytes) {
    return limit_error(CompactError::Kind::OutputTooLarge, options.max_output_bytes);
  }
  if (total.depth > options.max_depth) {
    return limit_error(CompactError::Kind::TooDeep, options.max_depth);
  }

  JsonValue out = JsonValue::object();
  out["conforms"] = conforms;
  expander.build(catalog, out["constraints"]);
  expander.build(*statements, out["statements"]);
  return out;
}

}  // namespace vezuzo::evidence
