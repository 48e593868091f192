#pragma once
// The Python class PropertyWitness: what a property shape reached at a focus
// node that conformed, with terms as N-Triples texts. Read-only; made only
// by the module.

#include <string>
#include <vector>

#include "python/frame/class_table.h"

namespace vezuzo::python::classes {

struct PropertyWitnessRecord {
  std::string focus;
  std::string shape;
  std::string key;
  std::vector<std::string> values;
};

extern frame::ClassDef property_witness_class;

}  // namespace vezuzo::python::classes
