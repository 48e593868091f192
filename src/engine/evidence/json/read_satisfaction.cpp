// The details objects of the Satisfaction variants, one reader each.

#include "algebra/json/read/read_errors.h"
#include "engine/evidence/json/readers.h"

namespace vezuzo::evidence::json {

namespace aj = algebra::json;

namespace {

constexpr FieldMode kReq = FieldMode::Required;
constexpr FieldMode kOpt = FieldMode::Optional;

constexpr RecordTexts details_texts(std::string_view expected) {
  return RecordTexts{expected, "", false};
}

base::Result<std::vector<Satisfaction>> read_satisfactions(ReadContext& ctx, JsonValue& node) {
  return aj::visit_json_list<Satisfaction>(ctx, node, read_satisfaction);
}

base::Result<std::vector<SupportedSatisfaction>> read_supported_list(ReadContext& ctx,
                                                                     JsonValue& node) {
  return aj::visit_json_list<SupportedSatisfaction>(ctx, node, read_supported);
}

[[gnu::noinline]] base::Result<Satisfaction> read_irrefutable(ReadContext& ctx,
                                                              JsonValue& details) {
  static constexpr std::array<RecordField, 1> kFields = {{{"shape", kReq}}};
  satisfaction::Irrefutable s;
  VZ_TRY(aj::read_record(ctx, details, kFields,
                         details_texts("struct variant Satisfaction::Irrefutable"),
                         [&](std::size_t, JsonValue& v) -> base::Status {
                           return aj::assign(s.shape, aj::read_shape_id(ctx, v));
                         }));
  return Satisfaction(s);
}

[[gnu::noinline]] base::Result<Satisfaction> read_atom(ReadContext& ctx, JsonValue& details) {
  static constexpr std::array<RecordField, 6> kFields = {{{"shape", kReq},
                                                          {"node", kReq},
                                                          {"observed", kReq},
                                                          {"expected", kReq},
                                                          {"reached_by", kReq},
                                                          {"produced_by", kReq}}};
  satisfaction::Atom a;
  VZ_TRY(aj::read_record(ctx, details, kFields,
                         details_texts("struct variant Satisfaction::Atom"),
                         [&](std::size_t i, JsonValue& v) -> base::Status {
                           switch (i) {
                             case 0: return aj::assign(a.shape, aj::read_shape_id(ctx, v));
                             case 1: return aj::assign(a.node, aj::read_term(ctx, v));
                             case 2: return aj::assign(a.observed, aj::read_terms(ctx, v));
                             case 3: return aj::assign(a.expected, aj::read_shape(ctx, v));
                             case 4: return aj::assign(a.reached_by, aj::read_path(ctx, v));
                             default: return aj::assign(a.produced_by, read_path_support(ctx, v));
                           }
                         }));
  return Satisfaction(std::move(a));
}

// AllHeld and AnyHeld: "children" / "satisfied".
template <class T>
[[gnu::noinline]] base::Result<Satisfaction> read_junction(ReadContext& ctx, JsonValue& details,
                                                           std::string_view list_key,
                                                           std::string_view expected) {
  const std::array<RecordField, 3> fields = {
      {{"shape", kReq}, {"node", kReq}, {list_key, kReq}}};
  T j;
  VZ_TRY(aj::read_record(ctx, details, fields, details_texts(expected),
                         [&](std::size_t i, JsonValue& v) -> base::Status {
                           switch (i) {
                             case 0: return aj::assign(j.shape, aj::read_shape_id(ctx, v));
                             case 1: return aj::assign(j.node, aj::read_term(ctx, v));
                             default:
                               if constexpr (std::is_same_v<T, satisfaction::AllHeld>) {
                                 return aj::assign(j.children, read_satisfactions(ctx, v));
                               } else {
                                 return aj::assign(j.satisfied, read_satisfactions(ctx, v));
                               }
                           }
                         }));
  return Satisfaction(std::move(j));
}

[[gnu::noinline]] base::Result<Satisfaction> read_count_held(ReadContext& ctx,
                                                             JsonValue& details) {
  static constexpr std::array<RecordField, 8> kFields = {{{"shape", kReq},
                                                          {"node", kReq},
                                                          {"path", kReq},
                                                          {"qualifier", kReq},
                                                          {"matches", kReq},
                                                          {"observed_count", kReq},
                                                          {"min", kOpt},
                                                          {"max", kOpt}}};
  satisfaction::CountHeld c;
  auto read_count = [](ReadContext&, JsonValue& v) { return aj::read_u64(v); };
  VZ_TRY(aj::read_record(ctx, details, kFields,
                         details_texts("struct variant Satisfaction::CountHeld"),
                         [&](std::size_t i, JsonValue& v) -> base::Status {
                           switch (i) {
                             case 0: return aj::assign(c.shape, aj::read_shape_id(ctx, v));
                             case 1: return aj::assign(c.node, aj::read_term(ctx, v));
                             case 2: return aj::assign(c.path, aj::read_path(ctx, v));
                             case 3: return aj::assign(c.qualifier, aj::read_shape_id(ctx, v));
                             case 4: return aj::assign(c.matches, read_supported_list(ctx, v));
                             case 5: return aj::assign(c.observed_count, aj::read_u64(v));
                             case 6: return aj::assign_optional(c.min, ctx, v, read_count);
                             default: return aj::assign_optional(c.max, ctx, v, read_count);
                           }
                         }));
  return Satisfaction(std::move(c));
}

[[gnu::noinline]] base::Result<Satisfaction> read_for_all_held(ReadContext& ctx,
                                                               JsonValue& details) {
  static constexpr std::array<RecordField, 5> kFields = {{{"shape", kReq},
                                                          {"node", kReq},
                                                          {"path", kReq},
                                                          {"qualifier", kReq},
                                                          {"values", kReq}}};
  satisfaction::ForAllHeld f;
  VZ_TRY(aj::read_record(ctx, details, kFields,
                         details_texts("struct variant Satisfaction::ForAllHeld"),
                         [&](std::size_t i, JsonValue& v) -> base::Status {
                           switch (i) {
                             case 0: return aj::assign(f.shape, aj::read_shape_id(ctx, v));
                             case 1: return aj::assign(f.node, aj::read_term(ctx, v));
                             case 2: return aj::assign(f.path, aj::read_path(ctx, v));
                             case 3: return aj::assign(f.qualifier, aj::read_shape_id(ctx, v));
                             default: return aj::assign(f.values, read_supported_list(ctx, v));
                           }
                         }));
  return Satisfaction(std::move(f));
}

[[gnu::noinline]] base::Result<Satisfaction> read_not_held(ReadContext& ctx, JsonValue& details) {
  static constexpr std::array<RecordField, 3> kFields = {
      {{"shape", kReq}, {"node", kReq}, {"inner_fails", kReq}}};
  satisfaction::NotHeld n;
  VZ_TRY(aj::read_record(ctx, details, kFields,
                         details_texts("struct variant Satisfaction::NotHeld"),
                         [&](std::size_t i, JsonValue& v) -> base::Status {
                           switch (i) {
                             case 0: return aj::assign(n.shape, aj::read_shape_id(ctx, v));
                             case 1: return aj::assign(n.node, aj::read_term(ctx, v));
                             default: {
                               base::Result<Failure> inner = read_failure(ctx, v);
                               if (!inner.ok()) return inner.take_error();
                               n.inner_fails = std::make_unique<Failure>(std::move(inner).value());
                               return {};
                             }
                           }
                         }));
  return Satisfaction(std::move(n));
}

[[gnu::noinline]] base::Result<Satisfaction> read_blocked(ReadContext& ctx, JsonValue& details) {
  static constexpr std::array<RecordField, 3> kFields = {
      {{"shape", kReq}, {"node", kReq}, {"reason", kReq}}};
  satisfaction::Blocked b;
  VZ_TRY(aj::read_record(ctx, details, kFields,
                         details_texts("struct variant Satisfaction::Blocked"),
                         [&](std::size_t i, JsonValue& v) -> base::Status {
                           switch (i) {
                             case 0: return aj::assign(b.shape, aj::read_shape_id(ctx, v));
                             case 1: return aj::assign(b.node, aj::read_term(ctx, v));
                             default: return aj::assign(b.reason, read_block_reason(ctx, v));
                           }
                         }));
  return Satisfaction(std::move(b));
}

[[gnu::noinline]] base::Result<Satisfaction> read_coinductive(ReadContext& ctx,
                                                              JsonValue& details) {
  static constexpr std::array<RecordField, 2> kFields = {{{"shape", kReq}, {"node", kReq}}};
  satisfaction::Coinductive c;
  VZ_TRY(aj::read_record(ctx, details, kFields,
                         details_texts("struct variant Satisfaction::Coinductive"),
                         [&](std::size_t i, JsonValue& v) -> base::Status {
                           if (i == 0) return aj::assign(c.shape, aj::read_shape_id(ctx, v));
                           return aj::assign(c.node, aj::read_term(ctx, v));
                         }));
  return Satisfaction(std::move(c));
}

}  // namespace

base::Result<Satisfaction> read_satisfaction_details(ReadContext& ctx, std::size_t index,
                                                     JsonValue& details) {
  switch (index) {
    case 0: return read_irrefutable(ctx, details);
    case 1: return read_atom(ctx, details);
    case 2:
      return read_junction<satisfaction::AllHeld>(ctx, details, "children",
                                                  "struct variant Satisfaction::AllHeld");
    case 3:
      return read_junction<satisfaction::AnyHeld>(ctx, details, "satisfied",
                                                  "struct variant Satisfaction::AnyHeld");
    case 4: return read_count_held(ctx, details);
    case 5: return read_for_all_held(ctx, details);
    case 6: return read_not_held(ctx, details);
    case 7: return read_blocked(ctx, details);
    default: return read_coinductive(ctx, details);
  }
}

}  // namespace vezuzo::evidence::json
