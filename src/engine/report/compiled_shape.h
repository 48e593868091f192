#pragma once
// CompiledShape: what one shape asks of its focus and value nodes, read from
// the shapes graph once per run (compiled_shape caches it in the context), so
// validating the next focus node searches none of the shape's triples again.
// The value tests keep the order in which their results appear, each with
// its component IRI; lists (sh:in, sh:and, ...) are read here too.
// ClassExtents answers sh:class on term identifiers: the data nodes of a
// class are those typed with one of its subclasses (itself included), so
// each class's subclass set is walked once and each value needs one scan of
// its rdf:type objects.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/flat_hash_table.h"
#include "algebra/value_type.h"
#include "engine/dataset/frozen_dataset.h"
#include "parse/lower/reading.h"
#include "parse/parsed_rdf.h"
#include "rdf/term.h"
#include "sparql/eval/functions/regex.h"

namespace vezuzo::report {

// One per-value test that needs no other shape.
struct ValueTest {
  enum class Kind : std::uint8_t { Type, NodeKind, Pattern, In };
  Kind kind = Kind::Type;
  std::string component;  // full IRI
  rdf::Term parameter;    // the parameter value the test checks; null for sh:in, sh:languageIn
  algebra::ValueType type;                         // Type
  algebra::NodeKindSet kinds;                      // NodeKind
  std::shared_ptr<const sparql::Regex> regex;      // Pattern; null when it did not compile
  dataset::TermSet members;                        // In
};

struct CompiledShape {
  bool deactivated = false;
  std::string severity;
  std::vector<rdf::Term> messages;  // the shape's own sh:message objects
  std::optional<std::uint64_t> min_count, max_count;
  std::vector<rdf::Term> has_values;
  bool closed = false;
  // Any of sh:equals, sh:disjoint, sh:lessThan, sh:lessThanOrEquals.
  bool property_pairs = false;
  bool unique_lang = false;
  bool qualified_disjoint = false;
  std::vector<rdf::Term> qualified_shapes;  // non-literal objects only
  std::optional<std::uint64_t> qualified_min, qualified_max;
  std::vector<rdf::Term> classes;
  std::vector<ValueTest> value_tests;
  // Shape members of each list, literals dropped.
  std::vector<std::vector<rdf::Term>> and_lists, or_lists, xone_lists;
  std::vector<rdf::Term> not_shapes, node_shapes;  // non-literal objects only
  std::vector<rdf::Term> properties;               // non-literal objects only
  std::vector<rdf::Term> expressions;
  // Whether check_compiled_values has anything to check.
  bool has_value_checks() const {
    return !classes.empty() || !value_tests.empty() || !and_lists.empty() || !or_lists.empty() ||
           !xone_lists.empty() || !not_shapes.empty() || !node_shapes.empty();
  }
};

CompiledShape compile_shape(const parse::ParsedRdf& shapes, const parse::lower::NodeView& view);

// The sh:class answers over one frozen dataset; a cache filled as classes
// are asked for.
class ClassExtents {
 public:
  explicit ClassExtents(const dataset::FrozenDataset& dataset);
  // Whether value reaches cls along rdf:type/rdfs:subClassOf*.
  bool is_instance(const rdf::Term& value, const rdf::Term& cls);
  bool is_instance(dataset::TermId value, const rdf::Term& cls);

 private:
  const dataset::TermIdSet* subclasses(dataset::TermId cls);
  // The members of a class given by its term; null when the data lacks it.
  const dataset::TermIdSet* members_of(const rdf::Term& cls);

  const dataset::FrozenDataset& dataset_;
  std::optional<dataset::TermId> type_, sub_class_of_;
  base::FlatHashMap<dataset::TermId, std::unique_ptr<dataset::TermIdSet>> subclasses_;
  base::FlatHashMap<rdf::Term, const dataset::TermIdSet*, rdf::TermHash> by_term_;
};

}  // namespace vezuzo::report
