#pragma once
// The Python class PreparedValidator: one shapes graph compiled once, then
// any number of data graphs validated against it, from several threads at
// once: each call opens its own session.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/shape_eval/preparation.h"
#include "python/classes/report_terms.h"
#include "python/frame/class_table.h"

namespace vezuzo::python::calls {

struct PreparedValidatorRecord {
  std::optional<std::string> base;
  shape_eval::SharedPreparation preparation;
  // Blank-node labels the compilation drew: each call draws after them.
  std::uint64_t labels_drawn = 0;
  // The labels the shapes document wrote, when asked to keep them: every
  // report names the shapes' nodes by them.
  std::shared_ptr<const classes::LabelMap> shapes_labels;
};

extern frame::ClassDef prepared_validator_class;

}  // namespace vezuzo::python::calls
