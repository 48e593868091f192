/*
 * Builds a Schema from a parsed JSON tree, along with the statements, rules, selectors, rule
 * heads, prefixes and id-keyed maps inside it. Records pass through read_record, which hands a
 * callback the field's index in kFields and its node. Enums pass through open_variant and
 * variant_index, then a payload check, then the reader for that payload. read_schema is the top of
 * a schema read and leaves shapes to read_arena and terms to read_term. A failure is returned at
 * once, so a partly filled local is dropped and the caller sees just the error.
 */
#include <charconv>
#include <limits>

#include "algebra/json/read/readers.h"

namespace vezuzo::algebra::json {

namespace {

// read_selector tests positions in this table as bare numbers: 3 is HasPath, and 4, Sparql, is its
// default case. Reordering the names without changing that switch would build the wrong selector.
constexpr std::string_view kSelectorVariants[] = {"HasOut", "HasIn", "IsConst", "HasPath",
                                                  "Sparql"};
// read_rule_head tests for position 1 and treats anything else as Triple, so a name added here
// needs its own branch there.
constexpr std::string_view kRuleHeadVariants[] = {"Triple", "Sparql"};
// The position of a name is cast straight to ConstraintKind, so this order must match the
// enumerators. "Closed", for example, is at position 6 and becomes ConstraintKind value 6.
constexpr std::string_view kConstraintKinds[] = {
    "Unknown",    "Top",        "Constant",    "ClassMembership", "ValueType",   "NodeKind",
    "Closed",     "Equals",     "Disjoint",    "LessThan",        "LessThanOrEquals",
    "UniqueLang", "Negation",   "Conjunction", "Disjunction",     "Cardinality", "Sparql",
    "Expression"};

// T must be default constructible and have a query member that takes a string. The two texts are
// what tells the record types apart when read_record reports an error.
template <class T>
base::Result<T> read_query_record(ReadContext& ctx, JsonValue& node, std::string_view expected,
                                  std::string_view positional) {
  static constexpr std::array<RecordField, 1> kFields{{{"query", FieldMode::Required}}};
  T out;
  VZ_TRY(read_record(ctx, node, kFields, {expected, positional},
                     [&](std::size_t, JsonValue& v) { return assign(out.query, read_string(v)); }));
  return out;
}

// A map key of "names" or "sources": the decimal text of a shape id.
base::Result<ShapeId> read_id_key(std::string_view key) {
  // Negative text is handled apart because from_chars accepts no minus sign for an unsigned type:
  // "-5" would otherwise be reported as not a number instead of out of range. A lone "-" or "-5x"
  // still falls through to that not-a-number error.
  if (key.size() > 1 && key[0] == '-') {
    std::string_view digits = key.substr(1);
    if (digits.find_first_not_of("0123456789") == std::string_view::npos) {
      // "-0" is zero, as the number -0 is; any other negative is out of range.
      if (digits.find_first_not_of('0') == std::string_view::npos) return ShapeId{0};
      std::int64_t negative = 0;
      // The parse serves the error text alone. "-007" is shown as -7, while a value too low for 64
      // bits is shown as the key spells it.
      auto [end, ec] = std::from_chars(key.data(), key.data() + key.size(), negative);
      std::string shown = ec == std::errc() ? std::to_string(negative) : std::string(key);
      return invalid_value("integer `" + shown + "`", "u32");
    }
  }
  // Parsed wider than an id, so that 4294967296 is still read as a number and can be reported as
  // out of range. Leading zeros are accepted: "007" gives 7.
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(key.data(), key.data() + key.size(), value);
  // Tested before the syntax check because from_chars leaves value untouched on overflow, so the
  // message has to quote the key itself.
  if (ec == std::errc::result_out_of_range) {
    return invalid_value("integer `" + std::string(key) + "`", "u32");
  }
  // An empty key sets ec. "12a" parses as 12 but stops before the end of the key, which the second
  // test catches.
  if (ec != std::errc() || end != key.data() + key.size()) {
    return base::fail("invalid value: expected key to be a number in quotes");
  }
  // The cast below would wrap a larger value onto some other shape's id; 4294967296 would become 0
  // in 32 bits.
  if (value > std::numeric_limits<ShapeId>::max()) {
    return invalid_value("integer `" + std::to_string(value) + "`", "u32");
  }
  return static_cast<ShapeId>(value);
}

// Fills out in place, calling read_value(ctx, value) for a Result<V>. On failure, entries read so
// far stay in out, so the caller has to discard it, as read_schema does by returning the error
// instead of its local schema.
template <class V, class F>
base::Status read_id_map(ReadContext& ctx, JsonValue& node, std::unordered_map<ShapeId, V>& out,
                         F&& read_value) {
  if (!node.is_object()) return invalid_type(node, "a map");
  VZ_JSON_ENTER(ctx);
  auto& entries = node.get_ref<JsonValue::object_t&>();
  // A rough size for one hash node: the stored pair plus two pointers. It turns the byte limit
  // into an entry limit, so a huge object cannot force an equally huge reservation up front;
  // beyond the limit the map grows as entries arrive.
  constexpr std::size_t kEntryBytes = sizeof(std::pair<const ShapeId, V>) + 2 * sizeof(void*);
  out.reserve(std::min(entries.size(), kMaxReserveBytes / kEntryBytes));
  for (auto& [key, value] : entries) {
    // The key is converted before its value is read, so when both are bad the key's error is the
    // one returned.
    VZ_ASSIGN_OR_RETURN(ShapeId id, read_id_key(key));
    base::Result<V> read = read_value(ctx, value);
    if (!read.ok()) return read.take_error();
    // Different keys can give the same id: "7" and "07" both become 7, and "0" and "-0" both
    // become 0. The entry visited later replaces the earlier one.
    out.insert_or_assign(id, std::move(read).value());
  }
  return {};
}

}  // namespace

base::Result<SparqlTarget> read_sparql_target(ReadContext& ctx, JsonValue& node) {
  return read_query_record<SparqlTarget>(ctx, node, "struct SparqlTarget",
                                         "struct SparqlTarget with 1 element");
}

base::Result<SparqlConstruct> read_sparql_construct(ReadContext& ctx, JsonValue& node) {
  return read_query_record<SparqlConstruct>(ctx, node, "struct SparqlConstruct",
                                            "struct SparqlConstruct with 1 element");
}

base::Result<ConstraintKind> read_constraint_kind(ReadContext& ctx, JsonValue& node) {
  VZ_ASSIGN_OR_RETURN(VariantInput in, open_variant(node));
  VZ_ASSIGN_OR_RETURN(std::size_t index, variant_index(in.name, kConstraintKinds));
  // The name is resolved first, so an unknown kind is reported before its payload is looked at.
  VZ_TRY(read_unit_payload(ctx, in.payload));
  return static_cast<ConstraintKind>(index);
}

// HasPath carries two values and is dealt with first; the other variants wrap one value and share
// the newtype check and the switch.
base::Result<Selector> read_selector(ReadContext& ctx, JsonValue& node) {
  VZ_JSON_ENTER(ctx);
  VZ_ASSIGN_OR_RETURN(VariantInput in, open_variant(node));
  VZ_ASSIGN_OR_RETURN(std::size_t index, variant_index(in.name, kSelectorVariants));
  if (index == 3) {
    // The extra parentheses keep the comma in <Path, ShapeId> from splitting the macro's
    // arguments.
    VZ_ASSIGN_OR_RETURN(auto pair, (read_tuple_variant<Path, ShapeId>(
                                       ctx, in.payload, "tuple variant Selector::HasPath",
                                       read_path, read_shape_id)));
    return Selector(Selector::HasPath{std::move(pair.first), pair.second});
  }
  // Has to precede the dereference below: a payload that fails the check ends the read before the
  // pointer is used.
  VZ_TRY(require_newtype_payload(in.payload));
  JsonValue& payload = *in.payload;
  switch (index) {
    case 0: {
      VZ_ASSIGN_OR_RETURN(rdf::Term iri, read_iri(ctx, payload));
      return Selector(Selector::HasOut{std::move(iri)});
    }
    case 1: {
      VZ_ASSIGN_OR_RETURN(rdf::Term iri, read_iri(ctx, payload));
      return Selector(Selector::HasIn{std::move(iri)});
    }
    case 2: {
      VZ_ASSIGN_OR_RETURN(rdf::Term term, read_term(ctx, payload));
      return Selector(Selector::IsConst{std::move(term)});
    }
    // Position 4, Sparql, since 3 has already returned above.
    default: {
      VZ_ASSIGN_OR_RETURN(SparqlTarget target, read_sparql_target(ctx, payload));
      return Selector(Selector::Sparql{std::move(target)});
    }
  }
}

base::Result<Statement> read_statement(ReadContext& ctx, JsonValue& node) {
  // The callback receives positions in this array, 0 for selector and 1 for shape, so the order
  // here and the test on i must change together.
  static constexpr std::array<RecordField, 2> kFields{
      {{"selector", FieldMode::Required}, {"shape", FieldMode::Required}}};
  Statement statement;
  VZ_TRY(read_record(ctx, node, kFields, {"struct Statement", "struct Statement with 2 elements"},
                     [&](std::size_t i, JsonValue& v) {
                       return i == 0 ? assign(statement.selector, read_selector(ctx, v))
                                     : assign(statement.shape, read_shape_id(ctx, v));
                     }));
  return statement;
}

// Sparql wraps one SparqlConstruct and uses the newtype check; Triple has named members and uses
// the struct check, then read_record.
base::Result<RuleHead> read_rule_head(ReadContext& ctx, JsonValue& node) {
  VZ_JSON_ENTER(ctx);
  VZ_ASSIGN_OR_RETURN(VariantInput in, open_variant(node));
  VZ_ASSIGN_OR_RETURN(std::size_t index, variant_index(in.name, kRuleHeadVariants));
  if (index == 1) {
    VZ_TRY(require_newtype_payload(in.payload));
    VZ_ASSIGN_OR_RETURN(SparqlConstruct construct, read_sparql_construct(ctx, *in.payload));
    return RuleHead(RuleHead::Sparql{std::move(construct)});
  }
  VZ_TRY(require_struct_payload(in.payload));
  static constexpr std::array<RecordField, 3> kFields{{{"subject", FieldMode::Required},
                                                     {"predicate", FieldMode::Required},
                                                     {"object", FieldMode::Required}}};
  RuleHead::Triple triple;
  // As a struct variant, Triple also passes ctx.from_content() with its texts, which the plain
  // structs leave out.
  VZ_TRY(read_record(
      ctx, *in.payload, kFields,
      {"struct variant", "struct variant RuleHead::Triple with 3 elements", ctx.from_content()},
      [&](std::size_t i, JsonValue& v) {
        // The three members share a type, so the slot is picked first and one read_node_expr call
        // serves them all: 0 is subject, 1 predicate and the rest object.
        NodeExpr& slot = i == 0 ? triple.subject : i == 1 ? triple.predicate : triple.object;
        return assign(slot, read_node_expr(ctx, v));
      }));
  return RuleHead(std::move(triple));
}

// A 64-bit integer, or the exact text of any other decimal.
base::Result<xsd::Decimal> read_rule_order(JsonValue& node) {
  // A string such as "1.5" goes through the decimal parser, and text it rejects is an error here,
  // not retried as an integer. A node of another kind has to satisfy read_i64.
  if (node.is_string()) {
    const std::string& text = node.get_ref<const std::string&>();
    if (auto d = xsd::Decimal::parse(text)) return *d;
    return invalid_value("string `" + text + "`", "a decimal");
  }
  VZ_ASSIGN_OR_RETURN(std::int64_t n, read_i64(node));
  return xsd::Decimal(xsd::Integer(n));
}

base::Result<Rule> read_rule(ReadContext& ctx, JsonValue& node) {
  // Positions match the cases of the switch below, with deactivated, at 4, taken by the default.
  static constexpr std::array<RecordField, 5> kFields{{{"selector", FieldMode::Required},
                                                     {"conditions", FieldMode::Required},
                                                     {"head", FieldMode::Required},
                                                     {"order", FieldMode::Optional},
                                                     {"deactivated", FieldMode::Required}}};
  Rule rule;
  VZ_TRY(read_record(ctx, node, kFields, {"struct Rule", "struct Rule with 5 elements"},
                     [&](std::size_t i, JsonValue& v) -> base::Status {
                       switch (i) {
                         case 0:
                           return assign(rule.selector, read_selector(ctx, v));
                         case 1:
                           return assign(rule.conditions, read_shape_ids(ctx, v));
                         case 2:
                           return assign(rule.head, read_rule_head(ctx, v));
                         case 3:
                           // read_rule_order needs no context, so the lambda adapts it to the
                           // two-argument form that assign_optional calls.
                           return assign_optional(rule.order, ctx, v, [](ReadContext&, JsonValue& n) {
                             return read_rule_order(n);
                           });
                         default:
                           return assign(rule.deactivated, read_bool(v));
                       }
                     }));
  return rule;
}

base::Result<Prefixes> read_prefixes(ReadContext& ctx, JsonValue& node) {
  static constexpr std::array<RecordField, 1> kFields{{{"decls", FieldMode::Required}}};
  // A declaration is a pair of strings, and decls is read as a list of such pairs. Nothing here
  // looks for a first string that occurs twice.
  auto read_decl = [](ReadContext& ctx, JsonValue& n) {
    return read_pair<std::string, std::string>(ctx, n, read_string_value, read_string_value);
  };
  Prefixes prefixes;
  VZ_TRY(read_record(ctx, node, kFields, {"struct Prefixes", "struct Prefixes with 1 element"},
                     [&](std::size_t, JsonValue& v) {
                       return assign(prefixes.decls,
                                     visit_json_list<std::pair<std::string, std::string>>(ctx, v,
                                                                                          read_decl));
                     }));
  return prefixes;
}

// Statements, rules and the two maps refer to shapes by id. Those ids are not compared with the
// arena here, so an id beyond its end is read without an error.
base::Result<Schema> read_schema(ReadContext& ctx, JsonValue& node) {
  static constexpr std::array<RecordField, 6> kFields{{{"arena", FieldMode::Required},
                                                     {"statements", FieldMode::Required},
                                                     {"rules", FieldMode::Required},
                                                     {"names", FieldMode::Defaulted},
                                                     {"sources", FieldMode::Defaulted},
                                                     {"prefixes", FieldMode::Defaulted}}};
  Schema schema;
  // An entry of names holds a list of strings, while an entry of sources holds one term. With
  // {"3": ["a", "b"]}, id 3 gets two strings.
  auto read_names = [](ReadContext& ctx, JsonValue& n) {
    return visit_json_list<std::string>(ctx, n, read_string_value);
  };
  VZ_TRY(read_record(ctx, node, kFields, {"struct Schema", "struct Schema with 6 elements"},
                     [&](std::size_t i, JsonValue& v) -> base::Status {
                       switch (i) {
                         case 0:
                           return assign(schema.arena, read_arena(ctx, v));
                         case 1:
                           return assign(schema.statements,
                                         visit_json_list<Statement>(ctx, v, read_statement));
                         case 2:
                           return assign(schema.rules, visit_json_list<Rule>(ctx, v, read_rule));
                         case 3:
                           // read_id_map writes into the member and returns a Status itself, so no
                           // assign is needed around it.
                           return read_id_map(ctx, v, schema.names, read_names);
                         case 4:
                           return read_id_map(ctx, v, schema.sources, read_term);
                         default:
                           return assign(schema.prefixes, read_prefixes(ctx, v));
                       }
                     }));
  return schema;
}

}  // namespace vezuzo::algebra::json
