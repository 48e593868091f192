#pragma once
// The algebra path's result classes: AlgebraResult holds Violation objects,
// each Violation its Reason objects, each Reason a Constraint object and,
// for failed SPARQL-based constraints, a SparqlDiagnostic object. The data
// is turned into plain records first (lock released) and into objects last
// (lock held). Read-only; made only by the module.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/flat_hash_table.h"

#include "algebra/schema.h"
#include "algebra/shape.h"
#include "engine/shape_eval/violations.h"
#include "python/classes/constraint_kind.h"
#include "python/classes/sparql_diagnostic.h"
#include "python/frame/class_table.h"
#include "python/frame/once_text.h"
#include "rdf/triple.h"

namespace vezuzo::python::classes {

struct ConstraintRecord {
  algebra::Shape node;
  std::string render;
  std::string definition;
  std::string definition_pretty;
  std::uint32_t id = 0;
  ConstraintKindField kind{0};
};

struct ReasonData {
  std::string value;
  std::optional<std::string> path;
  std::string message;
  std::optional<std::string> author_message;
  std::string severity;
  std::shared_ptr<const ConstraintRecord> constraint;
  std::uint32_t constraint_id = 0;
  std::uint64_t statement_id = 0;
  std::optional<std::uint64_t> observed_count;
  std::optional<SparqlDiagnosticRecord> sparql_diagnostic;
};

struct ViolationData {
  std::string focus_node;
  std::uint64_t statement_id = 0;
  std::uint32_t constraint_id = 0;
  std::optional<std::string> shape_name;
  std::string severity;
  std::vector<ReasonData> reasons;
};

struct ReasonRecord {
  std::string value;
  std::optional<std::string> path;
  std::string message;
  std::optional<std::string> author_message;
  std::string severity;
  frame::PyRef constraint;
  ConstraintKindField kind{0};
  std::uint32_t constraint_id = 0;
  std::uint64_t statement_id = 0;
  std::optional<std::uint64_t> observed_count;
  frame::PyRef sparql_diagnostic;  // empty: None
};

struct ViolationRecord {
  std::string focus_node;
  std::uint64_t statement_id = 0;
  std::uint32_t constraint_id = 0;
  std::optional<std::string> shape_name;
  std::string severity;
  std::vector<frame::PyRef> reasons;
};

struct AlgebraResultRecord {
  std::vector<std::string> diagnostics;
  std::vector<frame::PyRef> violations;
  std::vector<rdf::Triple> inferred;
  frame::OnceText results_text;
  frame::OnceText inferred_ntriples;
  bool conforms = true;
};

// What a run gives before any object is made.
struct AlgebraOutcome {
  std::vector<std::string> diagnostics;
  std::vector<ViolationData> violations;
  std::vector<rdf::Triple> inferred;
  bool conforms = true;
};

extern frame::ClassDef constraint_class;
extern frame::ClassDef reason_class;
extern frame::ClassDef violation_class;
extern frame::ClassDef algebra_result_class;

// A run's many reasons name the same few constraints: their records (texts
// rendered once) and their objects are made once per constraint and shared.
using ConstraintRecords = base::FlatHashMap<algebra::ShapeId, std::shared_ptr<const ConstraintRecord>>;
using ConstraintObjects = base::FlatHashMap<const ConstraintRecord*, frame::PyRef>;

// Plain records (no lock needed). Ids refer to `schema`; an id outside its
// arena is a broken invariant.
ConstraintRecord constraint_record(const algebra::Schema& schema, algebra::ShapeId id);
ViolationData violation_data(const shape_eval::Violation& violation, const algebra::Schema& schema,
                             ConstraintRecords& records);

// Objects (lock held).
frame::Result<frame::PyRef> constraint_to_py(const algebra::Schema& schema, algebra::ShapeId id);
frame::Result<frame::PyRef> reason_to_py(ReasonData data, ConstraintObjects& objects);
frame::Result<frame::PyRef> violation_to_py(ViolationData data, ConstraintObjects& objects);
frame::Result<frame::PyRef> algebra_result_to_py(AlgebraOutcome outcome);

}  // namespace vezuzo::python::classes
