#include "engine/report/value_components.h"

#include <algorithm>

#include "algebra/value_type.h"
#include "engine/checks/path_walker.h"
#include "engine/checks/literal_values.h"
#include "engine/checks/value_type_check.h"
#include "parse/lower/vocabulary.h"

namespace vezuzo::report {
namespace {

namespace lower = parse::lower;

constexpr std::string_view kClassComponent = "http://www.w3.org/ns/shacl#ClassConstraintComponent";
constexpr std::string_view kAndComponent = "http://www.w3.org/ns/shacl#AndConstraintComponent";
constexpr std::string_view kOrComponent = "http://www.w3.org/ns/shacl#OrConstraintComponent";
constexpr std::string_view kXoneComponent = "http://www.w3.org/ns/shacl#XoneConstraintComponent";
constexpr std::string_view kNotComponent = "http://www.w3.org/ns/shacl#NotConstraintComponent";
constexpr std::string_view kNodeComponent = "http://www.w3.org/ns/shacl#NodeConstraintComponent";

bool value_type_holds(algebra::ValueType::Variant node, const rdf::Term& value) {
  algebra::ValueType type;
  type.node = std::move(node);
  return checks::test_value_type(type, value);
}

// The kinds an sh:nodeKind object allows; empty for an object outside the six.
algebra::NodeKindSet allowed_kinds(const rdf::Term& kind) {
  const auto& vocab = lower::vocabulary();
  if (kind == vocab.kind_iri) return {true, false, false};
  if (kind == vocab.kind_blank_node) return {false, true, false};
  if (kind == vocab.kind_literal) return {false, false, true};
  if (kind == vocab.kind_blank_node_or_iri) return {true, true, false};
  if (kind == vocab.kind_blank_node_or_literal) return {false, true, true};
  if (kind == vocab.kind_iri_or_literal) return {true, false, true};
  return {};
}

std::vector<rdf::Term> shape_members(const ReportContext& context, const rdf::Term& list) {
  std::vector<rdf::Term> members;
  for (rdf::Term& member : lower::read_rdf_list(*context.shapes_doc, list)) {
    if (!member.is_literal()) members.push_back(std::move(member));
  }
  return members;
}

}  // namespace

std::vector<ComponentCheck> check_value_constraints(ReportContext& context, FocusState& state,
                                                    const lower::NodeView& shape,
                                                    const rdf::Term& value) {
  const auto& vocab = lower::vocabulary();
  std::vector<ComponentCheck> checks;
  auto add = [&](const char* local, bool satisfied) { checks.push_back({sh_iri(local), satisfied}); };

  auto classes = shape.all(vocab.class_);
  if (!classes.empty()) {
    // One walk serves every sh:class object of the shape.
    auto reached = checks::walk_path(context.frozen_dataset(), value, vocab.class_path);
    for (const rdf::Term& cls : classes) add("ClassConstraintComponent", reached.contains(cls));
  }
  for (const rdf::Term& datatype : shape.all(vocab.datatype)) {
    if (!datatype.is_iri()) continue;
    add("DatatypeConstraintComponent", value_type_holds(algebra::ValueType::Datatype{datatype}, value));
  }
  for (const rdf::Term& kind : shape.all(vocab.node_kind)) {
    algebra::NodeKindSet allowed = allowed_kinds(kind);
    if (allowed.empty()) continue;
    bool ok = value.is_iri() ? allowed.iri : value.is_blank() ? allowed.blank : allowed.literal;
    add("NodeKindConstraintComponent", ok);
  }
  struct BoundRow {
    const rdf::Term& predicate;
    const char* component;
    bool lower_end;
    bool inclusive;
  };
  const BoundRow bounds[] = {
      {vocab.min_inclusive, "MinInclusiveConstraintComponent", true, true},
      {vocab.min_exclusive, "MinExclusiveConstraintComponent", true, false},
      {vocab.max_inclusive, "MaxInclusiveConstraintComponent", false, true},
      {vocab.max_exclusive, "MaxExclusiveConstraintComponent", false, false},
  };
  for (const BoundRow& row : bounds) {
    auto limit = shape.first(row.predicate);
    if (!limit || !limit->is_literal()) continue;
    algebra::ValueType::NumericRange range;
    (row.lower_end ? range.lo : range.hi) = algebra::Bound{*limit, row.inclusive};
    add(row.component, value_type_holds(range, value));
  }
  auto length = [&](const rdf::Term& predicate, const char* component, bool minimum) {
    auto limit = shape.first(predicate);
    if (!limit || !limit->is_literal()) return;
    auto n = lower::parse_unsigned_decimal(limit->value());
    if (!n) return;
    algebra::ValueType::Length test;
    (minimum ? test.min : test.max) = *n;
    add(component, value_type_holds(test, value));
  };
  length(vocab.min_length, "MinLengthConstraintComponent", true);
  length(vocab.max_length, "MaxLengthConstraintComponent", false);
  if (auto pattern = shape.first(vocab.pattern); pattern && pattern->is_literal()) {
    auto flags = shape.first(vocab.flags);
    algebra::ValueType::Pattern test{std::string(pattern->value()),
                                     flags && flags->is_literal() ? std::string(flags->value()) : ""};
    add("PatternConstraintComponent", value_type_holds(test, value));
  }
  for (const rdf::Term& list : shape.all(vocab.in)) {
    auto members = lower::read_rdf_list(*context.shapes_doc, list);
    add("InConstraintComponent", std::find(members.begin(), members.end(), value) != members.end());
  }
  for (const rdf::Term& list : shape.all(vocab.language_in)) {
    algebra::ValueType::LangIn test;
    for (const rdf::Term& member : lower::read_rdf_list(*context.shapes_doc, list)) {
      if (member.is_literal()) test.ranges.emplace_back(member.value());
    }
    add("LanguageInConstraintComponent", value_type_holds(test, value));
  }
  for (const rdf::Term& list : shape.all(vocab.and_)) {
    bool all = true;
    for (const rdf::Term& member : shape_members(context, list)) {
      if (!shape_conforms(context, state, member, value)) {
        all = false;
        break;
      }
    }
    add("AndConstraintComponent", all);
  }
  for (const rdf::Term& list : shape.all(vocab.or_)) {
    bool any = false;
    for (const rdf::Term& member : shape_members(context, list)) {
      if (shape_conforms(context, state, member, value)) {
        any = true;
        break;
      }
    }
    add("OrConstraintComponent", any);
  }
  for (const rdf::Term& list : shape.all(vocab.xone)) {
    int conforming = 0;
    for (const rdf::Term& member : shape_members(context, list)) {
      if (shape_conforms(context, state, member, value)) ++conforming;
    }
    add("XoneConstraintComponent", conforming == 1);
  }
  for (const rdf::Term& negated : shape.all(vocab.not_)) {
    if (negated.is_literal()) continue;
    add("NotConstraintComponent", !shape_conforms(context, state, negated, value));
  }
  for (const rdf::Term& node : shape.all(vocab.node)) {
    if (node.is_literal()) continue;
    add("NodeConstraintComponent", shape_conforms(context, state, node, value));
  }
  return checks;
}

void check_compiled_values(ReportContext& context, FocusState& state, const CompiledShape& shape,
                           const ResultFrame& frame, const rdf::Term& value,
                           std::optional<dataset::TermId> value_id, std::vector<ReportResult>& results) {
  auto check = [&](std::string_view component, bool satisfied) {
    if (!satisfied) push_result(frame, results, value, component);
  };
  if (!shape.classes.empty()) {
    ClassExtents& extents = context.classes();
    if (!value_id) value_id = context.frozen_dataset().dictionary().find_term_id(value);
    for (const rdf::Term& cls : shape.classes) {
      check(kClassComponent, value_id && extents.is_instance(*value_id, cls));
    }
  }
  for (const ValueTest& test : shape.value_tests) {
    switch (test.kind) {
      case ValueTest::Kind::Type:
        check(test.component, checks::test_value_type(test.type, value));
        break;
      case ValueTest::Kind::NodeKind:
        check(test.component, value.is_iri()     ? test.kinds.iri
                              : value.is_blank() ? test.kinds.blank
                                                 : test.kinds.literal);
        break;
      case ValueTest::Kind::Pattern: {
        auto text = checks::value_text_of_term(value);
        check(test.component, text && test.regex && test.regex->search(*text));
        break;
      }
      case ValueTest::Kind::In:
        check(test.component, test.members.contains(value));
        break;
    }
  }
  for (const auto& list : shape.and_lists) {
    bool all = true;
    for (const rdf::Term& member : list) {
      if (!shape_conforms(context, state, member, value)) {
        all = false;
        break;
      }
    }
    check(kAndComponent, all);
  }
  for (const auto& list : shape.or_lists) {
    bool any = false;
    for (const rdf::Term& member : list) {
      if (shape_conforms(context, state, member, value)) {
        any = true;
        break;
      }
    }
    check(kOrComponent, any);
  }
  for (const auto& list : shape.xone_lists) {
    int conforming = 0;
    for (const rdf::Term& member : list) {
      if (shape_conforms(context, state, member, value)) ++conforming;
    }
    check(kXoneComponent, conforming == 1);
  }
  for (const rdf::Term& negated : shape.not_shapes) {
    check(kNotComponent, !shape_conforms(context, state, negated, value));
  }
  for (const rdf::Term& node : shape.node_shapes) {
    check(kNodeComponent, shape_conforms(context, state, node, value));
  }
}

}  // namespace vezuzo::report
