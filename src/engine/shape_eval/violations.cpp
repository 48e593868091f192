/*
 * Turns a shape that fails at a focus node into a list of reasons; an empty list means there is
 * nothing to add. explain_shape_failure branches on the shape's kind and recurses through
 * annotations, negations and conjunctions, while disjunctions, counts and SPARQL constraints go to
 * helpers, the first two of which call back into it. One ExplainState runs through the whole
 * descent with the visited pairs and the current depth, so each walk needs a fresh one. Path and
 * severity are handed down and replaced on the way: a count sets the path, an annotation the
 * severity.
 */
#include "engine/shape_eval/violations.h"

#include <algorithm>
#include <utility>

#include "algebra/render/compact_notation.h"
#include "algebra/render/description.h"
#include "engine/dataset/orderings.h"
#include "engine/checks/message_template.h"
#include "engine/checks/path_walker.h"
#include "engine/checks/value_type_check.h"

namespace vezuzo::shape_eval {

namespace {

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += sep;
    out += parts[i];
  }
  return out;
}

// Explains a disjunction none of whose members holds, and also an exactly-one constraint, which
// reaches this code as an Or that match_xone recognises. The members' own reasons become
// alternatives of a single reason, so a failed choice counts as one failure and not one per
// branch.
std::vector<Reason> explain_or(EvaluationContext& ctx, const rdf::Term& focus, ShapeId shape,
                               const algebra::Shape::Or& node,
                               const std::optional<std::string>& path,
                               const algebra::Severity& severity, ExplainState& walk) {
  std::vector<Reason> all;
  for (ShapeId child : node.members) {
    if (evaluate_shape_atom(ctx, focus, child).holds) return {};
  }
  // This runs before the exactly-one test, so the members' pairs enter the walk's visited set even
  // when the collected reasons are dropped below.
  for (ShapeId child : node.members) {
    for (Reason& x : explain_shape_failure(ctx, focus, child, path, severity, walk)) {
      all.push_back(std::move(x));
    }
  }
  auto members = algebra::match_xone(ctx.arena, shape);
  if (!members) {
    return {make_reason(ctx.arena, shape, focus, path, severity,
                        "none of " + std::to_string(node.members.size()) +
                            " alternative(s) satisfied",
                        std::nullopt, std::move(all))};
  }
  // Here the alternatives are those match_xone returned, not the members of the Or. With three of
  // them and two holding, the message reads "2 of 3 do", lists the two that hold and then the one
  // that does not.
  std::vector<std::string> held, failed;
  for (ShapeId m : *members) {
    std::string text = algebra::describe_shape(ctx.arena, m, ctx.prefixes);
    (evaluate_shape_atom(ctx, focus, m).holds ? held : failed).push_back(std::move(text));
  }
  std::string n = std::to_string(members->size());
  if (held.empty()) {
    return {make_reason(ctx.arena, shape, focus, path, severity,
                        "none of the " + n + " alternatives hold; exactly one must", std::nullopt,
                        std::move(all))};
  }
  std::string message = "exactly one alternative may hold; " + std::to_string(held.size()) +
                        " of " + n + " do \u2014 holds: " + join(held, ", ");
  if (!failed.empty()) message += "; does not hold: " + join(failed, ", ");
  // Too many alternatives hold in this case, so the collected failures would not explain it and
  // are left out.
  return {make_reason(ctx.arena, shape, focus, path, severity, std::move(message))};
}

std::vector<Reason> explain_sparql(EvaluationContext& ctx, const rdf::Term& focus, ShapeId shape,
                                   const algebra::SparqlConstraint& constraint,
                                   const std::optional<std::string>& path,
                                   const algebra::Severity& severity) {
  // Builds the diagnostic on a best-effort basis: when that fails the reason is still reported,
  // just without one. It dereferences ctx.sparql, so it may be called only after the null test
  // below.
  auto diagnostic = [&](const std::vector<shacl_sparql::ConstraintRow>& rows)
      -> std::optional<shacl_sparql::SparqlDiagnostic> {
    auto d = shacl_sparql::build_sparql_diagnostic(*ctx.sparql, constraint, focus, rows);
    if (!d.ok()) return std::nullopt;
    return std::move(d).value();
  };
  if (!ctx.sparql) {
    return {make_reason(ctx.arena, shape, focus, path, severity,
                        "SPARQL constraint evaluation failed: no SPARQL context")};
  }
  auto rows = shacl_sparql::eval_sparql_constraint(*ctx.sparql, constraint, focus);
  // A query that fails to run is reported as a reason, not as a pass. Its diagnostic is built with
  // no rows.
  if (!rows.ok()) {
    return {make_reason(ctx.arena, shape, focus, path, severity,
                        "SPARQL constraint evaluation failed: " + rows.error().message,
                        std::nullopt, {}, diagnostic({}))};
  }
  if (rows.value().empty()) return {};
  // The diagnostic is built once from the full row set and given to each reason: three rows yield
  // three reasons, all with the same diagnostic.
  auto d = diagnostic(rows.value());
  std::vector<Reason> out;
  for (const shacl_sparql::ConstraintRow& row : rows.value()) {
    out.push_back(sparql_row_reason(row, constraint, focus, ctx.arena, ctx.prefixes, shape, path,
                                    severity, d));
  }
  return out;
}

}  // namespace

