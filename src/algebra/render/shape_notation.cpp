// The compact notation of value types, node kinds, shapes, node expressions,
// selectors and targets.

#include <vector>

#include "algebra/render/compact_notation.h"

namespace vezuzo::algebra {

namespace {

// An absent bound becomes empty text, which leaves the side of ".." open: a minimum of 2 alone
// reads "2..".
std::string optional_number(const std::optional<std::uint64_t>& n) {
  return n ? std::to_string(*n) : std::string();
}

// Members appear as references, not expanded. An empty list gives "()", so an And and an Or
// without members read the same; a single member stands without a separator.
std::string join_refs(const ShapeArena& arena, const std::vector<ShapeId>& ids,
                      std::string_view separator) {
  if (ids.empty()) return "()";
  std::string out;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (i > 0) out += separator;
    out += render_shape_ref(arena, ids[i]);
  }
  return out;
}

// Common form of the four shapes that compare a path with a predicate, for example "lt(ex:start,
// ex:end)".
std::string render_pair(const char* name, const Path& path, const rdf::Term& iri,
                        const Prefixes& prefixes) {
  return std::string(name) + "(" + render_path(path, prefixes) + ", " +
         compact_iri(prefixes, iri.value()) + ")";
}

}  // namespace

std::string render_value_type(const ValueType& value_type, const Prefixes& prefixes) {
  if (value_type.is<ValueType::Any>()) return "any";
  if (auto* d = value_type.get<ValueType::Datatype>()) {
    return "datatype(" + compact_iri(prefixes, d->iri.value()) + ")";
  }
  if (auto* r = value_type.get<ValueType::NumericRange>()) {
    std::string out = "range(";
    // Bounds are full literals, so integers keep their datatype: 1 inclusive to 10 exclusive reads
    // "range(≥1^^xsd:integer, <10^^xsd:integer)". The comma appears only when both bounds are set.
    if (r->lo) out += (r->lo->inclusive ? "≥" : ">") + render_literal(r->lo->value, prefixes);
    if (r->hi) {
      if (r->lo) out += ", ";
      out += (r->hi->inclusive ? "≤" : "<") + render_literal(r->hi->value, prefixes);
    }
    return out + ")";
  }
  if (auto* l = value_type.get<ValueType::Length>()) {
    return "length[" + optional_number(l->min) + ".." + optional_number(l->max) + "]";
  }
  if (auto* p = value_type.get<ValueType::Pattern>()) {
    return "pattern(/" + p->regex + "/" + p->flags + ")";
  }
  if (auto* l = value_type.get<ValueType::LangIn>()) {
    std::string out = "langIn(";
    for (std::size_t i = 0; i < l->ranges.size(); ++i) {
      if (i > 0) out += ", ";
      out += l->ranges[i];
    }
    return out + ")";
  }
  // The result of get is used without a null check, so And must be the one alternative left at
  // this point. A new alternative of ValueType needs its own branch above.
  const auto& members = value_type.get<ValueType::And>()->members;
  std::string out;
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (i > 0) out += " & ";
    // Recurses for each member and adds no brackets, so a nested And reads as one flat list joined
    // by " & ".
    out += render_value_type(members[i], prefixes);
  }
  return out;
}

// The order is fixed by the three calls, whatever way the set was built: blank and literal give
// "BlankNode|Literal". An empty set gives an empty string.
std::string render_node_kinds(const NodeKindSet& kinds) {
  std::string out;
  auto add = [&out](bool set, const char* name) {
    if (!set) return;
    if (!out.empty()) out += '|';
    out += name;
  };
  add(kinds.iri, "IRI");
  add(kinds.blank, "BlankNode");
  add(kinds.literal, "Literal");
  return out;
}

std::string_view sparql_query_kind_name(SparqlQueryKind kind) {
  return kind == SparqlQueryKind::Ask ? "Ask" : "Select";
}

