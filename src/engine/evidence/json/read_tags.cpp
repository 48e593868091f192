// Tagged evidence records (object form with its tag and content keys, array
// form [tag, content]), plain enumerations, path supports and the small
// records nested in evidence.

#include <span>

#include "algebra/json/read/read_errors.h"
#include "engine/evidence/json/names.h"
#include "engine/evidence/json/readers.h"

namespace vezuzo::evidence::json {

namespace aj = algebra::json;

namespace {

// Reads evidence records that carry a tag, and the enumerations and small records around them,
// from a JSON node into their C++ values. A TaggedKind describes one tagged type, and read_tagged
// uses it to find the tag, turn it into an index and pass the content to a callback that builds
// the variant. The tag is read before the content whatever order they arrive in, since only the
// index says how the content is to be read. The callbacks call the other readers again for nested
// evidence, and the context passed along tells them whether they are reading buffered content.
struct TaggedKind {
  std::string_view tag_key;
  std::string_view content_key;
  std::string_view expected;
  std::span<const std::string_view> names;
  // The variant that may come without content (none: past the names).
  std::size_t contentless;
  // The invalid-value text of an integer tag out of range.
  std::string_view index_expected;
};

// Setting contentless to the number of names, one past the last index, means no index can equal
// it, so content is required for each variant of this type.
constexpr TaggedKind kFailureKind{"type", "details", "adjacently tagged enum Failure",
                                  kFailureTags, kFailureTags.size(),
                                  "variant index 0 <= i < 9"};
constexpr TaggedKind kSatisfactionKind{"type", "details", "adjacently tagged enum Satisfaction",
                                       kSatisfactionTags, kSatisfactionTags.size(),
                                       "variant index 0 <= i < 9"};
// Index 0, the Empty support, may come without "details". The other three kinds may not, which
// lets read_path_support dereference the content for them without a test.
constexpr TaggedKind kSupportKind{"type", "details", "adjacently tagged enum PathSupport",
                                  kPathSupportTags, 0, "variant index 0 <= i < 4"};
constexpr TaggedKind kEvidenceKind{"status", "evidence", "adjacently tagged enum Evidence",
                                   kStatusNames, kStatusNames.size(),
                                   "variant index 0 <= i < 2"};

// A tag value or a plain enumeration: "name", or {"name": unit}.
base::Result<std::size_t> read_variant_name(const ReadContext& ctx, JsonValue& node,
                                            std::span<const std::string_view> names) {
  VZ_ASSIGN_OR_RETURN(aj::VariantInput input, aj::open_variant(node));
  // The name is looked up before the payload is read, so an unknown name is reported even when its
  // payload is wrong as well.
  VZ_ASSIGN_OR_RETURN(std::size_t index, aj::variant_index(input.name, names));
  VZ_TRY(aj::read_unit_payload(ctx, input.payload));
  return index;
}

// The first element of an array form: a name, or (in buffered content) an
// index below the number of names.
base::Result<std::size_t> read_variant_identifier(const ReadContext& ctx, JsonValue& node,
                                                  const TaggedKind& kind) {
  if (node.is_string()) return aj::variant_index(node.get_ref<const std::string&>(), kind.names);
  // An integer tag counts only in buffered content. Elsewhere it falls through to the invalid-type
  // error below, like any other node that is not a string.
  if (ctx.from_content() && node.is_number_unsigned()) {
    std::uint64_t i = node.get<std::uint64_t>();
    // The comparison is made in 64 bits, before the cast to size_t, so a huge number cannot be cut
    // down to a valid index. With four names, 3 is accepted and 4 is refused with index_expected,
    // whose written bound has to follow the size of the table.
    if (i < kind.names.size()) return static_cast<std::size_t>(i);
    return aj::invalid_value("integer `" + std::to_string(i) + "`", kind.index_expected);
  }
  return aj::invalid_type(node, "variant identifier");
}

// read_content(ctx, index, content) gets null content only for the
// contentless variant met without its content key.
template <class T, class F>
base::Result<T> read_tagged(ReadContext& ctx, JsonValue& node, const TaggedKind& kind,
                            F&& read_content) {
  if (node.is_object()) {
    VZ_JSON_ENTER(ctx);
    JsonValue* tag = nullptr;
    JsonValue* content = nullptr;
    bool content_first = false;
    // This pass only finds the two values and notes which came first; nothing is read until it
    // ends. Keys other than these two are passed over without an error.
    for (auto& [key, value] : node.get_ref<JsonValue::object_t&>()) {
      if (key == kind.tag_key) {
        tag = &value;
      } else if (key == kind.content_key) {
        content = &value;
        // True if no tag had been met when the content came by, which decides below how the
        // content is read.
        content_first = tag == nullptr;
      }
    }
    // The checks run in a fixed order: missing tag, bad tag, missing content. An empty object
    // therefore reports the tag key, and an unknown tag without content reports the tag.
    if (tag == nullptr) return aj::missing_field(kind.tag_key);
    VZ_ASSIGN_OR_RETURN(std::size_t index, read_variant_name(ctx, *tag, kind.names));
    if (content == nullptr) {
      if (index == kind.contentless) return read_content(ctx, index, nullptr);
      return aj::missing_field(kind.content_key);
    }
    if (content_first && !ctx.from_content()) {
      // Content met before its tag waits as buffered content.
      ReadContext buffered = ctx.as_content();
      return read_content(buffered, index, content);
    }
    return read_content(ctx, index, content);
  }
  if (node.is_array()) {
    VZ_JSON_ENTER(ctx);
    auto& elements = node.get_ref<JsonValue::array_t&>();
    // The array is judged in the order of its elements: no tag, bad tag, no content, bad content,
    // surplus. An array with only a valid tag fails with length 1 even for the contentless
    // variant, because that exception belongs to the object form.
    if (elements.empty()) return aj::invalid_length(0, kind.expected);
    VZ_ASSIGN_OR_RETURN(std::size_t index, read_variant_identifier(ctx, elements[0], kind));
    if (elements.size() == 1) return aj::invalid_length(1, kind.expected);
    // The result is kept while the length is checked, so an error inside the content wins over the
    // complaint about extra elements. For [tag, content, x] with good content the error gives
    // length 3.
    base::Result<T> value = read_content(ctx, index, &elements[1]);
    if (!value.ok()) return value;
    if (elements.size() > 2) return aj::invalid_length(elements.size(), surplus_text(ctx, 2));
    return value;
  }
  return aj::invalid_type(node, kind.expected);
}

}  // namespace

// The wording depends on the mode: outside buffered content one text serves both forms. Within it,
// 2 has its own text and any other number gets the one for three, so a form of another size would
// need a new branch.
std::string_view surplus_text(const ReadContext& ctx, std::size_t expected) {
  if (!ctx.from_content()) return "fewer elements in array";
  return expected == 2 ? "2 elements in sequence" : "3 elements in sequence";
}

base::Result<Failure> read_failure(ReadContext& ctx, JsonValue& node) {
  return read_tagged<Failure>(ctx, node, kFailureKind,
                              [](ReadContext& c, std::size_t index, JsonValue* content) {
                                // Dereferencing is allowed because kFailureKind has no contentless
                                // variant, so read_tagged never passes null here.
                                return read_failure_details(c, index, *content);
                              });
}

base::Result<Satisfaction> read_satisfaction(ReadContext& ctx, JsonValue& node) {
  return read_tagged<Satisfaction>(ctx, node, kSatisfactionKind,
                                   [](ReadContext& c, std::size_t index, JsonValue* content) {
                                     return read_satisfaction_details(c, index, *content);
                                   });
}

base::Result<PathSupport> read_path_support(ReadContext& ctx, JsonValue& node) {
  auto read_content = [](ReadContext& c, std::size_t index,
                         JsonValue* content) -> base::Result<PathSupport> {
    // The index comes from kPathSupportTags, so that table and the enumerators of Kind must keep
    // the same order.
    switch (static_cast<PathSupport::Kind>(index)) {
      case PathSupport::Kind::Empty:
        // Empty accepts three spellings: no content key, a null under it, and a null as the second
        // array element. Content of another type is an error.
        if (content != nullptr && !content->is_null()) {
          return aj::invalid_type(*content, "unit variant PathSupport::Empty");
        }
        return PathSupport::empty();
      case PathSupport::Kind::Edge: {
        VZ_ASSIGN_OR_RETURN(rdf::Triple triple, read_triple(c, *content));
        return PathSupport::make_edge(std::move(triple));
      }
      case PathSupport::Kind::Chain:
      case PathSupport::Kind::Alt: {
        VZ_ASSIGN_OR_RETURN(auto children,
                            aj::visit_json_list<PathSupport>(c, *content, read_path_support));
        // Both kinds hold a list of supports and differ only in the factory called. Chain is index
        // 2 and Alt index 3.
        return index == 2 ? PathSupport::chain(std::move(children))
                          : PathSupport::alt(std::move(children));
      }
    }
    return aj::invalid_type(*content, "adjacently tagged enum PathSupport");
  };
  return read_tagged<PathSupport>(ctx, node, kSupportKind, read_content);
}

base::Result<Evidence> read_evidence(ReadContext& ctx, JsonValue& node) {
  return read_tagged<Evidence>(
      ctx, node, kEvidenceKind,
      [](ReadContext& c, std::size_t index, JsonValue* content) -> base::Result<Evidence> {
        // Index 0 is the passing status and holds a Satisfaction; the only other index, 1, holds a
        // Failure. The content is a tagged record too, so two tags are read before any details.
        if (index == 0) {
          VZ_ASSIGN_OR_RETURN(Satisfaction s, read_satisfaction(c, *content));
          return Evidence::pass(std::move(s));
        }
        VZ_ASSIGN_OR_RETURN(Failure f, read_failure(c, *content));
        return Evidence::fail(std::move(f));
      });
}

base::Result<RelKind> read_rel_kind(ReadContext& ctx, JsonValue& node) {
  VZ_ASSIGN_OR_RETURN(std::size_t index, read_variant_name(ctx, node, kRelKindNames));
  // The cast is right only while the enumerators count up from 0 in the order of the name table.
  // enum_name makes the same assumption in the other direction, as do the two readers below.
  return static_cast<RelKind>(index);
}

base::Result<BlockReason> read_block_reason(ReadContext& ctx, JsonValue& node) {
  VZ_ASSIGN_OR_RETURN(std::size_t index, read_variant_name(ctx, node, kBlockReasonNames));
  return static_cast<BlockReason>(index);
}

base::Result<EvaluationStatus> read_status(ReadContext& ctx, JsonValue& node) {
  VZ_ASSIGN_OR_RETURN(std::size_t index, read_variant_name(ctx, node, kStatusNames));
  return static_cast<EvaluationStatus>(index);
}

base::Result<QualifiedMatch> read_qualified_match(ReadContext& ctx, JsonValue& node) {
  static constexpr std::array<RecordField, 3> kFields = {{{"value", FieldMode::Required},
                                                          {"path_support", FieldMode::Required},
                                                          {"satisfaction", FieldMode::Required}}};
  static constexpr RecordTexts kTexts{"struct QualifiedMatch",
                                      "struct QualifiedMatch with 3 elements"};
  QualifiedMatch m;
  VZ_TRY(aj::read_record(ctx, node, kFields, kTexts,
                         [&](std::size_t i, JsonValue& v) -> base::Status {
                           // The index is the position in kFields, so 2 is left for the last line.
                           // The satisfaction may hold further matches, which makes this reader
                           // part of the recursion.
                           if (i == 0) return aj::assign(m.value, aj::read_term(ctx, v));
                           if (i == 1) return aj::assign(m.path_support, read_path_support(ctx, v));
                           return aj::assign(m.satisfaction, read_satisfaction(ctx, v));
                         }));
  return m;
}

base::Result<RejectedCandidate> read_rejected_candidate(ReadContext& ctx, JsonValue& node) {
  static constexpr std::array<RecordField, 3> kFields = {{{"value", FieldMode::Required},
                                                          {"path_support", FieldMode::Required},
                                                          {"failure", FieldMode::Required}}};
  static constexpr RecordTexts kTexts{"struct RejectedCandidate",
                                      "struct RejectedCandidate with 3 elements"};
  RejectedCandidate c;
  VZ_TRY(aj::read_record(ctx, node, kFields, kTexts,
                         [&](std::size_t i, JsonValue& v) -> base::Status {
                           if (i == 0) return aj::assign(c.value, aj::read_term(ctx, v));
                           if (i == 1) return aj::assign(c.path_support, read_path_support(ctx, v));
                           // The counterpart of a qualified match: here the last field is a
                           // Failure, so the record leads into the failure side of the tree.
                           return aj::assign(c.failure, read_failure(ctx, v));
                         }));
  return c;
}

base::Result<rdf::Triple> read_triple(ReadContext& ctx, JsonValue& node) {
  static constexpr std::array<RecordField, 3> kFields = {{{"subject", FieldMode::Required},
                                                          {"predicate", FieldMode::Required},
                                                          {"object", FieldMode::Required}}};
  static constexpr RecordTexts kTexts{"struct Triple", "struct Triple with 3 elements"};
  rdf::Triple t;
  VZ_TRY(aj::read_record(ctx, node, kFields, kTexts,
                         [&](std::size_t i, JsonValue& v) -> base::Status {
                           if (i == 0) return aj::assign(t.subject, aj::read_term(ctx, v));
                           if (i == 1) return aj::assign(t.predicate, aj::read_term(ctx, v));
                           return aj::assign(t.object, aj::read_term(ctx, v));
                         }));
  // These rules need the finished terms, so they run after the whole record is read, and a
  // malformed field is reported ahead of them. The object may be any kind of term; a blank node
  // passes as subject but not as predicate.
  if (t.subject.is_literal()) return base::fail("a triple's subject must be an IRI or a blank node");
  if (!t.predicate.is_iri()) return base::fail("a triple's predicate must be an IRI");
  return t;
}

base::Result<TermSupport> read_term_support(ReadContext& ctx, JsonValue& node) {
  // The two readers are given in element order: the term first, then its support.
  return aj::read_pair<rdf::Term, PathSupport>(ctx, node, aj::read_term, read_path_support);
}

base::Result<SupportedSatisfaction> read_supported(ReadContext& ctx, JsonValue& node) {
  constexpr std::string_view kExpected = "a tuple of size 3";
  if (!node.is_array()) return aj::invalid_type(node, kExpected);
  VZ_JSON_ENTER(ctx);
  auto& elements = node.get_ref<JsonValue::array_t&>();
  SupportedSatisfaction out;
  for (std::size_t i = 0; i < 3; ++i) {
    // The length is tested before each element rather than once at the start, so a short array
    // first has its present elements read. With two good elements the third step fails with length
    // 2; if the first is bad, its own error is returned instead.
    if (i >= elements.size()) return aj::invalid_length(elements.size(), kExpected);
    // Only the chosen arm of the conditional runs, so elements[2] is touched only when i is 2 and
    // the test above has shown that it exists.
    base::Status read = i == 0   ? aj::assign(out.value, aj::read_term(ctx, elements[0]))
                        : i == 1 ? aj::assign(out.support, read_path_support(ctx, elements[1]))
                                 : aj::assign(out.satisfaction, read_satisfaction(ctx, elements[2]));
    if (!read.ok()) return read.take_error();
  }
  // Extra elements are reported last, once the three expected ones have been read without error.
  if (elements.size() > 3) return aj::invalid_length(elements.size(), surplus_text(ctx, 3));
  return out;
}

}  // namespace vezuzo::evidence::json