std::string severity_iri(const algebra::Severity& severity) {
  switch (severity.kind) {
    case algebra::SeverityKind::Info:
      return std::string(algebra::kShNs) + "Info";
    case algebra::SeverityKind::Warning:
      return std::string(algebra::kShNs) + "Warning";
    case algebra::SeverityKind::Violation:
      return std::string(algebra::kShNs) + "Violation";
    case algebra::SeverityKind::Custom:
      break;
  }
  // Custom leaves the switch to get here, as its IRI is carried by the severity itself.
  return severity.custom_iri;
}

// Fills a reason from the failing shape, which must index the arena. The shape is copied into the
// reason along with its id, and both id fields get the same value. The statement id and the
// observed count keep their defaults, so a caller that knows them sets them afterwards.
Reason make_reason(const algebra::ShapeArena& arena, ShapeId shape, rdf::Term value,
                   std::optional<std::string> path, algebra::Severity severity,
                   std::string message, std::optional<std::string> author_message,
                   std::vector<Reason> alternatives,
                   std::optional<shacl_sparql::SparqlDiagnostic> diagnostic) {
  Reason r;
  r.value = std::move(value);
  r.path = std::move(path);
  r.message = std::move(message);
  r.author_message = std::move(author_message);
  r.severity = std::move(severity);
  r.constraint = arena.at(shape);
  r.constraint_kind = algebra::constraint_kind_of(arena, shape);
  r.constraint_id = shape;
  r.failing_shape_id = shape;
  r.sparql_diagnostic = std::move(diagnostic);
  r.alternative_reasons = std::move(alternatives);
  return r;
}

std::vector<Reason> atom_reason(const algebra::ShapeArena& arena, bool holds,
                                const rdf::Term& focus, ShapeId shape,
                                const std::optional<std::string>& path,
                                const algebra::Severity& severity, std::string message) {
  if (holds) return {};
  std::vector<Reason> out;
  out.push_back(make_reason(arena, shape, focus, path, severity, std::move(message)));
  return out;
}

// Turns one result row into a reason. The row's own value is blamed when it has one, otherwise the
// focus node.
Reason sparql_row_reason(const shacl_sparql::ConstraintRow& row,
                         const algebra::SparqlConstraint& constraint, const rdf::Term& focus,
                         const algebra::ShapeArena& arena, const algebra::Prefixes& prefixes,
                         ShapeId shape, const std::optional<std::string>& path,
                         const algebra::Severity& severity,
                         const std::optional<shacl_sparql::SparqlDiagnostic>& diagnostic) {
  auto lookup = [&](std::string_view name) -> const rdf::Term* {
    auto it = row.bindings.find(std::string(name));
    return it == row.bindings.end() ? nullptr : &it->second;
  };
  // The message view holds pointers into the row and a lookup that refers to it, so it must not
  // outlive this call.
  checks::SparqlRowMessage message{row.message ? &*row.message : nullptr,
                                     row.value ? &*row.value : nullptr, lookup};
  std::optional<std::string> row_path;
  // The most specific path wins: the row's, then the one handed down by the walk, then the
  // constraint's own. A row that binds a path is written in N-Triples form, while the last choice
  // is rendered with prefixes.
  if (row.path) {
    row_path = row.path->to_ntriples();
  } else if (path) {
    row_path = path;
  } else if (constraint.path) {
    row_path = algebra::render_path(*constraint.path, prefixes);
  }
  return make_reason(arena, shape, row.value ? *row.value : focus, std::move(row_path), severity,
                     checks::render_sparql_message(message, constraint, focus), std::nullopt, {},
                     diagnostic);
}