// Top is spelled out because it needs no lookup by the reader; any other shape is given by its
// number, such as "@7". The id must exist in the arena, as the shape is read to tell the two
// apart.
std::string render_shape_ref(const ShapeArena& arena, ShapeId id) {
  if (arena.at(id).is<Shape::Top>()) return "⊤";
  std::string out = "@";
  out += std::to_string(id);
  return out;
}

// Prints one level only: child shapes go through render_shape_ref and are not expanded. The output
// therefore stays finite even when shapes refer to each other in a cycle.
std::string render_shape(const ShapeArena& arena, ShapeId id, const Prefixes& prefixes) {
  const Shape& shape = arena.at(id);
  switch (shape.tag()) {
    // Only the severity and the inner reference are shown, for instance "severity(…, @3)".
    case ShapeTag::Annotated: {
      auto* a = shape.get<Shape::Annotated>();
      return "severity(" + a->severity.text() + ", " + render_shape_ref(arena, a->shape) + ")";
    }
    case ShapeTag::Top: return "⊤";
    case ShapeTag::Pending: return "⟨pending⟩";
    case ShapeTag::TestConst:
      return "test(" + render_term(shape.get<Shape::TestConst>()->term, prefixes) + ")";
    case ShapeTag::TestType:
      return "test(" + render_value_type(shape.get<Shape::TestType>()->value_type, prefixes) + ")";
    case ShapeTag::TestKind:
      return "nodeKind(" + render_node_kinds(shape.get<Shape::TestKind>()->kinds) + ")";
    case ShapeTag::Closed: {
      std::string out = "closed{";
      const auto& iris = shape.get<Shape::Closed>()->iris;
      for (std::size_t i = 0; i < iris.size(); ++i) {
        if (i > 0) out += ", ";
        out += compact_iri(prefixes, iris[i].value());
      }
      return out + "}";
    }
    case ShapeTag::Eq: {
      auto* s = shape.get<Shape::Eq>();
      return render_pair("eq", s->path, s->iri, prefixes);
    }
    case ShapeTag::Disj: {
      auto* s = shape.get<Shape::Disj>();
      return render_pair("disj", s->path, s->iri, prefixes);
    }
    case ShapeTag::Lt: {
      auto* s = shape.get<Shape::Lt>();
      return render_pair("lt", s->path, s->iri, prefixes);
    }
    case ShapeTag::Le: {
      auto* s = shape.get<Shape::Le>();
      return render_pair("le", s->path, s->iri, prefixes);
    }
    case ShapeTag::UniqueLang:
      return "uniqueLang(" + render_path(shape.get<Shape::UniqueLang>()->path, prefixes) + ")";
    case ShapeTag::Not: return "¬" + render_shape_ref(arena, shape.get<Shape::Not>()->shape);
    case ShapeTag::And: return join_refs(arena, shape.get<Shape::And>()->members, " ∧ ");
    case ShapeTag::Or: return join_refs(arena, shape.get<Shape::Or>()->members, " ∨ ");
    case ShapeTag::Count: {
      auto* c = shape.get<Shape::Count>();
      // With a minimum of 1, no maximum and shape 7 as qualifier this reads "∃[1..] ex:p . @7";
      // with Top as qualifier it ends in "⊤".
      return "∃[" + optional_number(c->min) + ".." + optional_number(c->max) + "] " +
             render_path(c->path, prefixes) + " . " + render_shape_ref(arena, c->qualifier);
    }
    // Only the query kind is shown, so two different queries of one kind have the same notation.
    case ShapeTag::Sparql:
      return "sparql(" +
             std::string(sparql_query_kind_name(shape.get<Shape::Sparql>()->constraint.kind)) +
             "){…}";
    case ShapeTag::Expression:
      return "expr(" + render_node_expr_by_id(shape.get<Shape::Expression>()->expr, prefixes) +
             ") = true";
  }
  return std::string();
}

std::string render_shape_thunk(const ShapeArena& arena, ShapeId id, const Prefixes& prefixes) {
  return render_shape(arena, id, prefixes);
}

