// The details objects of the Failure variants. Each variant has its own
// reader (kept out of line, so a deep tree costs only the frame of the
// variant on its path).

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

base::Result<std::vector<TermSupport>> read_term_supports(ReadContext& ctx, JsonValue& node) {
  return aj::visit_json_list<TermSupport>(ctx, node, read_term_support);
}

template <class First>
base::Result<std::vector<std::pair<rdf::Term, rdf::Term>>> read_term_pairs(ReadContext& ctx,
                                                                           JsonValue& node,
                                                                           First read_first) {
  return aj::visit_json_list<std::pair<rdf::Term, rdf::Term>>(
      ctx, node, [&](ReadContext& c, JsonValue& element) {
        return aj::read_pair<rdf::Term, rdf::Term>(c, element, read_first, aj::read_term);
      });
}

base::Result<std::vector<Failure>> read_failures(ReadContext& ctx, JsonValue& node) {
  return aj::visit_json_list<Failure>(ctx, node, read_failure);
}

[[gnu::noinline]] base::Result<Failure> read_atom(ReadContext& ctx, JsonValue& details) {
  static constexpr std::array<RecordField, 6> kFields = {{{"shape", kReq},
                                                          {"node", kReq},
                                                          {"observed", kReq},
                                                          {"expected", kReq},
                                                          {"reached_by", kReq},
                                                          {"produced_by", kOpt}}};
  failure::Atom a;
  VZ_TRY(aj::read_record(
      ctx, details, kFields, details_texts("struct variant Failure::Atom"),
      [&](std::size_t i, JsonValue& v) -> base::Status {
        switch (i) {
          case 0: return aj::assign(a.shape, aj::read_shape_id(ctx, v));
          case 1: return aj::assign(a.node, aj::read_term(ctx, v));
          case 2: return aj::assign(a.observed, aj::read_terms(ctx, v));
          case 3: return aj::assign(a.expected, aj::read_shape(ctx, v));
          case 4: return aj::assign(a.reached_by, aj::read_path(ctx, v));
          default: return aj::assign_optional(a.produced_by, ctx, v, read_path_support);
        }
      }));
  return Failure(std::move(a));
}

[[gnu::noinline]] base::Result<Failure> read_relational(ReadContext& ctx, JsonValue& details) {
  static constexpr std::array<RecordField, 6> kFields = {{{"shape", kReq},
                                                          {"node", kReq},
                                                          {"kind", kReq},
                                                          {"lhs", kReq},
                                                          {"rhs", kReq},
                                                          {"offending", kReq}}};
  failure::Relational r;
  VZ_TRY(aj::read_record(ctx, details, kFields,
                         details_texts("struct variant Failure::Relational"),
                         [&](std::size_t i, JsonValue& v) -> base::Status {
                           switch (i) {
                             case 0: return aj::assign(r.shape, aj::read_shape_id(ctx, v));
                             case 1: return aj::assign(r.node, aj::read_term(ctx, v));
                             case 2: return aj::assign(r.kind, read_rel_kind(ctx, v));
                             case 3: return aj::assign(r.lhs, read_term_supports(ctx, v));
                             case 4: return aj::assign(r.rhs, read_term_supports(ctx, v));
                             default:
                               return aj::assign(r.offending,
                                                 read_term_pairs(ctx, v, aj::read_term));
                           }
                         }));
  return Failure(std::move(r));
}

[[gnu::noinline]] base::Result<Failure> read_closed(ReadContext& ctx, JsonValue& details) {
  static constexpr std::array<RecordField, 3> kFields = {
      {{"shape", kReq}, {"node", kReq}, {"offenders", kReq}}};
  failure::Closed c;
  VZ_TRY(aj::read_record(ctx, details, kFields, details_texts("struct variant Failure::Closed"),
                         [&](std::size_t i, JsonValue& v) -> base::Status {
                           switch (i) {
                             case 0: return aj::assign(c.shape, aj::read_shape_id(ctx, v));
                             case 1: return aj::assign(c.node, aj::read_term(ctx, v));
                             default:
                               return aj::assign(c.offenders,
                                                 read_term_pairs(ctx, v, aj::read_iri));
                           }
                         }));
  return Failure(std::move(c));
}

[[gnu::noinline]] base::Result<Failure> read_not(ReadContext& ctx, JsonValue& details) {
  static constexpr std::array<RecordField, 3> kFields = {
      {{"shape", kReq}, {"node", kReq}, {"inner", kReq}}};
  failure::Not n;
  VZ_TRY(aj::read_record(ctx, details, kFields, details_texts("struct variant Failure::Not"),
                         [&](std::size_t i, JsonValue& v) -> base::Status {
                           switch (i) {
                             case 0: return aj::assign(n.shape, aj::read_shape_id(ctx, v));
                             case 1: return aj::assign(n.node, aj::read_term(ctx, v));
                             default: {
                               base::Result<Satisfaction> inner = read_satisfaction(ctx, v);
                               if (!inner.ok()) return inner.take_error();
                               n.inner = std::make_unique<Satisfaction>(std::move(inner).value());
                               return {};
                             }
                           }
                         }));
  return Failure(std::move(n));
}

