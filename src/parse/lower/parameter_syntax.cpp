/*
 * Checks a shape's properties against a table that gives each known parameter its value kind,
 * whether it takes a list, whether it may repeat and whether it needs a path. The table is built
 * once and indexed by predicate, so a check is one pass over the node's properties with a lookup
 * for each. Breaches become error diagnostics in the lowering context, and checking goes on after
 * them, so one shape can yield several. Patterns are compiled after that pass, because they depend
 * on the flags as well. List structure is tested before members are read, since the list reader
 * itself accepts broken chains.
 */
#include "parse/lower/parameter_syntax.h"

#include <algorithm>
#include <bitset>
#include <cassert>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>

#include "parse/lower/parameter_values.h"
#include "parse/lower/shacl_vocabulary.h"
#include "rdf/write/ntriples_writer.h"
#include "sparql/eval/functions/regex.h"
#include "xsd/datatype.h"
#include "xsd/literal_rules.h"

namespace vezuzo::parse::lower {

namespace {

enum class Kind : std::uint8_t {
  Count,      // a non-negative integer the lowering reads
  Iri,
  ShapeNode,  // an IRI or a blank node
  Literal,
  String,     // xsd:string or rdf:langString
  Boolean,    // xsd:boolean
  NodeKind,   // one of the six node kinds
  Any,        // list members of sh:in
};

// One row of the parameter table. It points at a term of the vocabulary and does not own it, so
// the vocabulary must outlive the table.
struct Rule {
  const rdf::Term* parameter;
  // Lists: the kind of each member; otherwise the kind of the value itself.
  Kind kind;
  bool list = false;
  // At most one value: the lowering reads only one.
  bool single = false;
  // Only on a shape with sh:path: it compares or counts value nodes.
  bool needs_path = false;
};

// Parameters whose every value the lowering uses (sh:datatype, sh:pattern,
// sh:in...) may repeat: each value is one more conjunct, nothing is lost.
std::vector<Rule> rules(const Vocabulary& v) {
  // The values after the kind fill list, single and needs_path in that order, and those left out
  // stay false. For example {Count, false, true} is a single count that is no list, and
  // {ShapeNode, false, false, true} may repeat but needs a path.
  return {
      {&v.min_count, Kind::Count, false, true},
      {&v.max_count, Kind::Count, false, true},
      {&v.min_length, Kind::Count, false, true},
      {&v.max_length, Kind::Count, false, true},
      {&v.qualified_min_count, Kind::Count, false, true},
      {&v.qualified_max_count, Kind::Count, false, true},
      {&v.class_, Kind::ShapeNode},
      {&v.datatype, Kind::Iri},
      {&v.node_kind, Kind::NodeKind},
      {&v.min_inclusive, Kind::Literal, false, true},
      {&v.min_exclusive, Kind::Literal, false, true},
      {&v.max_inclusive, Kind::Literal, false, true},
      {&v.max_exclusive, Kind::Literal, false, true},
      {&v.pattern, Kind::String},
      {&v.flags, Kind::String, false, true},
      {&v.language_in, Kind::String, true},
      {&v.in, Kind::Any, true},
      {&v.node, Kind::ShapeNode},
      {&v.property, Kind::ShapeNode},
      {&v.not_, Kind::ShapeNode},
      {&v.qualified_value_shape, Kind::ShapeNode, false, false, true},
      {&v.and_, Kind::ShapeNode, true},
      {&v.or_, Kind::ShapeNode, true},
      {&v.xone, Kind::ShapeNode, true},
      {&v.equals, Kind::Iri},
      {&v.disjoint, Kind::Iri},
      {&v.less_than, Kind::Iri, false, false, true},
      {&v.less_than_or_equals, Kind::Iri, false, false, true},
      {&v.closed, Kind::Boolean, false, true},
      {&v.ignored_properties, Kind::Iri, true},
      {&v.unique_lang, Kind::Boolean, false, true},
      {&v.qualified_value_shapes_disjoint, Kind::Boolean, false, true},
      {&v.deactivated, Kind::Boolean, false, true},
      {&v.severity, Kind::Iri, false, true},
      {&v.path, Kind::Any, false, true},
      {&v.target_class, Kind::ShapeNode},
      {&v.target_subjects_of, Kind::Iri},
      {&v.target_objects_of, Kind::Iri},
  };
}

// The rules with their lookup by predicate. Positions in list serve as bit numbers during a check,
// and deactivated is the position of the sh:deactivated rule.
struct RuleTable {
  std::vector<Rule> list;
  std::unordered_map<rdf::Term, std::size_t, rdf::TermHash> index;
  std::size_t deactivated = 0;
};

const RuleTable& rule_table() {
  // Built on the first call and only read afterwards. Initialization of a local static is
  // thread-safe in C++, so no lock is needed here.
  static const RuleTable table = [] {
    const Vocabulary& v = vocabulary();
    RuleTable t;
    t.list = rules(v);
    // A longer table would also need wider bitsets in check_parameter_syntax, as a position of 64
    // or more has no bit there.
    assert(t.list.size() <= 64);  // one bit each in check_parameter_syntax
    for (std::size_t i = 0; i < t.list.size(); ++i) {
      t.index.emplace(*t.list[i].parameter, i);
      // Comparing addresses is enough, because the rules were made from this same vocabulary
      // object.
      if (t.list[i].parameter == &v.deactivated) t.deactivated = i;
    }
    return t;
  }();
  return table;
}

bool is_node_kind(const rdf::Term& value) {
  const Vocabulary& v = vocabulary();
  return value == v.kind_iri || value == v.kind_blank_node || value == v.kind_literal ||
         value == v.kind_blank_node_or_iri || value == v.kind_blank_node_or_literal ||
         value == v.kind_iri_or_literal;
}

bool is_string(const rdf::Term& value) {
  if (!value.is_literal()) return false;
  std::string_view datatype = value.datatype_iri();
  return datatype == rdf::kXsdString || datatype == rdf::kRdfLangString;
}

bool fits(Kind kind, const rdf::Term& value) {
  switch (kind) {
    // Counts and booleans are tested with the functions that also read them for the lowering, so a
    // value accepted here is one the lowering can read.
    case Kind::Count: return count_value(value).has_value();
    case Kind::Iri: return value.is_iri();
    case Kind::ShapeNode: return value.is_iri() || value.is_blank();
    case Kind::Literal: return value.is_literal();
    case Kind::String: return is_string(value);
    case Kind::Boolean: return boolean_value(value).has_value();
    case Kind::NodeKind: return is_node_kind(value);
    case Kind::Any: return true;
  }
  return true;
}

std::string_view kind_text(Kind kind) {
  switch (kind) {
    case Kind::Count: return "a non-negative integer";
    case Kind::Iri: return "an IRI";
    case Kind::ShapeNode: return "an IRI or blank node";
    case Kind::Literal: return "a literal";
    case Kind::String: return "a string literal";
    case Kind::Boolean: return "an xsd:boolean literal (true or false)";
    case Kind::NodeKind:
      return "one of sh:IRI, sh:BlankNode, sh:Literal, sh:BlankNodeOrIRI, sh:BlankNodeOrLiteral, "
             "sh:IRIOrLiteral";
    case Kind::Any: return "any term";
  }
  return "";
}

std::string shown(const rdf::Term& term) { return rdf::term_ntriples(term, rdf::LiteralEscapes::Full); }

std::string parameter_name(const rdf::Term& parameter) {
  return "sh:" + std::string(parameter.value().substr(kShaclNamespace.size()));
}

void report(LoweringContext& ctx, const rdf::Term& node, std::string message) {
  push_lowering_diagnostic(ctx, DiagnosticKind::Error, std::move(message), node);
}

// The texts are built only for a value that breaks its rule.
void check_value(LoweringContext& ctx, const rdf::Term& node, const Rule& rule,
                 const rdf::Term& value) {
  if (!rule.list) {
    if (!fits(rule.kind, value)) {
      report(ctx, node, parameter_name(*rule.parameter) + " value " + shown(value) + " is not " +
                            std::string(kind_text(rule.kind)));
    }
    return;
  }
  // The structure comes first: read_rdf_list would quietly stop at a broken node or a loop, and
  // members past it would go unchecked.
  if (auto problem = rdf_list_problem(ctx.document, value)) {
    report(ctx, node, parameter_name(*rule.parameter) + " value " + shown(value) +
                          " is not a well-formed list: " + *problem);
    return;
  }
  // Any member is allowed, so once the list is known to be well formed there is no need to walk it
  // again.
  if (rule.kind == Kind::Any) return;
  // Each wrong member gets its own diagnostic, so a list with two bad members gives two.
  for (const rdf::Term& member : read_rdf_list(ctx.document, value)) {
    if (!fits(rule.kind, member)) {
      report(ctx, node, parameter_name(*rule.parameter) + " member " + shown(member) + " is not " +
                            std::string(kind_text(rule.kind)));
    }
  }
}

// Gathers the values from the whole view, not just those met so far, so the single report names
// them all, for example "sh:minCount has more than one value" followed by both literals. The
// caller sees to it that this runs once for each parameter.
void check_single(LoweringContext& ctx, const rdf::Term& node, const NodeView& view,
                  const rdf::Term& parameter) {
  std::string values;
  for (const rdf::Term& value : view.all(parameter)) {
    values += (values.empty() ? "" : ", ") + shown(value);
  }
  report(ctx, node, parameter_name(parameter) + " has more than one value (" + values + ")");
}

// A pattern that does not compile would fail every value in silence (and
// make sh:not hold): it is an error of the shapes graph, as are unknown flags.
void check_patterns(LoweringContext& ctx, const rdf::Term& node, const NodeView& view) {
  const Vocabulary& v = vocabulary();
  auto flags = view.first(v.flags);
  // Flags that are no string literal are left out here, as check_value reports their kind. The
  // patterns are then still compiled, without flags.
  std::string_view flag_text = flags && is_string(*flags) ? flags->value() : std::string_view();
  if (auto letter = sparql::unknown_regex_flag(flag_text)) {
    report(ctx, node, "sh:flags value " + shown(*flags) +
                          " is not valid regular expression flags: unknown flag " + *letter);
    // With an unknown flag no pattern can be judged, so the one flags error stands instead of a
    // further error for each pattern.
    return;
  }
  for (const rdf::Term& pattern : view.all(v.pattern)) {
    // check_value has already reported a pattern of the wrong kind.
    if (!is_string(pattern)) continue;
    auto compiled = sparql::Regex::prepare(pattern.value(), flag_text);
    if (compiled->regex) continue;
    // Keeps apart a pattern the engine does not support from one that is malformed, so the text
    // does not call the first one invalid.
    bool unsupported = compiled->fault == sparql::RegexFault::Unsupported;
    report(ctx, node, "sh:pattern value " + shown(pattern) +
                          (unsupported ? " cannot be matched: " : " is not a valid regular expression: ") +
                          compiled->reason);
  }
}

}  // namespace

std::string parameter_value_text(const rdf::Term& value) { return shown(value); }

// Walks the rdf:rest chain from head until rdf:nil and returns the first problem met, so later
// ones stay unmentioned. A head that is rdf:nil is the empty list and passes without a step.
std::optional<std::string> rdf_list_problem(const ParsedRdf& doc, const rdf::Term& head) {
  const Vocabulary& v = vocabulary();
  // Short lists, the usual ones, are walked without a hash set.
  constexpr std::size_t kShort = 16;
  std::vector<rdf::Term> first_nodes;
  std::unordered_set<rdf::Term, rdf::TermHash> later_nodes;
  auto seen_before = [&](const rdf::Term& t) {
    // The first 16 nodes go into the vector and the 17th is the first to enter the set. From then
    // on both must be searched, since the chain may return to a node from either part.
    if (first_nodes.size() < kShort) {
      if (std::find(first_nodes.begin(), first_nodes.end(), t) != first_nodes.end()) return true;
      first_nodes.push_back(t);
      return false;
    }
    if (std::find(first_nodes.begin(), first_nodes.end(), t) != first_nodes.end()) return true;
    return !later_nodes.insert(t).second;
  };
  rdf::Term current = head;
  while (current != v.rdf_nil) {
    // Tested before the node is looked up, so a chain ending in a literal gets this text and not
    // one about missing rdf:first and rdf:rest values.
    if (current.is_literal()) return "a literal " + shown(current) + " where a list node should be";
    // This is also what ends the loop on a cyclic chain: for a, b, a the third step reports a.
    if (seen_before(current)) return "its rdf:rest chain comes back to " + shown(current);
    int firsts = 0, rests = 0;
    rdf::Term rest;
    // Triples are counted instead of asking the graph for one object, which would hide a second
    // rdf:first or rdf:rest.
    for (const rdf::Triple& t : doc.graph.with_subject(current)) {
      if (t.predicate == v.rdf_first) {
        ++firsts;
      } else if (t.predicate == v.rdf_rest) {
        ++rests;
        rest = t.object;
      }
    }
    if (firsts != 1 || rests != 1) {
      return "list node " + shown(current) + " has " + std::to_string(firsts) + " rdf:first and " +
             std::to_string(rests) + " rdf:rest values, not one of each";
    }
    // rest has been assigned, because exactly one rdf:rest was counted.
    current = std::move(rest);
  }
  return std::nullopt;
}

void check_parameter_syntax(LoweringContext& ctx, const rdf::Term& node, const NodeView& view,
                            bool deactivated) {
  // One pass serves all rules. met and repeated are indexed by the rule's position in the table,
  // so two values of one parameter share a bit even when other properties stand between them.
  const RuleTable& table = rule_table();
  // Rules met once, and single-valued rules already reported as repeated.
  std::bitset<64> met, repeated;
  const bool has_path = view.has(vocabulary().path);
  for (const auto& [predicate, value] : view.properties()) {
    if (!predicate.value().starts_with(kShaclNamespace)) continue;
    auto it = table.index.find(predicate);
    // A SHACL predicate without a rule is passed over here without a diagnostic.
    if (it == table.index.end()) continue;
    std::size_t i = it->second;
    // For a deactivated shape only this one rule goes further, so a broken sh:minCount on it gives
    // no error.
    if (deactivated && i != table.deactivated) continue;
    const Rule& rule = table.list[i];
    // There is no jump to the next property, so a value without a path can be reported here and
    // again for its kind.
    if (rule.needs_path && !has_path) {
      report(ctx, node, parameter_name(predicate) + " value " + shown(value) + " is not allowed on a node shape");
    }
    // The first value only sets met, the second reports, and repeated silences the rest. Three
    // sh:minCount values give one report of repetition, while each value still has its kind
    // checked.
    if (rule.single && met[i] && !repeated[i]) {
      repeated[i] = true;
      check_single(ctx, node, view, predicate);
    }
    met[i] = true;
    check_value(ctx, node, rule, value);
  }
  if (!deactivated) check_patterns(ctx, node, view);
}

}  // namespace vezuzo::parse::lower