// Uses an explicit stack in place of recursion, so deeply nested expressions do not use up the
// call stack. Output is written strictly left to right, which is why closing pieces are pushed
// before the content they follow.
std::string render_node_expr_by_id(const NodeExpr& root, const Prefixes& prefixes) {
  struct Item {
    const NodeExpr* expr;  // null for a literal piece
    // Owned text, not a pointer to a constant, because the end of a filter is put together at run
    // time from its shape id.
    std::string text;
  };
  std::string out;
  std::vector<Item> work;
  work.push_back({&root, {}});
  auto push_joined = [&work](const std::vector<NodeExpr>& members, const char* separator) {
    // Members go on last to first with separators between them, so they pop in their original
    // order.
    for (std::size_t i = members.size(); i-- > 0;) {
      work.push_back({&members[i], {}});
      if (i > 0) work.push_back({nullptr, separator});
    }
  };
  while (!work.empty()) {
    // Moved out before the pop destroys the entry. The expression pointer leads into the tree, not
    // into the stack, so it survives the pushes below.
    Item item = std::move(work.back());
    work.pop_back();
    if (!item.expr) {
      out += item.text;
      continue;
    }
    const NodeExpr& e = *item.expr;
    switch (e.kind()) {
      case NodeExprKind::This: out += "this"; break;
      case NodeExprKind::Constant: out += render_term(e.term(), prefixes); break;
      case NodeExprKind::Path: out += render_path(e.path(), prefixes); break;
      case NodeExprKind::Filter:
        out += "filter(";
        // No arena is at hand here, so the shape is always written as "@" and its number, even if
        // it is Top. The input is pushed after this tail and thus printed before it.
        work.push_back({nullptr, ", @" + std::to_string(e.shape()) + ")"});
        work.push_back({&e.input(), {}});
        break;
      case NodeExprKind::Intersection: push_joined(e.members(), " ∩ "); break;
      case NodeExprKind::Union: push_joined(e.members(), " ∪ "); break;
      case NodeExprKind::Function:
        out += compact_iri(prefixes, e.function_iri().value());
        out += '(';
        // Lies beneath the arguments on the stack, so it is printed after the last of them; with
        // no arguments the result is the name and "()".
        work.push_back({nullptr, ")"});
        push_joined(e.args(), ", ");
        break;
    }
  }
  return out;
}

// Works without an arena, so the shape at the end of a HasPath selector can only be shown as "φ";
// render_target prints it in full. A selector that matches none of the four tests reads
// "sparql{…}".
std::string render_selector(const Selector& selector, const Prefixes& prefixes) {
  if (auto* s = selector.get<Selector::HasOut>()) {
    return "∃ " + compact_iri(prefixes, s->iri.value()) + " .⊤";
  }
  if (auto* s = selector.get<Selector::HasIn>()) {
    // The raised minus marks the inbound direction and is what sets this form apart from HasOut.
    return "∃ " + compact_iri(prefixes, s->iri.value()) + "⁻ .⊤";
  }
  if (auto* s = selector.get<Selector::IsConst>()) return "node(" + render_term(s->term, prefixes) + ")";
  if (auto* s = selector.get<Selector::HasPath>()) {
    return "∃≥1 " + render_path(s->path, prefixes) + " . φ";
  }
  return "sparql{…}";
}

std::string render_target(const Selector& selector, const ShapeArena& arena,
                          const Prefixes& prefixes) {
  // Tested first, so a selector that class_target recognises is shown as a class and never reaches
  // the longer forms below.
  if (auto cls = selector.class_target(arena)) return "class(" + render_term(*cls, prefixes) + ")";
  if (auto* s = selector.get<Selector::HasPath>()) {
    // Uses render_shape, not a reference, so the shape's own notation appears here, with its
    // children still as "@" numbers.
    return "∃≥1 " + render_path(s->path, prefixes) + " . " + render_shape(arena, s->shape, prefixes);
  }
  return render_selector(selector, prefixes);
}

}  // namespace vezuzo::algebra
