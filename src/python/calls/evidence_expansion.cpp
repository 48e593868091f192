/*
 * Carries one call from Python's argument slots to the engine's expander and back as a str. Both
 * texts become C++ strings while the interpreter lock is held, so the expansion can run without it
 * and touch no Python object. A failure travels as a plain result and turns into an exception only
 * once the lock is held again.
 */
#include "python/calls/evidence_expansion.h"

#include <array>
#include <optional>
#include <string>

#include "engine/evidence/compact/compact.h"
#include "python/frame/adapters.h"
#include "python/frame/arguments.h"
#include "python/frame/conversions.h"
#include "python/frame/field_getters.h"
#include "python/inputs/input_arguments.h"

namespace vezuzo::python::calls {
namespace {

using frame::PyRef;
using frame::Result;

constexpr const char* kExpandParams[] = {"compact", "catalog"};
// The trailing 1 is the number of leading parameters a call must give: compact, but not catalog.
const frame::ArgumentSpec kExpand{"expand_evidence_json", nullptr, kExpandParams, 1};

PyObject* expand_evidence_json(PyObject*, PyObject* args, PyObject* kwargs) {
  return frame::object_frame([&]() -> Result<PyRef> {
    std::array<PyObject*, 2> s{};
    PY_TRY(frame::bind_arguments(kExpand, args, kwargs, s));
    PY_ASSIGN_OR_RETURN(std::string compact, frame::text_argument("compact", s[0], ""));
    PY_ASSIGN_OR_RETURN(std::optional<std::string> catalog, frame::optional_text_argument("catalog", s[1]));
    // Caller text may expand to a great deal (shared nodes), so the work runs
    // without the lock; the engine's budget bounds it.
    base::Result<std::string> expanded = frame::without_lock([&] {
      // A view of the captured string spares a second copy of the catalog, and the string outlives
      // this lambda. An omitted catalog stays nullopt, which keeps it apart from one given as
      // empty text.
      std::optional<std::string_view> catalog_text;
      if (catalog) catalog_text = *catalog;
      return evidence::expand_compact_text(compact, catalog_text);
    });
    PY_ASSIGN_OR_RETURN(std::string text, inputs::or_value_error(std::move(expanded)));
    return frame::to_python(text);
  });
}

}  // namespace

PyMethodDef expand_evidence_json_def = {
    "expand_evidence_json",
    reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(expand_evidence_json)),
    METH_VARARGS | METH_KEYWORDS,
    "expand_evidence_json(compact, catalog=None)\n--\n\n"
    "Restore a run compacted by `EvidenceRun.to_compact_json`.\n\n"
    "`catalog` supplies the constraint catalog for an encoding written with\n"
    "`include_catalog=False`: it is the \"constraints\" value of the run before\n"
    "compaction. Returns the full run as JSON text."};

}  // namespace vezuzo::python::calls
