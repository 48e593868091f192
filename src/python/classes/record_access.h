#pragma once
// Runs a getter or slot body on an instance's record under a shared borrow.

#include <utility>

#include "python/frame/adapters.h"
#include "python/frame/borrow.h"
#include "python/frame/class_table.h"

namespace vezuzo::python::classes {

// fn: (Record&) -> frame::Result<frame::PyRef>.
template <class Record, class Fn>
PyObject* with_record(PyObject* self, Fn&& fn) {
  return frame::object_frame([&]() -> frame::Result<frame::PyRef> {
    PY_ASSIGN_OR_RETURN(frame::Borrow borrow, frame::Borrow::shared(frame::borrow_flag_of<Record>(self)));
    return fn(frame::record_of<Record>(self));
  });
}

// fn: (Record&) -> bool, for __bool__.
template <class Record, class Fn>
int truth_of(PyObject* self, Fn&& fn) {
  return frame::value_frame<int>(-1, [&]() -> frame::Result<int> {
    PY_ASSIGN_OR_RETURN(frame::Borrow borrow, frame::Borrow::shared(frame::borrow_flag_of<Record>(self)));
    return fn(frame::record_of<Record>(self)) ? 1 : 0;
  });
}

}  // namespace vezuzo::python::classes
