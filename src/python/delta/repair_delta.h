#pragma once
// RepairDelta: the triples a repair adds and deletes (deletions are applied
// first wherever a delta is applied). Made by RepairDelta.from_ntriples and
// by the repair classes, never by calling the class; never changes.

#include <string_view>

#include "engine/session/session.h"
#include "python/frame/class_table.h"
#include "python/py.h"

namespace vezuzo::python::delta {

struct RepairDeltaRecord {
  session::RepairDelta delta;
};

extern frame::ClassDef repair_delta_class;

frame::Result<frame::PyRef> new_repair_delta(session::RepairDelta delta);

// A RepairDelta argument, borrowed (shared) for the rest of the call; any
// other object is the TypeError naming the parameter.
frame::Result<frame::ClassArgument<RepairDeltaRecord>> delta_argument(std::string_view name, PyObject* slot);

// The triples of an N-Triples document; empty or white-space text gives
// none. ValueError "cannot parse N-Triples: {}" with the reader's reason.
frame::Result<std::vector<rdf::Triple>> parse_ntriples_triples(std::string_view text);

}  // namespace vezuzo::python::delta
