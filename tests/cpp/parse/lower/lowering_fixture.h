/*
 * Turns Turtle text into a parsed graph and a lowering into one string, so that a test can search
 * for a fragment instead of walking the schema. A test passes the result of load_turtle to the
 * lowering and hands the output to dump_lowering, which calls dump_sparql for each shape that
 * holds a SPARQL constraint. Terms are rendered with the schema's own prefixes, and statements
 * point at shapes by the numeric ids that begin the shape lines.
 */
#pragma once
// Shared by the lowering tests: load a Turtle shapes graph (with the ex:
// prefix and the usual vocabularies declared) and print a lowering as lines
// of text: every shape with its id in compact notation, SPARQL details,
// statements, rules, names and diagnostics.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "algebra/render/compact_notation.h"
#include "parse/lower/lower_shapes.h"
#include "parse/rdf_loader.h"

namespace vezuzo::parse::lower::testing {

inline constexpr std::string_view kPrologue =
    "@prefix ex: <http://example.org/> .\n"
    "@prefix sh: <http://www.w3.org/ns/shacl#> .\n"
    "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
    "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
    "@prefix owl: <http://www.w3.org/2002/07/owl#> .\n"
    "@prefix xsd: <http://www.w3.org/2001/XMLSchema#> .\n";

// A parse error is recorded as a non-fatal failure and an empty graph comes back, so the calling
// test fails but still runs on to its end.
inline ParsedRdf load_turtle(std::string_view body) {
  std::string text(kPrologue);
  text += body;
  auto parsed = parse_turtle(text, std::nullopt);
  if (!parsed.ok()) {
    ADD_FAILURE() << "bad test Turtle: " << parsed.error().message;
    return ParsedRdf{};
  }
  return std::move(parsed).value();
}

inline std::string dump_sparql(const algebra::SparqlConstraint& c, const algebra::Prefixes& p) {
  std::string out = "    path=" + (c.path ? algebra::render_path(*c.path, p) : std::string("none"));
  out += " shape=" + (c.shape ? algebra::render_term(*c.shape, p) : std::string("none"));
  out += " messages=" + std::to_string(c.messages.size());
  for (const auto& [name, term] : c.extra_bindings) {
    out += " $" + name + "=" + algebra::render_term(term, p);
  }
  if (c.bind_value_to_this) out += " value=this";
  return out + "\n";
}

inline std::string dump_lowering(const LoweringOutput& out) {
  const algebra::Schema& s = out.schema;
  const algebra::Prefixes& p = s.prefixes;
  std::string text;
  // Shape ids run from 0 to size() - 1 without gaps, so counting up visits the whole arena, shapes
  // that no statement refers to included.
  for (algebra::ShapeId id = 0; id < s.arena.size(); ++id) {
    text += std::to_string(id) + " " + algebra::render_shape(s.arena, id, p);
    if (auto* a = s.arena.at(id).get<algebra::Shape::Annotated>()) {
      for (const rdf::Term& m : a->message_list()) text += " msg:" + algebra::render_term(m, p);
    }
    if (auto name = s.shape_name(id)) text += "  [" + algebra::compact_iri(p, *name) + "]";
    text += "\n";
    if (auto* q = s.arena.at(id).get<algebra::Shape::Sparql>()) text += dump_sparql(q->constraint, p);
  }
  for (const algebra::Statement& st : s.statements) {
    text += "target " + algebra::render_target(st.selector, s.arena, p) + " -> " +
            std::to_string(st.shape) + "\n";
  }
  for (const algebra::Rule& r : s.rules) {
    // Conditions are printed as bare numbers joined by commas; a rule without conditions prints
    // "if()".
    text += "rule " + algebra::render_target(r.selector, s.arena, p) + " if(";
    for (std::size_t i = 0; i < r.conditions.size(); ++i) {
      if (i > 0) text += ",";
      text += std::to_string(r.conditions[i]);
    }
    text += ") ";
    if (auto* t = r.head.get<algebra::RuleHead::Triple>()) {
      text += algebra::render_node_expr_by_id(t->subject, p) + " " +
              algebra::render_node_expr_by_id(t->predicate, p) + " " +
              algebra::render_node_expr_by_id(t->object, p);
    } else {
      // A head other than a triple is reduced to this one word, so its content does not show in
      // the dump.
      text += "construct";
    }
    if (r.order) text += " order=" + r.order->to_string();
    if (r.deactivated) text += " deactivated";
    text += "\n";
  }
  for (const std::string& d : render_lowering_diagnostics(out.diagnostics)) text += d + "\n";
  return text;
}

}  // namespace vezuzo::parse::lower::testing
