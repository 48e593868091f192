/*
 * Gives Python read-only views of four evidence records and builds the target record from a
 * statement's selector. Each class pairs a getter table over the record's fields with a repr that
 * fetches the record through with_record and returns a short summary as Python text. Kinds are
 * held as numbers and turned into names only when shown. target_view is the one function here that
 * fills a record; the other three kinds are only read.
 */
#include "python/classes/evidence_atoms.h"

#include "algebra/render/compact_notation.h"
#include "base/quoted_text.h"
#include "python/classes/record_access.h"
#include "python/frame/field_getters.h"
#include "python/frame/shown_term.h"
#include "rdf/write/ntriples_writer.h"

namespace vezuzo::python::classes {
namespace {

using frame::field_getter;
using base::quote_text;

// The number indexes Def's member table without a range check, so it must be a valid member number
// of that same enumeration. With TargetKindField{3}, for example, the result is "Node". The
// std::string result also lets the repr functions join it to literals with +.
template <frame::EnumDef& Def>
std::string member_name(frame::MemberNumber<Def> field) {
  return std::string(Def.members()[field.number]);
}

// ---- WitnessAtom ----

PyObject* witness_atom_repr(PyObject* self) {
  return with_record<WitnessAtomRecord>(self, [](WitnessAtomRecord& r) {
    // Only the kind and detail are shown; path, value and the constraint fields have to be read
    // through their getters. The detail goes through quote_text because it is free text inside a
    // one-line summary.
    return frame::to_python("WitnessAtom(kind=" + member_name(r.kind) + ", detail=" + quote_text(r.detail) + ")");
  });
}

// The null third column means there is no setter, so Python raises AttributeError on assignment.
// The all-null last row ends the table: CPython scans until it finds a null name, so new entries
// must go above it.
PyGetSetDef witness_atom_getters[] = {
    {"kind", field_getter<&WitnessAtomRecord::kind>, nullptr, nullptr, nullptr},
    {"evidence_kind", field_getter<&WitnessAtomRecord::evidence_kind>, nullptr, nullptr, nullptr},
    {"constraint_id", field_getter<&WitnessAtomRecord::constraint_id>, nullptr, nullptr, nullptr},
    {"constraint_kind", field_getter<&WitnessAtomRecord::constraint_kind>, nullptr, nullptr, nullptr},
    {"path", field_getter<&WitnessAtomRecord::path>, nullptr, nullptr, nullptr},
    {"value", field_getter<&WitnessAtomRecord::value>, nullptr, nullptr, nullptr},
    {"detail", field_getter<&WitnessAtomRecord::detail>, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

const PyType_Slot witness_atom_slots[] = {{Py_tp_repr, reinterpret_cast<void*>(&witness_atom_repr)}};

// ---- SatAtom ----

PyObject* sat_atom_repr(PyObject* self) {
  return with_record<SatAtomRecord>(self, [](SatAtomRecord& r) {
    return frame::to_python("SatAtom(kind=" + member_name(r.kind) + ", detail=" + quote_text(r.detail) + ")");
  });
}

// Same shape as the WitnessAtom table but without constraint_id and constraint_kind, which
// SatAtomRecord does not hold.
PyGetSetDef sat_atom_getters[] = {
    {"kind", field_getter<&SatAtomRecord::kind>, nullptr, nullptr, nullptr},
    {"evidence_kind", field_getter<&SatAtomRecord::evidence_kind>, nullptr, nullptr, nullptr},
    {"path", field_getter<&SatAtomRecord::path>, nullptr, nullptr, nullptr},
    {"value", field_getter<&SatAtomRecord::value>, nullptr, nullptr, nullptr},
    {"detail", field_getter<&SatAtomRecord::detail>, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

const PyType_Slot sat_atom_slots[] = {{Py_tp_repr, reinterpret_cast<void*>(&sat_atom_repr)}};

// ---- MissingObligation ----

PyObject* missing_obligation_repr(PyObject* self) {
  return with_record<MissingObligationRecord>(self, [](MissingObligationRecord& r) {
    // The missing count is a plain number and needs no quoting. The observed and required counts
    // are left out, since the deficit alone says how many values are lacking.
    return frame::to_python("MissingObligation(node=" + quote_text(r.node) + ", path=" + quote_text(r.path) +
                            ", missing=" + std::to_string(r.missing) + ")");
  });
}

// The getters return the three counts as stored and do not recompute them, so whoever fills the
// record must keep missing equal to required_count - observed_count: with 1 observed and 3
// required, it holds 2.
PyGetSetDef missing_obligation_getters[] = {
    {"constraint_id", field_getter<&MissingObligationRecord::constraint_id>, nullptr, nullptr, nullptr},
    {"node", field_getter<&MissingObligationRecord::node>, nullptr, nullptr, nullptr},
    {"path", field_getter<&MissingObligationRecord::path>, nullptr, nullptr, nullptr},
    {"observed_count", field_getter<&MissingObligationRecord::observed_count>, nullptr, nullptr, nullptr},
    {"required_count", field_getter<&MissingObligationRecord::required_count>, nullptr, nullptr, nullptr},
    {"missing", field_getter<&MissingObligationRecord::missing>, nullptr, nullptr, nullptr},
    {"qualifier", field_getter<&MissingObligationRecord::qualifier>, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

const PyType_Slot missing_obligation_slots[] = {{Py_tp_repr, reinterpret_cast<void*>(&missing_obligation_repr)}};

// ---- Target ----

PyObject* target_repr(PyObject* self) {
  return with_record<TargetRecord>(self, [](TargetRecord& r) {
    return frame::to_python("Target(kind=" + member_name(r.kind) + ", render=" + quote_text(r.render) + ")");
  });
}

// str() gives the bare rendered selector, while repr() wraps the same text in quotes and adds the
// kind.
PyObject* target_str(PyObject* self) {
  return with_record<TargetRecord>(self, [](TargetRecord& r) { return frame::to_python(r.render); });
}

PyGetSetDef target_getters[] = {
    {"kind", field_getter<&TargetRecord::kind>, nullptr, nullptr, nullptr},
    {"value", field_getter<&TargetRecord::value>, nullptr, nullptr, nullptr},
    {"path", field_getter<&TargetRecord::path>, nullptr, nullptr, nullptr},
    {"render", field_getter<&TargetRecord::render>, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// Target is the one class here with its own str slot; for a type that defines only repr, Python's
// str() falls back to repr.
const PyType_Slot target_slots[] = {
    {Py_tp_repr, reinterpret_cast<void*>(&target_repr)},
    {Py_tp_str, reinterpret_cast<void*>(&target_str)},
};

}  // namespace

// The class definitions stand outside the unnamed namespace because the header declares them
// extern, while the tables and functions they point to stay private to this file.
frame::ClassDef witness_atom_class = frame::ClassDef::of<WitnessAtomRecord>({
    .name = "WitnessAtom",
    .doc = "One failing leaf of a witness, flattened. The AND/OR structure is preserved\n"
           "in `explain`; this is the bag of leaves a driver can scan.",
    .slots = witness_atom_slots,
    .getters = witness_atom_getters,
});

frame::ClassDef sat_atom_class = frame::ClassDef::of<SatAtomRecord>({
    .name = "SatAtom",
    .doc = "One holding leaf of a satisfaction trace, flattened: the satisfaction-side\n"
           "dual of [`WitnessAtom`].",
    .slots = sat_atom_slots,
    .getters = sat_atom_getters,
});

frame::ClassDef missing_obligation_class = frame::ClassDef::of<MissingObligationRecord>({
    .name = "MissingObligation",
    .doc = "One cardinality deficit, with everything needed to describe the edge that\n"
           "would close it: `node` has `observed_count` values along `path` satisfying\n"
           "`qualifier`, and needs `required_count`.",
    .slots = missing_obligation_slots,
    .getters = missing_obligation_getters,
});

frame::ClassDef target_class = frame::ClassDef::of<TargetRecord>({
    .name = "Target",
    .doc = "A statement's target selector decomposed for inspection: a [`TargetKind`]\n"
           "discriminant plus the salient terms, alongside the rendered string.",
    .slots = target_slots,
    .getters = target_getters,
});

// Tests the selector's forms in turn and fills only the fields that form has: value for kinds 0 to
// 3, path for kind 4 and for a class target written as a path. The kind numbers are positions in
// the TargetKind name table, so the two must change together.
TargetRecord target_view(const algebra::Statement& statement, const algebra::Schema& schema) {
  const algebra::Selector& selector = statement.selector;
  TargetRecord view;
  // Set before the branches, so the rendering is present for each kind, including the last one,
  // which has nothing else to show.
  view.render = algebra::render_target(selector, schema.arena, schema.prefixes);
  auto rendered_path = [&](const algebra::Selector::HasPath& has_path) {
    return algebra::render_path(has_path.path, schema.prefixes);
  };
  // This test must come before the HasPath one: a class target can itself be a HasPath selector,
  // and in the other order it would be reported as kind 4, Path, with no class in value.
  if (std::optional<rdf::Term> cls = selector.class_target(schema.arena)) {
    view.kind = TargetKindField{0};
    view.value = frame::shown_term(*cls);
    // The path is kept beside the class when the selector has one; otherwise it stays empty.
    if (const auto* has_path = selector.get<algebra::Selector::HasPath>()) view.path = rendered_path(*has_path);
  } else if (const auto* out = selector.get<algebra::Selector::HasOut>()) {
    view.kind = TargetKindField{1};
    view.value = frame::shown_term(out->iri);
  } else if (const auto* in = selector.get<algebra::Selector::HasIn>()) {
    view.kind = TargetKindField{2};
    view.value = frame::shown_term(in->iri);
  } else if (const auto* node = selector.get<algebra::Selector::IsConst>()) {
    view.kind = TargetKindField{3};
    view.value = frame::shown_term(node->term);
  } else if (const auto* has_path = selector.get<algebra::Selector::HasPath>()) {
    // Reached only by paths that class_target did not recognise, so there is no single term to put
    // in value.
    view.kind = TargetKindField{4};
    view.path = rendered_path(*has_path);
  } else {
    // Whatever matched none of the forms above lands here as Sparql, so a new selector form needs
    // its own branch before this one.
    view.kind = TargetKindField{5};
  }
  return view;
}

}  // namespace vezuzo::python::classes
