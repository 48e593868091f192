// The details objects of the Failure variants. Each variant has its own
// reader (kept out of line, so a deep tree costs only the frame of the
// variant on its path).

#include "engine/evidence/json/variant_details.h"

namespace vezuzo::evidence::json {

namespace {

using details::kOpt;
using details::kReq;
namespace aj = algebra::json;

// Shared by the relational and count_high variants. One bad element fails the whole list.
base::Result<std::vector<TermSupport>> read_term_supports(ReadContext& ctx, JsonValue& node) {
  return aj::visit_json_list<TermSupport>(ctx, node, read_term_support);
}

// Reads a list of term pairs where the caller picks the reader of the first half: read_relational
// passes read_term, read_closed passes read_iri. The second half goes through read_term, and both
// halves are stored as rdf::Term.
template <class First>
base::Result<std::vector<std::pair<rdf::Term, rdf::Term>>> read_term_pairs(ReadContext& ctx,
                                                                           JsonValue& node,
                                                                           First read_first) {
  return aj::visit_json_list<std::pair<rdf::Term, rdf::Term>>(
      ctx, node, [&](ReadContext& c, JsonValue& element) {
        return aj::read_pair<rdf::Term, rdf::Term>(c, element, read_first, aj::read_term);
      });
}

[[gnu::noinline]] base::Result<Failure> read_atom(ReadContext& ctx, JsonValue& d) {
  return details::read_atom<Failure, failure::Atom>(ctx, d, "struct variant Failure::Atom");
}

[[gnu::noinline]] base::Result<Failure> read_relational(ReadContext& ctx, JsonValue& d) {
  // A field's position here is the index the callback below receives, and also its place in the
  // array form [shape, node, kind, lhs, rhs, offending]. Reordering the table without the switch
  // would send a value to the wrong reader.
  static constexpr std::array<RecordField, 6> kFields = {{{"shape", kReq},
                                                          {"node", kReq},
                                                          {"kind", kReq},
                                                          {"lhs", kReq},
                                                          {"rhs", kReq},
                                                          {"offending", kReq}}};
  return details::read_variant<Failure, failure::Relational>(
      ctx, d, kFields, "struct variant Failure::Relational",
      [&](failure::Relational& r, std::size_t i, JsonValue& v) -> base::Status {
        // Cases start at 2 because read_variant takes shape and node itself. Index 5, offending,
        // is the default; a new field needs its own case, or it would be read as offending pairs.
        switch (i) {
          case 2: return aj::assign(r.kind, read_rel_kind(ctx, v));
          case 3: return aj::assign(r.lhs, read_term_supports(ctx, v));
          case 4: return aj::assign(r.rhs, read_term_supports(ctx, v));
          default: return aj::assign(r.offending, read_term_pairs(ctx, v, aj::read_term));
        }
      });
}

[[gnu::noinline]] base::Result<Failure> read_closed(ReadContext& ctx, JsonValue& d) {
  static constexpr std::array<RecordField, 3> kFields = {
      {{"shape", kReq}, {"node", kReq}, {"offenders", kReq}}};
  // With shape and node taken by read_variant, only index 2 can arrive, so the callback leaves the
  // index unnamed. A second field specific to this variant would need a switch here.
  return details::read_variant<Failure, failure::Closed>(
      ctx, d, kFields, "struct variant Failure::Closed",
      [&](failure::Closed& c, std::size_t, JsonValue& v) -> base::Status {
        return aj::assign(c.offenders, read_term_pairs(ctx, v, aj::read_iri));
      });
}

[[gnu::noinline]] base::Result<Failure> read_not(ReadContext& ctx, JsonValue& d) {
  // Key and member pointer must name the same field: the shared reader looks up "inner" and stores
  // what it read through the pointer.
  return details::read_negation<Failure>(ctx, d, "inner", &failure::Not::inner,
                                         "struct variant Failure::Not");
}

// All and Any share one junction reader and differ in the key, the member that takes the list and
// the error text: "failed" here, "branches" in read_any.
[[gnu::noinline]] base::Result<Failure> read_all(ReadContext& ctx, JsonValue& d) {
  return details::read_junction<Failure>(ctx, d, "failed", &failure::All::failed,
                                         "struct variant Failure::All");
}

[[gnu::noinline]] base::Result<Failure> read_any(ReadContext& ctx, JsonValue& d) {
  return details::read_junction<Failure>(ctx, d, "branches", &failure::Any::branches,
                                         "struct variant Failure::Any");
}

[[gnu::noinline]] base::Result<Failure> read_count_low(ReadContext& ctx, JsonValue& d) {
  static constexpr std::array<RecordField, 9> kFields = {{{"shape", kReq},
                                                          {"node", kReq},
                                                          {"path", kReq},
                                                          {"qualifier", kReq},
                                                          {"have", kReq},
                                                          {"min", kReq},
                                                          {"qualifying_matches", kReq},
                                                          {"rejected_candidates", kReq},
                                                          {"sibling_qualifiers", kReq}}};
  // The extra true argument makes read_variant take path and qualifier along with shape and node,
  // so the callback sees indices 4 to 8 only. Without it, indices 2 and 3 would reach the default
  // and be read as sibling qualifiers.
  return details::read_variant<Failure, failure::CountLow, true>(
      ctx, d, kFields, "struct variant Failure::CountLow",
      [&](failure::CountLow& c, std::size_t i, JsonValue& v) -> base::Status {
        switch (i) {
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
      });
}

[[gnu::noinline]] base::Result<Failure> read_count_high(ReadContext& ctx, JsonValue& d) {
  static constexpr std::array<RecordField, 8> kFields = {{{"shape", kReq},
                                                          {"node", kReq},
                                                          {"path", kReq},
                                                          {"qualifier", kReq},
                                                          {"matched", kReq},
                                                          {"max", kReq},
                                                          {"excess_values", kReq},
                                                          {"per_value", kReq}}};
  // As in read_count_low, read_variant takes the four leading fields, which leaves matched, max,
  // excess_values and per_value at indices 4 to 7.
  return details::read_variant<Failure, failure::CountHigh, true>(
      ctx, d, kFields, "struct variant Failure::CountHigh",
      [&](failure::CountHigh& c, std::size_t i, JsonValue& v) -> base::Status {
        switch (i) {
          case 4: return aj::assign(c.matched, read_term_supports(ctx, v));
          case 5: return aj::assign(c.max, aj::read_u64(v));
          case 6: return aj::assign(c.excess_values, read_term_supports(ctx, v));
          default:
            return aj::assign(
                c.per_value, aj::visit_json_list<std::pair<rdf::Term, Failure>>(
                                 ctx, v, [](ReadContext& cc, JsonValue& element) {
                                   // Each pair holds a full Failure, so this goes back into
                                   // read_failure and can reach this function again for a nested
                                   // count_high. The context is passed on, not made anew, because
                                   // it carries the depth limit that bounds this recursion.
                                   return aj::read_pair<rdf::Term, Failure>(
                                       cc, element, aj::read_term, read_failure);
                                 }));
        }
      });
}

[[gnu::noinline]] base::Result<Failure> read_opaque(ReadContext& ctx, JsonValue& d) {
  // The messages key must be present even when its list is empty; only diagnostic may be left out.
  static constexpr std::array<RecordField, 4> kFields = {
      {{"shape", kReq}, {"node", kReq}, {"messages", kReq}, {"diagnostic", kOpt}}};
  return details::read_variant<Failure, failure::Opaque>(
      ctx, d, kFields, "struct variant Failure::Opaque",
      [&](failure::Opaque& o, std::size_t i, JsonValue& v) -> base::Status {
        if (i == 2) return aj::assign(o.messages, aj::read_terms(ctx, v));
        return aj::assign_optional(o.diagnostic, ctx, v, read_diagnostic);
      });
}

}  // namespace

// Maps a tag's position in kFailureTags to the reader of its details: "closed" at 2 goes to
// read_closed. The caller has already matched the tag, so index is expected to be 0 to 8.
base::Result<Failure> read_failure_details(ReadContext& ctx, std::size_t index,
                                           JsonValue& details) {
  switch (index) {
    case 0: return read_atom(ctx, details);
    case 1: return read_relational(ctx, details);
    case 2: return read_closed(ctx, details);
    case 3: return read_not(ctx, details);
    case 4: return read_all(ctx, details);
    case 5: return read_any(ctx, details);
    case 6: return read_count_low(ctx, details);
    case 7: return read_count_high(ctx, details);
    // Covers index 8, "opaque", but would also catch any larger index, so a tenth tag must get its
    // own case above.
    default: return read_opaque(ctx, details);
  }
}

}  // namespace vezuzo::evidence::json
