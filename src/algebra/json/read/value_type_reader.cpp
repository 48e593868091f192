/*
 * Reads value types and the two small records used with them, bounds and node-kind sets.
 * read_value_type resolves the variant name to an index, applies the payload check for that group
 * of variants and passes the payload to one helper. read_conjunction closes the loop by running
 * read_value_type on the members of And, so nesting in the JSON becomes call depth.
 */
#include "algebra/json/read/readers.h"

namespace vezuzo::algebra::json {

namespace {

// Payloads are read out of line so that read_value_type, which recurs once
// per nesting level of And, keeps a small frame.
constexpr std::string_view kValueTypeVariants[] = {"Any",     "Datatype", "NumericRange", "Length",
                                                   "Pattern", "LangIn",   "And"};

// Gathers the texts that the struct variants hand to read_record, so that ctx.from_content() is
// passed the same way for each of them.
RecordTexts struct_variant_texts(const ReadContext& ctx, std::string_view positional) {
  return RecordTexts{"struct variant", positional, ctx.from_content()};
}

[[gnu::noinline]] base::Result<ValueType> read_range(ReadContext& ctx, JsonValue& payload) {
  static constexpr std::array<RecordField, 2> kFields{
      {{"lo", FieldMode::Optional}, {"hi", FieldMode::Optional}}};
  ValueType::NumericRange range;
  VZ_TRY(read_record(ctx, payload, kFields,
                     struct_variant_texts(ctx, "struct variant ValueType::NumericRange with 2 elements"),
                     [&](std::size_t i, JsonValue& v) {
                       // Index 0 is lo and 1 is hi. The two ends are read independently and not
                       // compared with each other.
                       return assign_optional(i == 0 ? range.lo : range.hi, ctx, v, read_bound);
                     }));
  return ValueType(std::move(range));
}

[[gnu::noinline]] base::Result<ValueType> read_length(ReadContext& ctx, JsonValue& payload) {
  static constexpr std::array<RecordField, 2> kFields{
      {{"min", FieldMode::Optional}, {"max", FieldMode::Optional}}};
  ValueType::Length length;
  VZ_TRY(read_record(ctx, payload, kFields,
                     struct_variant_texts(ctx, "struct variant ValueType::Length with 2 elements"),
                     [&](std::size_t i, JsonValue& v) {
                       // One adapter serves both ends, since read_u64 takes no context.
                       return assign_optional(i == 0 ? length.min : length.max, ctx, v,
                                              [](ReadContext&, JsonValue& n) { return read_u64(n); });
                     }));
  return ValueType(std::move(length));
}

[[gnu::noinline]] base::Result<ValueType> read_pattern(ReadContext& ctx, JsonValue& payload) {
  static constexpr std::array<RecordField, 2> kFields{
      {{"regex", FieldMode::Required}, {"flags", FieldMode::Required}}};
  ValueType::Pattern pattern;
  VZ_TRY(read_record(ctx, payload, kFields,
                     struct_variant_texts(ctx, "struct variant ValueType::Pattern with 2 elements"),
                     [&](std::size_t i, JsonValue& v) {
                       // Regex and flags are kept as plain text. The pattern is not compiled here,
                       // so a malformed one causes no error at this point.
                       return assign(i == 0 ? pattern.regex : pattern.flags, read_string(v));
                     }));
  return ValueType(std::move(pattern));
}

[[gnu::noinline]] base::Result<ValueType> read_datatype(ReadContext& ctx, JsonValue& payload) {
  // Goes through read_iri, so a datatype without a scheme, such as "integer", is refused.
  VZ_ASSIGN_OR_RETURN(rdf::Term iri, read_iri(ctx, payload));
  return ValueType(ValueType::Datatype{std::move(iri)});
}

[[gnu::noinline]] base::Result<ValueType> read_lang_in(ReadContext& ctx, JsonValue& payload) {
  // The ranges are plain strings and skip the language-tag check made for literals, so "*" is
  // accepted here.
  VZ_ASSIGN_OR_RETURN(auto ranges, visit_json_list<std::string>(ctx, payload, read_string_value));
  return ValueType(ValueType::LangIn{std::move(ranges)});
}

[[gnu::noinline]] base::Result<ValueType> read_conjunction(ReadContext& ctx, JsonValue& payload) {
  // The recursive step: a member that is itself an And comes back through read_value_type, one
  // level deeper.
  VZ_ASSIGN_OR_RETURN(auto members, visit_json_list<ValueType>(ctx, payload, read_value_type));
  return ValueType(ValueType::And{std::move(members)});
}

}  // namespace

base::Result<Bound> read_bound(ReadContext& ctx, JsonValue& node) {
  static constexpr std::array<RecordField, 2> kFields{
      {{"value", FieldMode::Required}, {"inclusive", FieldMode::Required}}};
  Bound bound;
  VZ_TRY(read_record(ctx, node, kFields, {"struct Bound", "struct Bound with 2 elements"},
                     [&](std::size_t i, JsonValue& v) {
                       // The value is read as a literal and its datatype is not limited to numeric
                       // ones here.
                       return i == 0 ? assign(bound.value, read_literal(ctx, v))
                                     : assign(bound.inclusive, read_bool(v));
                     }));
  return bound;
}

// The three flags are separate booleans, so a set with all of them false is read without an error.
base::Result<NodeKindSet> read_node_kinds(ReadContext& ctx, JsonValue& node) {
  static constexpr std::array<RecordField, 3> kFields{{{"iri", FieldMode::Required},
                                                     {"blank", FieldMode::Required},
                                                     {"literal", FieldMode::Required}}};
  NodeKindSet kinds;
  VZ_TRY(read_record(ctx, node, kFields, {"struct NodeKindSet", "struct NodeKindSet with 3 elements"},
                     [&](std::size_t i, JsonValue& v) {
                       bool* slot = i == 0 ? &kinds.iri : i == 1 ? &kinds.blank : &kinds.literal;
                       return assign(*slot, read_bool(v));
                     }));
  return kinds;
}

base::Result<ValueType> read_value_type(ReadContext& ctx, JsonValue& node) {
  VZ_JSON_ENTER(ctx);
  VZ_ASSIGN_OR_RETURN(VariantInput in, open_variant(node));
  VZ_ASSIGN_OR_RETURN(std::size_t index, variant_index(in.name, kValueTypeVariants));
  // Any has no data, so it is settled before the checks that lead to a dereference.
  if (index == 0) {
    VZ_TRY(read_unit_payload(ctx, in.payload));
    return ValueType(ValueType::Any{});
  }
  // Positions 2 to 4 are NumericRange, Length and Pattern, the variants with named members. Moving
  // a name in kValueTypeVariants means changing these numbers too.
  if (index >= 2 && index <= 4) {
    VZ_TRY(require_struct_payload(in.payload));
    if (index == 2) return read_range(ctx, *in.payload);
    if (index == 3) return read_length(ctx, *in.payload);
    return read_pattern(ctx, *in.payload);
  }
  // Positions 1, 5 and 6 are left, and they wrap one value. The last return is reached for 6, And.
  VZ_TRY(require_newtype_payload(in.payload));
  if (index == 1) return read_datatype(ctx, *in.payload);
  if (index == 5) return read_lang_in(ctx, *in.payload);
  return read_conjunction(ctx, *in.payload);
}

}  // namespace vezuzo::algebra::json
