#pragma once
// The Python classes PreparedValidator (one shapes graph compiled once, then
// any number of data graphs validated against it, from several threads at
// once: each call opens its own session) and PropertyWitness (what a
// property shape reached at a focus node that conformed).

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/shape_eval/preparation.h"
#include "python/frame/class_table.h"

namespace vezuzo::python::classes {

struct PreparedValidatorRecord {
  std::optional<std::string> base;
  shape_eval::SharedPreparation preparation;
};

struct PropertyWitnessRecord {
  std::string focus;
  std::string shape;
  std::string key;
  std::vector<std::string> values;
};

extern frame::ClassDef prepared_validator_class;
extern frame::ClassDef property_witness_class;

}  // namespace vezuzo::python::classes