// All and Any: "failed" / "branches".
template <class T>
[[gnu::noinline]] base::Result<Failure> read_junction(ReadContext& ctx, JsonValue& details,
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
                               if constexpr (std::is_same_v<T, failure::All>) {
                                 return aj::assign(j.failed, read_failures(ctx, v));
                               } else {
                                 return aj::assign(j.branches, read_failures(ctx, v));
                               }
                           }
                         }));
  return Failure(std::move(j));
}

[[gnu::noinline]] base::Result<Failure> read_count_low(ReadContext& ctx, JsonValue& details) {
  static constexpr std::array<RecordField, 9> kFields = {{{"shape", kReq},
                                                          {"node", kReq},
                                                          {"path", kReq},
                                                          {"qualifier", kReq},
                                                          {"have", kReq},
                                                          {"min", kReq},
                                                          {"qualifying_matches", kReq},
                                                          {"rejected_candidates", kReq},
                                                          {"sibling_qualifiers", kReq}}};
  failure::CountLow c;
  VZ_TRY(aj::read_record(
      ctx, details, kFields, details_texts("struct variant Failure::CountLow"),
      [&](std::size_t i, JsonValue& v) -> base::Status {
        switch (i) {
          case 0: return aj::assign(c.shape, aj::read_shape_id(ctx, v));
          case 1: return aj::assign(c.node, aj::read_term(ctx, v));
          case 2: return aj::assign(c.path, aj::read_path(ctx, v));
          case 3: return aj::assign(c.qualifier, aj::read_shape_id(ctx, v));
          case 4: return aj::assign(c.have, aj::read_u64(v));
          case 5: return aj::assign(c.min, aj::read_u64(v));
          case 6:
            return aj::assign(c.qualifying_matches,
                              aj::visit_json_list<QualifiedMatch>(ctx, v, read_qualified_match));
          case 7:
            return aj::assign(
                c.rejected_candidates,
                aj::visit_json_list<RejectedCandidate>(ctx, v, read_rejected_candidate));
          default: return aj::assign(c.sibling_qualifiers, aj::read_shape_ids(ctx, v));
        }
      }));
  return Failure(std::move(c));
}

[[gnu::noinline]] base::Result<Failure> read_count_high(ReadContext& ctx, JsonValue& details) {
  static constexpr std::array<RecordField, 8> kFields = {{{"shape", kReq},
                                                          {"node", kReq},
                                                          {"path", kReq},
                                                          {"qualifier", kReq},
                                                          {"matched", kReq},
                                                          {"max", kReq},
                                                          {"excess_values", kReq},
                                                          {"per_value", kReq}}};
  failure::CountHigh c;
  VZ_TRY(aj::read_record(
      ctx, details, kFields, details_texts("struct variant Failure::CountHigh"),
      [&](std::size_t i, JsonValue& v) -> base::Status {
        switch (i) {
          case 0: return aj::assign(c.shape, aj::read_shape_id(ctx, v));
          case 1: return aj::assign(c.node, aj::read_term(ctx, v));
          case 2: return aj::assign(c.path, aj::read_path(ctx, v));
          case 3: return aj::assign(c.qualifier, aj::read_shape_id(ctx, v));
          case 4: return aj::assign(c.matched, read_term_supports(ctx, v));
          case 5: return aj::assign(c.max, aj::read_u64(v));
          case 6: return aj::assign(c.excess_values, read_term_supports(ctx, v));
          default:
            return aj::assign(
                c.per_value, aj::visit_json_list<std::pair<rdf::Term, Failure>>(
                                 ctx, v, [](ReadContext& cc, JsonValue& element) {
                                   return aj::read_pair<rdf::Term, Failure>(
                                       cc, element, aj::read_term, read_failure);
                                 }));
        }
      }));
  return Failure(std::move(c));
}

[[gnu::noinline]] base::Result<Failure> read_opaque(ReadContext& ctx, JsonValue& details) {
  static constexpr std::array<RecordField, 4> kFields = {
      {{"shape", kReq}, {"node", kReq}, {"messages", kReq}, {"diagnostic", kOpt}}};
  failure::Opaque o;
  VZ_TRY(aj::read_record(ctx, details, kFields, details_texts("struct variant Failure::Opaque"),
                         [&](std::size_t i, JsonValue& v) -> base::Status {
                           switch (i) {
                             case 0: return aj::assign(o.shape, aj::read_shape_id(ctx, v));
                             case 1: return aj::assign(o.node, aj::read_term(ctx, v));
                             case 2: return aj::assign(o.messages, aj::read_terms(ctx, v));
                             default:
                               return aj::assign_optional(o.diagnostic, ctx, v, read_diagnostic);
                           }
                         }));
  return Failure(std::move(o));
}

}  // namespace

base::Result<Failure> read_failure_details(ReadContext& ctx, std::size_t index,
                                           JsonValue& details) {
  switch (index) {
    case 0: return read_atom(ctx, details);
    case 1: return read_relational(ctx, details);
    case 2: return read_closed(ctx, details);
    case 3: return read_not(ctx, details);
    case 4: return read_junction<failure::All>(ctx, details, "failed", "struct variant Failure::All");
    case 5: return read_junction<failure::Any>(ctx, details, "branches", "struct variant Failure::Any");
    case 6: return read_count_low(ctx, details);
    case 7: return read_count_high(ctx, details);
    default: return read_opaque(ctx, details);
  }
}

}  // namespace vezuzo::evidence::json
