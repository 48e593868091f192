/*
 * Turns the triples of one shape into a CompiledShape, and answers class membership over the data
 * by term identifier. compile_shape reads the parameters through the view and lets add_value_tests
 * append the per-value tests. Parameter objects of the wrong kind, such as a literal sh:datatype,
 * are dropped without an error. ClassExtents works apart from this: it looks up its two predicates
 * once, then fills its caches on demand, so its answers hold only while the dataset stays
 * unchanged.
 */
#include "engine/report/compiled_shape.h"

#include "engine/checks/value_pattern.h"
#include "parse/lower/parameter_values.h"
#include "parse/lower/shacl_vocabulary.h"

namespace vezuzo::report {
namespace {

namespace lower = parse::lower;

std::string sh_component(std::string_view local) {
  std::string iri(lower::kShaclNamespace);
  iri += local;
  return iri;
}

// The kinds an sh:nodeKind object allows; empty for an object outside the six.
algebra::NodeKindSet allowed_kinds(const rdf::Term& kind) {
  const auto& vocab = lower::vocabulary();
  // The flags stand for IRI, blank node and literal in that order, so sh:BlankNodeOrLiteral gives
  // {false, true, true}.
  if (kind == vocab.kind_iri) return {true, false, false};
  if (kind == vocab.kind_blank_node) return {false, true, false};
  if (kind == vocab.kind_literal) return {false, false, true};
  if (kind == vocab.kind_blank_node_or_iri) return {true, true, false};
  if (kind == vocab.kind_blank_node_or_literal) return {false, true, true};
  if (kind == vocab.kind_iri_or_literal) return {true, false, true};
  return {};
}

// Works on its own copy, so a caller's vector stays whole unless it is moved in. The remaining
// terms keep their order.
std::vector<rdf::Term> non_literals(std::vector<rdf::Term> terms) {
  std::erase_if(terms, [](const rdf::Term& t) { return t.is_literal(); });
  return terms;
}

// Leaves kind at its default, Type, and parameter null; callers that have a single parameter value
// set it on value_tests.back() right after the push.
ValueTest type_test(std::string_view component, algebra::ValueType::Variant node) {
  ValueTest test;
  test.component = sh_component(component);
  test.type.node = std::move(node);
  return test;
}

// Appends in a fixed order: datatype, node kind, the four bounds, the two lengths, patterns,
// sh:in, sh:languageIn. Moving a block changes the order of results in a report.
void add_value_tests(const parse::ParsedRdf& shapes, const lower::NodeView& view, CompiledShape& out) {
  const auto& vocab = lower::vocabulary();
  for (const rdf::Term& datatype : view.all(vocab.datatype)) {
    if (!datatype.is_iri()) continue;
    out.value_tests.push_back(
        type_test("DatatypeConstraintComponent", algebra::ValueType::Datatype{datatype}));
    out.value_tests.back().parameter = datatype;
  }
  for (const rdf::Term& kind : view.all(vocab.node_kind)) {
    algebra::NodeKindSet allowed = allowed_kinds(kind);
    // An unknown kind adds no test, since a test with no allowed kind would admit no value at all.
    if (allowed.empty()) continue;
    ValueTest test;
    test.kind = ValueTest::Kind::NodeKind;
    test.component = sh_component("NodeKindConstraintComponent");
    test.kinds = allowed;
    test.parameter = kind;
    out.value_tests.push_back(std::move(test));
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
    auto limit = view.first(row.predicate);
    if (!limit || !limit->is_literal()) continue;
    // Fills one end only, so each bound is a test with its own component. With sh:minInclusive 1
    // and sh:maxInclusive 10 there are two tests, and the value 11 breaks just the second.
    algebra::ValueType::NumericRange range;
    (row.lower_end ? range.lo : range.hi) = algebra::Bound{*limit, row.inclusive};
    out.value_tests.push_back(type_test(row.component, range));
    out.value_tests.back().parameter = *limit;
  }
  // Adds at most one test per predicate: an absent limit, a non-literal, or a literal that
  // count_value can't read as a count adds none. sh:minLength 3 sets min to 3 and leaves max as it
  // was.
  auto length = [&](const rdf::Term& predicate, const char* component, bool minimum) {
    auto limit = view.first(predicate);
    if (!limit || !limit->is_literal()) return;
    auto n = lower::count_value(*limit);
    if (!n) return;
    algebra::ValueType::Length test;
    (minimum ? test.min : test.max) = *n;
    out.value_tests.push_back(type_test(component, test));
    out.value_tests.back().parameter = *limit;
  };
  length(vocab.min_length, "MinLengthConstraintComponent", true);
  length(vocab.max_length, "MaxLengthConstraintComponent", false);
  // Each sh:pattern is a constraint of its own, as the algebra road has it.
  auto flags = view.first(vocab.flags);
  // The one sh:flags value applies to each pattern of the shape; a flags object that is not a
  // literal counts as no flags.
  for (const rdf::Term& pattern : view.all(vocab.pattern)) {
    if (!pattern.is_literal()) continue;
    ValueTest test;
    test.kind = ValueTest::Kind::Pattern;
    test.component = sh_component("PatternConstraintComponent");
    test.parameter = pattern;
    // Lowering refused a pattern that does not compile before this runs.
    auto compiled = checks::compile_value_pattern(
        pattern.value(), flags && flags->is_literal() ? flags->value() : std::string_view());
    if (compiled.ok()) test.regex = *compiled;
    out.value_tests.push_back(std::move(test));
  }
  // Each list is a test of its own, so a value must be in all of them. A list without members
  // still adds a test, whose empty set contains no value. Members are moved out of the temporary
  // vector, and duplicates collapse in the set.
  for (const rdf::Term& list : view.all(vocab.in)) {
    ValueTest test;
    test.kind = ValueTest::Kind::In;
    test.component = sh_component("InConstraintComponent");
    for (rdf::Term& member : lower::read_rdf_list(shapes, list)) test.members.insert(std::move(member));
    out.value_tests.push_back(std::move(test));
  }
  for (const rdf::Term& list : view.all(vocab.language_in)) {
    algebra::ValueType::LangIn test;
    for (const rdf::Term& member : lower::read_rdf_list(shapes, list)) {
      if (member.is_literal()) test.ranges.emplace_back(member.value());
    }
    out.value_tests.push_back(type_test("LanguageInConstraintComponent", std::move(test)));
  }
}

}  // namespace

CompiledShape compile_shape(const parse::ParsedRdf& shapes, const lower::NodeView& view) {
  const auto& vocab = lower::vocabulary();
  CompiledShape out;
  out.deactivated = view.is_true(vocab.deactivated);
  auto severity = view.first(vocab.severity);
  // A missing severity, or one that is not an IRI, falls back to sh:Violation.
  out.severity = severity && severity->is_iri() ? std::string(severity->value()) : sh_component("Violation");
  out.messages = view.all(vocab.message);
  out.min_count = view.integer(vocab.min_count);
  out.max_count = view.integer(vocab.max_count);
  out.has_values = view.all(vocab.has_value);
  out.closed = lower::is_true_literal(view.first(vocab.closed));
  // Records only that a pair constraint is present; the compared properties are not kept, so a
  // check of them has to read the shape again.
  out.property_pairs = view.has(vocab.equals) || view.has(vocab.disjoint) || view.has(vocab.less_than) ||
                       view.has(vocab.less_than_or_equals);
  auto unique_lang = view.first(vocab.unique_lang);
  out.unique_lang = unique_lang && lower::unique_lang_value(*unique_lang);
  out.qualified_disjoint = lower::is_true_literal(view.first(vocab.qualified_value_shapes_disjoint));
  out.qualified_shapes = non_literals(view.all(vocab.qualified_value_shape));
  out.qualified_min = view.integer(vocab.qualified_min_count);
  out.qualified_max = view.integer(vocab.qualified_max_count);
  out.classes = view.all(vocab.class_);
  add_value_tests(shapes, view, out);
  // Keeps one entry per list, because two sh:or lists are two constraints: (A B) and (C) become
  // {{A, B}, {C}}. An entry stays even when dropping its literals leaves it empty.
  auto lists = [&](const rdf::Term& predicate) {
    std::vector<std::vector<rdf::Term>> all;
    for (const rdf::Term& list : view.all(predicate)) all.push_back(non_literals(lower::read_rdf_list(shapes, list)));
    return all;
  };
  out.and_lists = lists(vocab.and_);
  out.or_lists = lists(vocab.or_);
  out.xone_lists = lists(vocab.xone);
  out.not_shapes = non_literals(view.all(vocab.not_));
  out.node_shapes = non_literals(view.all(vocab.node));
  out.properties = non_literals(view.all(vocab.property));
  out.expressions = view.all(vocab.expression);
  return out;
}

// Either identifier stays unset when the dictionary lacks the term, and the scans below must not
// run with an unset one.
ClassExtents::ClassExtents(const dataset::FrozenDataset& dataset) : dataset_(dataset) {
  const auto& vocab = lower::vocabulary();
  type_ = dataset.dictionary().find_term_id(vocab.rdf_type);
  sub_class_of_ = dataset.dictionary().find_term_id(vocab.rdfs_sub_class_of);
}

// Walks rdfs:subClassOf backwards from cls. If B is a subclass of A and C of B, asking for A
// visits B, then C, and gives {A, B, C}. The sets sit behind unique_ptr so that their addresses
// survive growth of the map, since by_term_ keeps raw pointers to them.
const dataset::TermIdSet* ClassExtents::subclasses(dataset::TermId cls) {
  auto& slot = subclasses_[cls];
  if (slot) return slot.get();
  slot = std::make_unique<dataset::TermIdSet>();
  slot->insert(cls);
  // An unset predicate is a wildcard in scan_pattern, so without this return the subject of any
  // triple pointing at the class would count as a subclass.
  if (!sub_class_of_) return slot.get();
  std::vector<dataset::TermId> frontier{cls};
  while (!frontier.empty()) {
    const dataset::TermId next = frontier.back();
    frontier.pop_back();
    dataset::TripleCursor c = dataset_.scan_pattern({std::nullopt, sub_class_of_, next}, std::nullopt);
    for (dataset::IdTriple t; c.next(t);) {
      // Only a newly inserted subject goes on the frontier, which makes the walk end on subclass
      // cycles.
      if (slot->insert(t.subject).second) frontier.push_back(t.subject);
    }
  }
  return slot.get();
}

const dataset::TermIdSet* ClassExtents::members_of(const rdf::Term& cls) {
  // The null entry is a cached answer too: a class the data lacks is looked up in the dictionary
  // once.
  auto [slot, fresh] = by_term_.try_emplace(cls, nullptr);
  if (fresh) {
    if (auto id = dataset_.dictionary().find_term_id(cls)) slot->second = subclasses(*id);
  }
  return slot->second;
}

// A value without an identifier occurs in no data triple, so it has no type and is no instance.
bool ClassExtents::is_instance(const rdf::Term& value, const rdf::Term& cls) {
  auto value_id = dataset_.dictionary().find_term_id(value);
  return value_id && is_instance(*value_id, cls);
}

bool ClassExtents::is_instance(dataset::TermId value, const rdf::Term& cls) {
  // As in subclasses, an unset predicate would match every triple of the value, not just its
  // types.
  if (!type_) return false;
  const dataset::TermIdSet* members = members_of(cls);
  if (!members) return false;
  dataset::TripleCursor c = dataset_.scan_pattern({value, type_, std::nullopt}, std::nullopt);
  for (dataset::IdTriple t; c.next(t);) {
    if (members->contains(t.object)) return true;
  }
  return false;
}

}  // namespace vezuzo::report
