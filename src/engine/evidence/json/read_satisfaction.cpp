// The details objects of the Satisfaction variants, one reader each (out of
// line, as on the failure side).

#include "engine/evidence/json/variant_details.h"

namespace vezuzo::evidence::json {

namespace {

using details::kOpt;
using details::kReq;
namespace aj = algebra::json;

// Builds a Satisfaction value from the details node of a variant whose tag has already been read.
// read_satisfaction_details is the way in: it takes the variant's index and hands the node to the
// reader for that variant. A reader gives its field list, or the key of its one special field, to
// a helper shared with the failure side; the helper fills the leading fields itself and leaves the
// others to a callback that knows them by position. Nested evidence leads back into the tagged
// readers, so reading recurses with the depth of the tree, and the first error ends it.
base::Result<std::vector<SupportedSatisfaction>> read_supported_list(ReadContext& ctx,
                                                                     JsonValue& node) {
  return aj::visit_json_list<SupportedSatisfaction>(ctx, node, read_supported);
}

// For the variants whose fields read_variant reads all.
template <class V>
base::Status no_more_fields(V&, std::size_t, JsonValue&) { return {}; }

// The list stops at shape, so position 1, which read_variant would take as the node, never comes
// up. The callback is passed only because read_variant requires one.
[[gnu::noinline]] base::Result<Satisfaction> read_irrefutable(ReadContext& ctx, JsonValue& d) {
  static constexpr std::array<RecordField, 1> kFields = {{{"shape", kReq}}};
  return details::read_variant<Satisfaction, satisfaction::Irrefutable>(
      ctx, d, kFields, "struct variant Satisfaction::Irrefutable",
      no_more_fields<satisfaction::Irrefutable>);
}

[[gnu::noinline]] base::Result<Satisfaction> read_atom(ReadContext& ctx, JsonValue& d) {
  return details::read_atom<Satisfaction, satisfaction::Atom>(ctx, d,
                                                             "struct variant Satisfaction::Atom");
}

// The member pointer tells read_junction both which variant to build and what its children are, so
// the template arguments need not repeat them.
[[gnu::noinline]] base::Result<Satisfaction> read_all_held(ReadContext& ctx, JsonValue& d) {
  return details::read_junction<Satisfaction>(ctx, d, "children", &satisfaction::AllHeld::children,
                                              "struct variant Satisfaction::AllHeld");
}

[[gnu::noinline]] base::Result<Satisfaction> read_any_held(ReadContext& ctx, JsonValue& d) {
  return details::read_junction<Satisfaction>(ctx, d, "satisfied",
                                              &satisfaction::AnyHeld::satisfied,
                                              "struct variant Satisfaction::AnyHeld");
}

[[gnu::noinline]] base::Result<Satisfaction> read_count_held(ReadContext& ctx, JsonValue& d) {
  // The order is part of the logic, since fields are known by position: read_variant fills 0 to 3
  // by itself and the switch below takes 4 to 7. Moving an entry means moving its case too.
  static constexpr std::array<RecordField, 8> kFields = {{{"shape", kReq},
                                                          {"node", kReq},
                                                          {"path", kReq},
                                                          {"qualifier", kReq},
                                                          {"matches", kReq},
                                                          {"observed_count", kReq},
                                                          {"min", kOpt},
                                                          {"max", kOpt}}};
  // Gives read_u64, which takes only the node, the (context, node) form in which assign_optional
  // calls its reader.
  auto read_count = [](ReadContext&, JsonValue& v) { return aj::read_u64(v); };
  return details::read_variant<Satisfaction, satisfaction::CountHeld, true>(
      ctx, d, kFields, "struct variant Satisfaction::CountHeld",
      [&](satisfaction::CountHeld& c, std::size_t i, JsonValue& v) -> base::Status {
        // Positions start at 4 here because the counted form of read_variant has returned for 0 to
        // 3. For example "observed_count" is the sixth entry, so it arrives as 5, and "max", the
        // eighth, arrives as 7 and falls to the default.
        switch (i) {
          case 4: return aj::assign(c.matches, read_supported_list(ctx, v));
          case 5: return aj::assign(c.observed_count, aj::read_u64(v));
          case 6: return aj::assign_optional(c.min, ctx, v, read_count);
          default: return aj::assign_optional(c.max, ctx, v, read_count);
        }
      });
}

[[gnu::noinline]] base::Result<Satisfaction> read_for_all_held(ReadContext& ctx, JsonValue& d) {
  static constexpr std::array<RecordField, 5> kFields = {{{"shape", kReq},
                                                          {"node", kReq},
                                                          {"path", kReq},
                                                          {"qualifier", kReq},
                                                          {"values", kReq}}};
  // The `true` asks for the counted form, which reads path and qualifier as fields 2 and 3.
  // Without it they would reach the callback and be read as lists of values.
  return details::read_variant<Satisfaction, satisfaction::ForAllHeld, true>(
      ctx, d, kFields, "struct variant Satisfaction::ForAllHeld",
      [&](satisfaction::ForAllHeld& f, std::size_t, JsonValue& v) -> base::Status {
        // The position is ignored because "values", at 4, is the only field left for the callback.
        // A sixth field would need a switch as in read_count_held.
        return aj::assign(f.values, read_supported_list(ctx, v));
      });
}

// The subtree under "inner_fails" is a Failure, so a negation is where reading crosses from the
// satisfaction side to the failure side.
[[gnu::noinline]] base::Result<Satisfaction> read_not_held(ReadContext& ctx, JsonValue& d) {
  return details::read_negation<Satisfaction>(ctx, d, "inner_fails",
                                              &satisfaction::NotHeld::inner_fails,
                                              "struct variant Satisfaction::NotHeld");
}

[[gnu::noinline]] base::Result<Satisfaction> read_blocked(ReadContext& ctx, JsonValue& d) {
  static constexpr std::array<RecordField, 3> kFields = {
      {{"shape", kReq}, {"node", kReq}, {"reason", kReq}}};
  return details::read_variant<Satisfaction, satisfaction::Blocked>(
      ctx, d, kFields, "struct variant Satisfaction::Blocked",
      [&](satisfaction::Blocked& b, std::size_t, JsonValue& v) -> base::Status {
        // With two leading fields filled by read_variant, only "reason" at position 2 gets here.
        return aj::assign(b.reason, read_block_reason(ctx, v));
      });
}

[[gnu::noinline]] base::Result<Satisfaction> read_coinductive(ReadContext& ctx, JsonValue& d) {
  static constexpr std::array<RecordField, 2> kFields = {{{"shape", kReq}, {"node", kReq}}};
  return details::read_variant<Satisfaction, satisfaction::Coinductive>(
      ctx, d, kFields, "struct variant Satisfaction::Coinductive",
      no_more_fields<satisfaction::Coinductive>);
}

}  // namespace

base::Result<Satisfaction> read_satisfaction_details(ReadContext& ctx, std::size_t index,
                                                     JsonValue& details) {
  // The index is a position in kSatisfactionTags, so the cases must keep the order of that table.
  // The default stands for 8, the last of the nine; read_tagged has already refused larger ones.
  switch (index) {
    case 0: return read_irrefutable(ctx, details);
    case 1: return read_atom(ctx, details);
    case 2: return read_all_held(ctx, details);
    case 3: return read_any_held(ctx, details);
    case 4: return read_count_held(ctx, details);
    case 5: return read_for_all_held(ctx, details);
    case 6: return read_not_held(ctx, details);
    case 7: return read_blocked(ctx, details);
    default: return read_coinductive(ctx, details);
  }
}

}  // namespace vezuzo::evidence::json
