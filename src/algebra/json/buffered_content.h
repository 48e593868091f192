#pragma once
// BufferedContent: a JSON node captured whole because it came before the tag
// that says what it holds (the content member of an evidence record), and the
// readers of algebra values from it. They follow the value-tree readers
// except that a variant without payload also accepts {}, named fields may be
// given by position ({"Count":["Id",null,2,0]}), an over-long sequence fails
// with "invalid length {n}, expected {k} elements in sequence", and an empty
// pair variant fails as a length error. The content is consumed either way.

#include <vector>

#include "algebra/node_expr.h"
#include "algebra/path.h"
#include "algebra/shape.h"
#include "algebra/shape_id.h"
#include "algebra/severity.h"
#include "algebra/sparql_constraint.h"
#include "algebra/value_type.h"
#include "algebra/json/json_value.h"
#include "base/result.h"

namespace vezuzo::algebra::json {

class BufferedContent {
 public:
  // Takes over the node's texts, arrays and objects (members keep their order).
  static BufferedContent capture(JsonValue&& node) { return BufferedContent(std::move(node)); }

  const JsonValue& node() const { return node_; }
  JsonValue& node() { return node_; }

 private:
  explicit BufferedContent(JsonValue&& node) : node_(std::move(node)) {}
  JsonValue node_;
};

template <class T>
base::Result<T> deserialize_content(BufferedContent&& content);

template <> base::Result<Shape> deserialize_content<Shape>(BufferedContent&& content);
template <> base::Result<Path> deserialize_content<Path>(BufferedContent&& content);
template <> base::Result<NodeExpr> deserialize_content<NodeExpr>(BufferedContent&& content);
template <> base::Result<ValueType> deserialize_content<ValueType>(BufferedContent&& content);
template <> base::Result<Bound> deserialize_content<Bound>(BufferedContent&& content);
template <> base::Result<NodeKindSet> deserialize_content<NodeKindSet>(BufferedContent&& content);
template <>
base::Result<SparqlConstraint> deserialize_content<SparqlConstraint>(BufferedContent&& content);
template <>
base::Result<SparqlQueryKind> deserialize_content<SparqlQueryKind>(BufferedContent&& content);
template <> base::Result<Severity> deserialize_content<Severity>(BufferedContent&& content);
template <> base::Result<ShapeId> deserialize_content<ShapeId>(BufferedContent&& content);
// The sibling qualifiers of a count failure.
template <>
base::Result<std::vector<ShapeId>> deserialize_content<std::vector<ShapeId>>(
    BufferedContent&& content);

}  // namespace vezuzo::algebra::json