namespace {

// Value tests merged into one atom (several sh:pattern values, say) name
// only the members the value fails, not those it passes.
std::string atom_failure_text(const EvaluationContext& ctx, const rdf::Term& value, ShapeId shape) {
  if (auto* t = ctx.arena.at(shape).get<algebra::Shape::TestType>()) {
    if (auto* all = std::get_if<algebra::ValueType::And>(&t->value_type.node)) {
      std::vector<std::string> failed;
      for (const algebra::ValueType& member : all->members) {
        if (!checks::test_value_type(member, value))
          failed.push_back("test(" + algebra::render_value_type(member, ctx.prefixes) + ")");
      }
      // With two failing members the text is "test(...) and test(...) not satisfied". If no single
      // member fails here, the whole shape is rendered instead.
      if (!failed.empty()) return join(failed, " and ") + " not satisfied";
    }
  }
  return algebra::render_shape(ctx.arena, shape, ctx.prefixes) + " not satisfied";
}

}  // namespace

std::vector<Reason> explain_shape_failure(EvaluationContext& ctx, const rdf::Term& focus,
                                          ShapeId shape, const std::optional<std::string>& path,
                                          const algebra::Severity& severity, ExplainState& walk) {
  // A pair is explained once per walk: shared sub-results (diamonds in the
  // data) would otherwise be walked once per path, and repeats add nothing.
  std::pair<ShapeId, rdf::Term> key{shape, focus};
  // The pair is entered before any descent, so a recursive shape that comes back to the same focus
  // gets an empty list and stops. The path is not part of the key, so a pair met again along
  // another path adds no second reason.
  if (!walk.visited.insert(key).second) return {};
  if (evaluate_shape_atom(ctx, focus, shape).holds) return {};
  // Tested after the conformance check, so a shape that holds never yields a limit reason. With a
  // limit of 400, depths 0 to 399 descend and a failing shape met at depth 400 gets this text. The
  // depth has not been raised yet, so returning here keeps it balanced.
  if (walk.depth >= walk.limits.max_depth) {
    std::string text = "explanation stopped at the depth limit of " +
                       std::to_string(walk.limits.max_depth) + " nested shapes";
    return {make_reason(ctx.arena, shape, focus, path, severity, std::move(text))};
  }
  ++walk.depth;
  using algebra::Shape;
  const Shape& s = ctx.arena.at(shape);
  std::vector<Reason> out;
  if (auto* a = s.get<Shape::Annotated>()) {
    // The annotation's severity replaces the inherited one for everything below it, until a nested
    // annotation replaces it again.
    out = explain_shape_failure(ctx, focus, a->shape, path, a->severity, walk);
    if (!a->message_list().empty()) {
      std::string text = join(checks::fill_annotation_messages(a->message_list(), focus), "; ");
      for (Reason& r : out) {
        // Inner annotations have already filled their reasons when the recursion returns, so the
        // innermost message wins and outer ones fill the gaps. Reasons nested as alternatives are
        // not touched by this loop.
        if (!r.author_message) r.author_message = text;
      }
    }
  } else if (s.is<Shape::Top>() || s.is<Shape::Pending>()) {
  } else if (auto* c = s.get<Shape::Closed>()) {
    // All unexpected predicates go into one reason, in the ascending order in which they are
    // returned.
    std::vector<rdf::Term> extra = unexpected_predicates(ctx.graph, focus, c->iris);
    if (!extra.empty()) {
      std::vector<std::string> names;
      for (const rdf::Term& p : extra) names.push_back(algebra::compact_iri(ctx.prefixes, p.value()));
      out.push_back(make_reason(ctx.arena, shape, focus, path, severity,
                                "closed: unexpected predicate(s) " + join(names, ", ")));
    }
  } else if (auto* n = s.get<Shape::Not>()) {
    // A failing negation means the inner shape holds, so its walk normally returns nothing, and
    // that empty list is what triggers the reason. The message states the negated inner shape as
    // the requirement.
    if (explain_shape_failure(ctx, focus, n->shape, path, severity, walk).empty()) {
      out.push_back(make_reason(
          ctx.arena, shape, focus, path, severity,
          "must satisfy `" + algebra::describe_shape_negated(ctx.arena, n->shape, ctx.prefixes) + "`"));
    }
  } else if (auto* a = s.get<Shape::And>()) {
    // Members that hold return an empty list, so just the failing ones contribute, in member
    // order.
    for (ShapeId child : a->members) {
      for (Reason& r : explain_shape_failure(ctx, focus, child, path, severity, walk)) {
        out.push_back(std::move(r));
      }
    }
  } else if (auto* o = s.get<Shape::Or>()) {
    --walk.depth;
    return explain_or(ctx, focus, shape, *o, path, severity, walk);
  } else if (auto* c = s.get<Shape::Count>()) {
    // The path handed down is not passed on: the count renders its own, and reasons below it carry
    // that one.
    out = explain_count_failure(ctx, focus, shape, *c, severity, walk);
  } else if (auto* q = s.get<Shape::Sparql>()) {
    out = explain_sparql(ctx, focus, shape, q->constraint, path, severity);
  } else if (s.is<Shape::Expression>()) {
    out = atom_reason(ctx.arena, false, focus, shape, path, severity,
                      "sh:expression did not evaluate to true");
  } else {
    out = atom_reason(ctx.arena, evaluate_shape_atom(ctx, focus, shape).holds, focus, shape, path,
                      severity, atom_failure_text(ctx, focus, shape));
  }
  --walk.depth;
  return out;
}

