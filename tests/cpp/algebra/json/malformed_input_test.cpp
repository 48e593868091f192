// Every node of a written schema replaced, one at a time, by a value of each
// JSON kind: the readers answer with a value or an error, never an exception
// or a crash, on both ways of reading.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "algebra/json/buffered_content.h"
#include "algebra/json/deserialize.h"
#include "algebra/json/serialize.h"
#include "algebra/json/sample_values.h"

namespace vezuzo::algebra::json {
namespace {

// Lists the node itself before its children, so containers are replaced as a whole as well as
// their leaves. The first call passes an empty pointer, which stands for the root.
void collect_pointers(const JsonValue& node, const JsonValue::json_pointer& at,
                      std::vector<JsonValue::json_pointer>& out) {
  out.push_back(at);
  if (node.is_array()) {
    for (std::size_t i = 0; i < node.size(); ++i) collect_pointers(node[i], at / i, out);
  } else if (node.is_object()) {
    for (const auto& [key, value] : node.items()) collect_pointers(value, at / key, out);
  }
}

// Twelve values covering each JSON kind, with empty and filled containers. "Top" and {"Top":null}
// are valid shapes, so some replacements may fit where they land.
std::vector<JsonValue> odd_values() {
  return {nullptr,
          true,
          7,
          -1,
          1.5,
          "x",
          "Top",
          JsonValue::array(),
          JsonValue::array({1, 2, 3}),
          JsonValue::object(),
          JsonValue{{"a", 1}, {"b", 2}},
          JsonValue{{"Top", nullptr}}};
}

TEST(AlgebraJsonMalformed, EveryNodeReplacedInASchemaTree) {
  const JsonValue tree = serialize_value(testing::sample_schema());
  std::vector<JsonValue::json_pointer> pointers;
  collect_pointers(tree, JsonValue::json_pointer(), pointers);
  // Guards the test itself: if the sample shrank, the loops would still pass while covering
  // little. At this size there are more than 3600 reads.
  ASSERT_GT(pointers.size(), 300u);
  std::size_t refused = 0;
  for (const auto& pointer : pointers) {
    for (const JsonValue& odd : odd_values()) {
      // A new copy for each replacement, so that exactly one node differs from the valid tree.
      JsonValue mutated = tree;
      mutated[pointer] = odd;
      SCOPED_TRACE(pointer.to_string() + " = " + odd.dump());
      EXPECT_NO_THROW({
        auto read = deserialize<Schema>(std::move(mutated));
        if (!read.ok()) ++refused;
      });
    }
  }
  // With twelve values per node, this asks for more than one refusal per node on average, so a
  // reader that accepted everything would fail.
  EXPECT_GT(refused, pointers.size());
}

TEST(AlgebraJsonMalformed, EveryNodeReplacedInBufferedShapes) {
  // Kept in a variable because the loop walks shapes that live inside it.
  Schema schema = testing::sample_schema();
  for (const Shape& shape : schema.arena.shapes()) {
    const JsonValue tree = serialize_value(shape);
    std::vector<JsonValue::json_pointer> pointers;
    collect_pointers(tree, JsonValue::json_pointer(), pointers);
    for (const auto& pointer : pointers) {
      for (const JsonValue& odd : odd_values()) {
        JsonValue mutated = tree;
        mutated[pointer] = odd;
        SCOPED_TRACE(pointer.to_string() + " = " + odd.dump());
        // Either outcome is fine here; the check is only that the read returns without throwing.
        EXPECT_NO_THROW({
          auto read = deserialize_content<Shape>(BufferedContent::capture(std::move(mutated)));
          (void)read;
        });
      }
    }
  }
}

}  // namespace
}  // namespace vezuzo::algebra::json
