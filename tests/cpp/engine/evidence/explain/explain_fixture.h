#pragma once
// Turtle in, the authored schema of a compiled preparation and a data graph
// out, for the witness tests.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "engine/shape_eval/preparation.h"
#include "engine/evidence/json/evidence_json.h"
#include "parse/rdf_loader.h"
#include "support/turtle_fixture.h"

namespace vezuzo::evidence::testing {

using test_support::kPrologue;
using test_support::turtle;
using test_support::ex;

inline shape_eval::SharedPreparation compile(std::string_view shapes) {
  shape_eval::CompileResult compiled = shape_eval::compile_preparation(turtle(shapes));
  EXPECT_TRUE(compiled.ok()) << (compiled.ok() ? "" : compiled.error->text());
  return compiled.preparation;
}

template <class T>
std::string json_of(const T& value) {
  std::string out;
  evidence::json::serialize_json(value, out);
  return out;
}

}  // namespace vezuzo::evidence::testing