// Collects the values the path reaches, keeps those that satisfy the qualifier and compares their
// number with both bounds. A maximum of 0 is treated as a statement about every value, and then
// the offending values are blamed one by one instead of the focus.
std::vector<Reason> explain_count_failure(EvaluationContext& ctx, const rdf::Term& focus,
                                          ShapeId shape, const algebra::Shape::Count& count,
                                          const algebra::Severity& severity, ExplainState& walk) {
  std::optional<std::string> path = algebra::render_path(count.path, ctx.prefixes);
  TermSet reached = checks::walk_path(ctx.graph, focus, count.path);
  std::vector<rdf::Term> values(reached.begin(), reached.end());
  // Sorting by text keeps the order of reasons independent of how the set iterates.
  std::sort(values.begin(), values.end(), dataset::term_text_less);
  std::vector<rdf::Term> matched;
  for (const rdf::Term& v : values) {
    if (evaluate_shape_atom(ctx, v, count.qualifier).holds) matched.push_back(v);
  }
  std::uint64_t n = matched.size();
  using algebra::Shape;
  const Shape& q = ctx.arena.at(count.qualifier);
  // Only the two count messages name the qualifier: described when one is made.
  auto qualifier_text = [&] {
    return q.is<Shape::Top>()
               ? std::string()
               : " matching `" + algebra::describe_shape(ctx.arena, count.qualifier, ctx.prefixes) + "`";
  };
  std::vector<Reason> out;
  if (count.max && n > *count.max) {
    // "No value may fail X" is stored as at most 0 values matching not X. The matched values are
    // then exactly those failing X, so each is explained against X itself, which gives the actual
    // cause and not a bare count.
    if (*count.max == 0 && q.is<Shape::Not>()) {
      ShapeId inner = q.get<Shape::Not>()->shape;
      for (const rdf::Term& v : matched) {
        for (Reason& r : explain_shape_failure(ctx, v, inner, path, severity, walk)) {
          out.push_back(std::move(r));
        }
      }
    } else if (auto cls = *count.max == 0 ? algebra::negated_class_of(ctx.arena, count.qualifier)
                                          : std::nullopt) {
      std::string name = cls->is_iri() ? algebra::compact_iri(ctx.prefixes, cls->value())
                                       : checks::message_text_of_term(*cls);
      for (const rdf::Term& v : matched) {
        out.push_back(make_reason(ctx.arena, shape, v, path, severity,
                                  "must be an instance of " + name));
      }
    } else if (*count.max == 0 && !q.is<Shape::Top>()) {
      // The text depends on the qualifier alone, so it is made once for all matched values.
      std::string text =
          "must satisfy `" +
          algebra::describe_shape_negated(ctx.arena, count.qualifier, ctx.prefixes) + "`";
      for (const rdf::Term& v : matched) {
        out.push_back(make_reason(ctx.arena, shape, v, path, severity, text));
      }
    } else {
      // Reached with a maximum above 0, or with 0 and no qualifier. No single value is at fault,
      // so the focus is blamed: a maximum of 2 with four matches gives "at most 2 value(s)" and
      // "found 4", and the observed count is 4.
      Reason r = make_reason(ctx.arena, shape, focus, path, severity,
                             "at most " + std::to_string(*count.max) + " value(s)" +
                                 qualifier_text() + " allowed along " + *path + ", found " +
                                 std::to_string(n));
      r.observed_count = n;
      out.push_back(std::move(r));
    }
  }
  // Tested apart from the maximum, so contradictory bounds can report twice: with a minimum of 5,
  // a maximum of 1 and three matches, both reasons appear.
  if (count.min && n < *count.min) {
    Reason r = make_reason(ctx.arena, shape, focus, path, severity,
                           "at least " + std::to_string(*count.min) + " value(s)" +
                               qualifier_text() + " required along " + *path + ", found " +
                               std::to_string(n));
    r.observed_count = n;
    out.push_back(std::move(r));
  }
  return out;
}

}  // namespace vezuzo::shape_eval
