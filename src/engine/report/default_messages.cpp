/*
 * Writes the fallback English sentence for a validation result from a table keyed by constraint
 * component IRI. A row alternates literal pieces with fills: default_result_message starts with
 * the first piece, then appends the text of one fill and the piece after it until the fills run
 * out. Fills draw on the result's value and path and on one parameter, taken from the result if it
 * carries one and otherwise from the source shape. The position of a blank node appended as a term
 * goes to the caller's mentions, so the text must grow by appending alone.
 */
#include "engine/report/default_messages.h"

#include <unordered_map>

#include "engine/report/focus_validation.h"
#include "parse/lower/parameter_values.h"
#include "parse/lower/reading.h"

namespace vezuzo::report {
namespace {

namespace lower = parse::lower;

// A fill of the message table: the result's value (V), " on path <p>" (P),
// " <p>" (T), a parameter's text (X) or integer (N) with its default.
enum class Fill { Value, OnPath, Path, Text, Integer };

// Invariant: pieces has exactly one more entry than fills, because the fill at i is followed by
// pieces[i + 1]. A row names a single parameter, so it can serve one Text or Integer fill.
struct Row {
  std::vector<std::string> pieces;  // the literal parts around the fills
  std::vector<Fill> fills;
  std::string parameter;            // local name for Text / Integer
  // Stands in when neither the result nor the shape yields the parameter, or when an Integer fill
  // gets something that is no non-negative integer. It is worded to fit the sentence: "More than
  // the allowed number of values".
  std::string fallback;
};

const std::unordered_map<std::string, Row>& message_table() {
  // Built once, on the first call, and never deleted, so the table can still be read while other
  // static objects are being destroyed.
  static const auto* table = [] {
    auto* t = new std::unordered_map<std::string, Row>;
    auto value = [&](const char* component, const char* before, const char* after) {
      (*t)[sh_iri(component)] = Row{{before, after}, {Fill::Value}, "", ""};
    };
    // The value fills the first gap and the parameter the second: the value "ab" under
    // sh:minLength 3 gives "Value ab is shorter than 3 characters". The two length components pass
    // Fill::Integer, so their limit is read as a number and not copied as text.
    auto value_param = [&](const char* component, const char* before, const char* middle,
                           const char* after, const char* parameter, const char* fallback,
                           Fill second = Fill::Text) {
      (*t)[sh_iri(component)] = Row{{before, middle, after}, {Fill::Value, second}, parameter, fallback};
    };
    // The path phrase comes between the noun and the tail: a qualified minimum of 2 on path P
    // gives "Fewer than 2 values on path P conform to the qualified shape". The plain counts pass
    // an empty tail.
    auto count = [&](const char* component, const char* before, const char* middle, const char* after,
                     const char* parameter, const char* fallback) {
      (*t)[sh_iri(component)] = Row{{before, middle, after}, {Fill::Integer, Fill::OnPath}, parameter, fallback};
    };
    value("AndConstraintComponent", "Value ", " does not conform to all of the given shapes");
    value_param("ClassConstraintComponent", "Value ", " is not an instance of class ", "", "class",
                "the required class");
    (*t)[sh_iri("ClosedConstraintComponent")] =
        Row{{"Predicate", " is not allowed on ", " (closed shape)"}, {Fill::Path, Fill::Value}, "", ""};
    value_param("DatatypeConstraintComponent", "Value ", " does not have datatype ", "", "datatype",
                "the required datatype");
    value_param("DisjointConstraintComponent", "Value ", " must be disjoint from the values of ", "",
                "disjoint", "the compared property");
    value_param("EqualsConstraintComponent", "Value ", " must equal the values of ", "", "equals",
                "the compared property");
    value("ExpressionConstraintComponent", "Expression constraint not satisfied for value ", "");
    (*t)[sh_iri("HasValueConstraintComponent")] =
        Row{{"Missing required value ", "", ""}, {Fill::Text, Fill::OnPath}, "hasValue", "the expected value"};
    value("InConstraintComponent", "Value ", " is not in the list of allowed values");
    value("LanguageInConstraintComponent", "Value ", " has a language tag that is not allowed");
    value_param("LessThanConstraintComponent", "Value ", " is not less than the values of ", "",
                "lessThan", "the compared property");
    value_param("LessThanOrEqualsConstraintComponent", "Value ",
                " is not less than or equal to the values of ", "", "lessThanOrEquals",
                "the compared property");
    count("MaxCountConstraintComponent", "More than ", " values", "", "maxCount", "the allowed number of");
    value_param("MaxExclusiveConstraintComponent", "Value ", " is not less than exclusive maximum ", "",
                "maxExclusive", "the maximum");
    value_param("MaxInclusiveConstraintComponent", "Value ", " is greater than maximum ", "",
                "maxInclusive", "the maximum");
    value_param("MaxLengthConstraintComponent", "Value ", " is longer than ", " characters", "maxLength",
                "the maximum number of", Fill::Integer);
    count("MinCountConstraintComponent", "Fewer than ", " values", "", "minCount", "the required number of");
    value_param("MinExclusiveConstraintComponent", "Value ", " is not greater than exclusive minimum ", "",
                "minExclusive", "the minimum");
    value_param("MinInclusiveConstraintComponent", "Value ", " is less than minimum ", "", "minInclusive",
                "the minimum");
    value_param("MinLengthConstraintComponent", "Value ", " is shorter than ", " characters", "minLength",
                "the minimum number of", Fill::Integer);
    value_param("NodeConstraintComponent", "Value ", " does not conform to shape ", "", "node",
                "the required shape");
    value_param("NodeKindConstraintComponent", "Value ", " does not have node kind ", "", "nodeKind",
                "the required node kind");
    value("NotConstraintComponent", "Value ", " conforms to a shape it must not");
    value("OrConstraintComponent", "Value ", " does not conform to any of the given shapes");
    // The quotes belong to the pieces, because a literal's text is appended without any of its
    // own.
    value_param("PatternConstraintComponent", "Value ", " does not match pattern \"", "\"", "pattern",
                "the required pattern");
    count("QualifiedMaxCountConstraintComponent", "More than ", " values", " conform to the qualified shape",
          "qualifiedMaxCount", "the allowed number of");
    count("QualifiedMinCountConstraintComponent", "Fewer than ", " values", " conform to the qualified shape",
          "qualifiedMinCount", "the required number of");
    (*t)[sh_iri("SPARQLConstraintComponent")] = Row{{"SPARQL constraint not satisfied"}, {}, "", ""};
    (*t)[sh_iri("UniqueLangConstraintComponent")] =
        Row{{"Values", " do not have unique language tags"}, {Fill::OnPath}, "", ""};
    value("XoneConstraintComponent", "Value ", " does not conform to exactly one of the given shapes");
    return t;
  }();
  return *table;
}

}  // namespace

std::string term_text(const rdf::Term& term) {
  if (term.is_iri()) return "<" + std::string(term.value()) + ">";
  if (term.is_blank()) return "_:" + std::string(term.value());
  return std::string(term.value());
}

std::string default_result_message(const ReportContext& context, const ReportResult& result,
                                   PathTextCache& paths, std::uint32_t index,
                                   std::vector<MessageMention>& mentions) {
  std::string out;
  auto append_term = [&](const rdf::Term& term) {
    // Offsets count bytes in the finished text and include the "_:" prefix: after "Value ", the
    // node "_:b0" is recorded with start 6 and length 4. Text inserted earlier in the string later
    // on would make them point at the wrong place.
    const std::size_t start = out.size();
    out += term_text(term);
    if (term.is_blank()) {
      mentions.push_back({index, static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(out.size() - start),
                          term});
    }
  };
  auto append_path = [&](const rdf::Term& path) {
    if (const std::string* sparql = paths.text(path)) {
      out += *sparql;
    } else {
      // With no SPARQL text for the path, the path node itself is written, and a blank one is then
      // recorded as a mention.
      append_term(path);
    }
  };
  const auto& table = message_table();
  auto row = table.find(result.component);
  // A component without a row, such as a custom one, gets this generic sentence, as does a source
  // shape that as_node turns down. The test comes first because the parameter fills below read
  // from the source shape.
  if (!lower::as_node(result.source_shape) || row == table.end()) {
    return "Value does not conform to constraint component <" + result.component + ">";
  }
  const Row& r = row->second;
  out = r.pieces.front();
  for (std::size_t i = 0; i < r.fills.size(); ++i) {
    switch (r.fills[i]) {
      case Fill::Value:
        if (result.value) {
          append_term(*result.value);
        } else {
          out += "the value";
        }
        break;
      case Fill::OnPath:
        // The words " on path " belong to the fill and not to a piece, so a result without a path
        // leaves no dangling phrase behind.
        if (result.result_path) {
          out += " on path ";
          append_path(*result.result_path);
        }
        break;
      case Fill::Path:
        if (result.result_path) {
          out += ' ';
          append_path(*result.result_path);
        }
        break;
      case Fill::Text: {
        // The failed value of a parameter the shape may give several times.
        auto value = result.parameter ? result.parameter
                                      : lower::single_object(*context.shapes_doc, result.source_shape,
                                                             sh_iri(r.parameter));
        if (value) {
          append_term(*value);
        } else {
          out += r.fallback;
        }
        break;
      }
      case Fill::Integer: {
        // The exact value, past 64 bits too.
        auto value = result.parameter
                         ? result.parameter
                         : shape_view(context, result.source_shape).first(rdf::Term::iri(sh_iri(r.parameter)));
        // A parameter that is present but no non-negative integer goes straight to the fallback;
        // one carried by the result is not looked up again in the shape.
        auto n = value ? lower::non_negative_integer_value(*value) : std::nullopt;
        out += n ? n->to_string() : r.fallback;
        break;
      }
    }
    out += r.pieces[i + 1];
  }
  return out;
}

}  // namespace vezuzo::report
