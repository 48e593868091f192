#pragma once
// Taking graph inputs from Python arguments (lock held). `data`/`shapes`:
// bytes (held, read in place) or bytearray (copied now, so later changes
// cannot reach the load); `data_path`/`shapes_path`: str, kept as the file
// system's bytes of the name. None or omitted: absent. Any other type is the
// downcast TypeError naming the argument.

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "engine/session/validation_request.h"
#include "python/frame/call_error.h"
#include "python/inputs/graph_input.h"

namespace vezuzo::python::inputs {

frame::Result<std::optional<InputBytes>> bytes_argument(std::string_view name, PyObject* slot);
frame::Result<std::optional<std::string>> path_argument(std::string_view name, PyObject* slot);

// An engine or input error as the pending ValueError carrying its text.
inline frame::CallError value_error_from_message(base::Error error) {
  return frame::CallError::value_error(std::move(error.message));
}

template <class T>
frame::Result<T> or_value_error(base::Result<T> result) {
  if (result.ok()) return std::move(result).value();
  return value_error_from_message(result.take_error());
}

// A front-door error as the ValueError carrying its text. A load error also
// sets `input` ("data" or "shapes"), `path` (str, the caller's own, or
// None for bytes), `line` and `column` (int, 1-based, or None) and `reason`
// (str) on the exception; entry names matching no shape set `unmatched`
// (list of str, the names as given). Other errors set none of them.
frame::CallError request_error(vezuzo::session::RequestError error);

template <class T>
frame::Result<T> or_request_error(vezuzo::session::RequestResult<T> result) {
  if (result.ok()) return std::move(result).value();
  return request_error(result.take_error());
}

}  // namespace vezuzo::python::inputs
