/*
 * Builds both strings before the tuple, so a failed conversion returns early with no half-filled
 * tuple.
 */
#include "python/frame/field_getters.h"

namespace vezuzo::python::frame {

Result<PyRef> to_python(const TextPair& pair) {
  PY_ASSIGN_OR_RETURN(PyRef first, to_python(pair.first));
  PY_ASSIGN_OR_RETURN(PyRef second, to_python(pair.second));
  PY_ASSIGN_OR_RETURN(PyRef tuple, checked(PyTuple_New(2)));
  // PyTuple_SetItem steals the item, hence release().
  PyTuple_SetItem(tuple.get(), 0, first.release());
  PyTuple_SetItem(tuple.get(), 1, second.release());
  return tuple;
}

}  // namespace vezuzo::python::frame
