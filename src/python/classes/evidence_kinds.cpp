/*
 * Defines the five Python enumerations used by the evidence and repair classes. Each is built from
 * an array of names in which a member's position is its number, so the order of the arrays is a
 * contract with the code that stores those numbers. EvidenceKind goes further than the others: a
 * second, parallel array supplies its str() text, and a status getter splits its members into
 * passing and failing ones.
 */
#include "python/classes/evidence_kinds.h"

#include <iterator>

#include "python/frame/adapters.h"

namespace vezuzo::python::classes {
namespace {

// target_view writes these positions as literal numbers, 0 for Class up to 5 for Sparql, so
// reordering the names would silently relabel targets.
constexpr const char* kTargetKinds[] = {"Class", "SubjectsOf", "ObjectsOf", "Node", "Path", "Sparql"};
constexpr const char* kChoiceKinds[] = {"Any", "Repeat"};
constexpr const char* kSatKinds[] = {"Atom", "Match", "Not", "Blocked", "Coinductive"};
// Numbers do not carry over between enumerations, even where names match: CountLow is 3 here and
// 15 in kEvidenceKinds.
constexpr const char* kWitnessKinds[] = {"Atom", "Relational", "Closed", "CountLow", "CountHigh", "Not", "Opaque"};
// The first nine names are satisfaction kinds and the last nine failure kinds, each in the order
// of the engine's variant index. Failure index 0 becomes 9 + 0 = 9, AtomFailed, and index 8
// becomes 17, Opaque.
constexpr const char* kEvidenceKinds[] = {
    "Irrefutable", "AtomHeld",  "AllHeld",   "AnyHeld", "CountHeld", "AllValuesHeld",
    "NotHeld",     "Blocked",   "Coinductive", "AtomFailed", "RelationalFailed", "ClosedFailed",
    "NotFailed",   "AllFailed", "AnyFailed", "CountLow", "CountHigh", "Opaque"};
constexpr const char* kEvidenceKindTexts[] = {
    "irrefutable", "atom_held",  "all_held",   "any_held", "count_held", "all_values_held",
    "not_held",    "blocked",    "coinductive", "atom_failed", "relational_failed", "closed_failed",
    "not_failed",  "all_failed", "any_failed", "count_low", "count_high", "opaque"};
// This compares lengths only. Two swapped entries would still compile and give a member the wrong
// text, so edit both arrays together.
static_assert(std::size(kEvidenceKinds) == std::size(kEvidenceKindTexts));

constexpr const char kTargetKindDoc[] =
    "What a statement's target selector picks out \xe2\x80\x94 the enumerated discriminant of\n"
    "[`Target`]. `Class` is an `sh:targetClass`/implicit class target;\n"
    "`SubjectsOf`/`ObjectsOf` are `sh:targetSubjectsOf`/`sh:targetObjectsOf`;\n"
    "`Node` an `sh:targetNode`; `Path` a generic path target; `Sparql` a\n"
    "SPARQL-based target.";
constexpr const char kChoiceKindDoc[] =
    "The kind of decision point in a [`RepairTree`] \xe2\x80\x94 the enumerated discriminant\n"
    "of [`Choice`]. `Any` is a disjunction (pick one branch); `Repeat` a bounded\n"
    "repetition (pick a count).";
constexpr const char kSatKindDoc[] =
    "The kind of a holding satisfaction leaf \xe2\x80\x94 the enumerated discriminant of\n"
    "[`SatAtom`]. `Match` is a value that satisfied a counted path; `Blocked` a\n"
    "leaf that holds but exposes no enumerable value set (closed / relational /\n"
    "opaque SPARQL); `Coinductive` a gfp back-edge assumed true.";
constexpr const char kWitnessKindDoc[] =
    "The kind of a failing witness leaf \xe2\x80\x94 the enumerated discriminant of\n"
    "[`WitnessAtom`]. `Not` marks a `\xc2\xac\xcf\x86` that holds and must be falsified; the\n"
    "`Count*` variants an under-/over-satisfied cardinality.";
constexpr const char kEvidenceKindDoc[] =
    "Exact kind of a structured evidence node.\n"
    "Unlike `WitnessKind` and `SatKind`, which classify flattened driver summaries,\n"
    "this enumeration is a one-to-one projection of the engine's evidence grammar.";

PyObject* evidence_kind_str(PyObject* self) {
  return frame::object_frame([self]() -> frame::Result<frame::PyRef> {
    return frame::checked(PyUnicode_FromString(kEvidenceKindTexts[frame::member_number(self)]));
  });
}

PyObject* evidence_kind_status(PyObject* self, void*) {
  return frame::object_frame([self]() -> frame::Result<frame::PyRef> {
    // Coinductive, number 8, is the last member to pass; AtomFailed, number 9, is the first to
    // fail.
    bool passes = frame::member_number(self) < kFirstFailureEvidenceKind;
    return frame::checked(PyUnicode_FromString(passes ? "pass" : "fail"));
  });
}

// The common slots named one by one: another variable's initialiser may not
// have run yet when this one does.
using EvidenceKindSlots = frame::EnumSlots<evidence_kind_enum>;
// Repr, int, comparison and hash are the shared EnumSlots functions; str is this file's own, which
// is why the table is written out here.
PyType_Slot evidence_kind_slots[] = {
    {Py_tp_repr, reinterpret_cast<void*>(&EvidenceKindSlots::repr)},
    {Py_nb_int, reinterpret_cast<void*>(&EvidenceKindSlots::to_int)},
    {Py_tp_richcompare, reinterpret_cast<void*>(&EvidenceKindSlots::richcompare)},
    {Py_tp_hash, reinterpret_cast<void*>(&EvidenceKindSlots::hash)},
    {Py_tp_str, reinterpret_cast<void*>(&evidence_kind_str)},
};

PyGetSetDef evidence_kind_getters[] = {
    {"status", evidence_kind_status, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

}  // namespace

// There is no range check, so the number must be below 18. The result points to a string literal,
// which lives as long as the program and must not be freed.
const char* evidence_kind_text(std::uint8_t number) { return kEvidenceKindTexts[number]; }

frame::EnumDef target_kind_enum("TargetKind", kTargetKindDoc, kTargetKinds,
                                frame::EnumSlots<target_kind_enum>::slots);
frame::EnumDef choice_kind_enum("ChoiceKind", kChoiceKindDoc, kChoiceKinds,
                                frame::EnumSlots<choice_kind_enum>::slots);
frame::EnumDef sat_kind_enum("SatKind", kSatKindDoc, kSatKinds, frame::EnumSlots<sat_kind_enum>::slots);
frame::EnumDef witness_kind_enum("WitnessKind", kWitnessKindDoc, kWitnessKinds,
                                 frame::EnumSlots<witness_kind_enum>::slots);
// Unlike the four above, this one passes its own slot table and a getter table, which adds the
// status property.
frame::EnumDef evidence_kind_enum("EvidenceKind", kEvidenceKindDoc, kEvidenceKinds, evidence_kind_slots,
                                  evidence_kind_getters);

}  // namespace vezuzo::python::classes
