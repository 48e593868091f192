/*
 * Checks one value node against a compiled shape and appends one result for each failed check.
 * Simple tests are answered from the compiled record, while the logical components ask
 * shape_conforms about the value for their member shapes. Checks are independent: a failed one
 * does not stop the later ones, so one value can yield several results, in the order of the blocks
 * below.
 */
#include "engine/report/value_components.h"

#include "engine/checks/literal_values.h"
#include "engine/checks/value_type_check.h"

namespace vezuzo::report {
namespace {

constexpr std::string_view kClassComponent = "http://www.w3.org/ns/shacl#ClassConstraintComponent";
constexpr std::string_view kAndComponent = "http://www.w3.org/ns/shacl#AndConstraintComponent";
constexpr std::string_view kOrComponent = "http://www.w3.org/ns/shacl#OrConstraintComponent";
constexpr std::string_view kXoneComponent = "http://www.w3.org/ns/shacl#XoneConstraintComponent";
constexpr std::string_view kNotComponent = "http://www.w3.org/ns/shacl#NotConstraintComponent";
constexpr std::string_view kNodeComponent = "http://www.w3.org/ns/shacl#NodeConstraintComponent";

}  // namespace

void check_compiled_values(ReportContext& context, FocusState& state, const CompiledShape& shape,
                           const ResultFrame& frame, const rdf::Term& value,
                           std::optional<dataset::TermId> value_id, std::vector<ReportResult>& results) {
  // Takes the outcome of a check and reports when it is false. A null parameter, the default,
  // means that the result carries none.
  auto check = [&](std::string_view component, bool satisfied,
                   const rdf::Term& parameter = rdf::Term()) {
    if (!satisfied)
      push_result(frame, results, value, component,
                  parameter.is_null() ? std::nullopt : std::optional(parameter));
  };
  if (!shape.classes.empty()) {
    ClassExtents& extents = context.classes();
    // The identifier is looked up just once, and just for shapes with classes. A value the
    // dictionary does not know has no identifier and fails each class.
    if (!value_id) value_id = context.frozen_dataset().dictionary().find_term_id(value);
    for (const rdf::Term& cls : shape.classes) {
      check(kClassComponent, value_id && extents.is_instance(*value_id, cls), cls);
    }
  }
  for (const ValueTest& test : shape.value_tests) {
    switch (test.kind) {
      case ValueTest::Kind::Type:
        check(test.component, checks::test_value_type(test.type, value), test.parameter);
        break;
      case ValueTest::Kind::NodeKind:
        // A value that is neither an IRI nor a blank node is taken as a literal.
        check(test.component,
              value.is_iri() ? test.kinds.iri : value.is_blank() ? test.kinds.blank : test.kinds.literal,
              test.parameter);
        break;
      case ValueTest::Kind::Pattern: {
        auto text = checks::value_text_of_term(value);
        // A value without a text form fails the pattern, and so does a test without a compiled
        // regex.
        check(test.component, text && test.regex && test.regex->search(*text), test.parameter);
        break;
      }
      case ValueTest::Kind::In:
        check(test.component, test.members.contains(value));
        break;
    }
  }
  // Stops at the first member that does not conform. An empty list is satisfied.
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
  // Stops at the first member that conforms. An empty list fails.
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
    // Counts over the whole list, since a later member can still break the result: one conforming
    // member passes, none or two fail.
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
    check(kNodeComponent, shape_conforms(context, state, node, value), node);
  }
}

}  // namespace vezuzo::report
