/*
 * Writes a whole schema and those of its parts that are not shapes. write_schema is the top of the
 * walk: it writes the arena, then the statements and rules, which lead on to selectors, rule
 * heads, paths and node expressions. Shapes are referred to by number here and not expanded in
 * place, so a shape used in many places is not repeated. Walkers must place commas strictly
 * between members: TextEmitter copies them as given while TreeEmitter ignores them, so a misplaced
 * one shows up only in the text form.
 */
#include <charconv>
#include <string>

#include "algebra/json/write/writers.h"

namespace vezuzo::algebra::json {

template <class E>
void write_sparql_target(E& e, const SparqlTarget& target) {
  e.begin_object();
  e.key("query");
  e.string(target.query);
  e.end_object();
}

template <class E>
void write_sparql_construct(E& e, const SparqlConstruct& construct) {
  e.begin_object();
  e.key("query");
  e.string(construct.query);
  e.end_object();
}

template <class E>
void write_constraint_kind(E& e, ConstraintKind kind) {
  e.name(constraint_kind_name(kind));
}

template <class E>
void write_selector(E& e, const Selector& selector) {
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, Selector::HasOut>) {
          write_tagged(e, "HasOut", [&] { write_iri(e, v.iri); });
        } else if constexpr (std::is_same_v<T, Selector::HasIn>) {
          write_tagged(e, "HasIn", [&] { write_iri(e, v.iri); });
        } else if constexpr (std::is_same_v<T, Selector::IsConst>) {
          write_tagged(e, "IsConst", [&] { write_term(e, v.term); });
        } else if constexpr (std::is_same_v<T, Selector::HasPath>) {
          // The payload is a two-element array, path first and shape number second; without keys,
          // the position alone tells them apart.
          write_tagged(e, "HasPath", [&] {
            e.begin_array();
            write_path(e, v.path);
            e.comma();
            e.unsigned_number(v.shape);
            e.end_array();
          });
        } else {
          // Makes a newly added selector alternative a compile error here until it gets its own
          // branch.
          static_assert(std::is_same_v<T, Selector::Sparql>);
          write_tagged(e, "Sparql", [&] { write_sparql_target(e, v.target); });
        }
      },
      selector.node);
}

template <class E>
void write_statement(E& e, const Statement& statement) {
  e.begin_object();
  e.key("selector");
  write_selector(e, statement.selector);
  e.comma();
  e.key("shape");
  e.unsigned_number(statement.shape);
  e.end_object();
}

template <class E>
void write_rule_head(E& e, const RuleHead& head) {
  if (const auto* triple = head.get<RuleHead::Triple>()) {
    write_tagged(e, "Triple", [&] {
      e.begin_object();
      e.key("subject");
      write_node_expr(e, triple->subject);
      e.comma();
      e.key("predicate");
      write_node_expr(e, triple->predicate);
      e.comma();
      e.key("object");
      write_node_expr(e, triple->object);
      e.end_object();
    });
    return;
  }
  // get() is dereferenced without a test, which relies on Triple and Sparql being the only
  // alternatives; a third one would need its own branch above.
  const auto& sparql = *head.get<RuleHead::Sparql>();
  write_tagged(e, "Sparql", [&] { write_sparql_construct(e, sparql.construct); });
}

template <class E>
void write_rule(E& e, const Rule& rule) {
  e.begin_object();
  e.key("selector");
  write_selector(e, rule.selector);
  e.comma();
  e.key("conditions");
  // Conditions are written as shape ids. All five keys of a rule are present each time, with a
  // missing order as null, unlike the optional members of write_schema.
  write_shape_ids(e, rule.conditions);
  e.comma();
  e.key("head");
  write_rule_head(e, rule.head);
  e.comma();
  e.key("order");
  write_rule_order(e, rule.order);
  e.comma();
  e.key("deactivated");
  e.boolean(rule.deactivated);
  e.end_object();
}

// An order that fits 64 bits is a number, as it always was; any other
// decimal is its exact text, never a floating-point number.
template <class E>
void write_rule_order(E& e, const std::optional<xsd::Decimal>& order) {
  if (!order) return e.null();
  if (order->is_integral()) {
    // Truncating loses nothing after the integral test: 2.0 becomes the number 2, while 0.5 skips
    // this block and is written as a string. An integer too large to be small also falls through
    // to the string.
    xsd::Integer whole = order->truncated();
    if (whole.is_small()) return e.signed_number(whole.small_value());
  }
  e.string(order->to_string());
}

template <class E>
void write_prefixes(E& e, const Prefixes& prefixes) {
  e.begin_object();
  e.key("decls");
  e.begin_array();
  for (std::size_t i = 0; i < prefixes.decls.size(); ++i) {
    if (i) e.comma();
    // Pairs are arrays inside an array, which keeps declaration order and repeated prefixes; as
    // object members, a value tree would sort them and merge the repeats.
    e.begin_array();
    e.string(prefixes.decls[i].first);
    e.comma();
    e.string(prefixes.decls[i].second);
    e.end_array();
  }
  e.end_array();
  e.end_object();
}

namespace {

// Map keys are the decimal text of the shape id. Entries are written in the
// map's own order: nothing depends on it, and a value tree sorts them anyway.
template <class E, class Map, class F>
void write_id_map(E& e, const Map& map, F&& write_value) {
  e.begin_object();
  bool first = true;
  // An id must fit in 16 characters, since ec is not checked; a 32-bit one needs at most 11. The
  // buffer can be reused for each entry because both emitters copy the key.
  char digits[16];
  for (const auto& [id, value] : map) {
    if (!first) e.comma();
    first = false;
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, id);
    e.key(std::string_view(digits, static_cast<std::size_t>(end - digits)));
    write_value(value);
  }
  e.end_object();
}

}  // namespace

template <class E>
void write_schema(E& e, const Schema& schema) {
  e.begin_object();
  e.key("arena");
  write_arena(e, schema.arena);
  e.comma();
  e.key("statements");
  e.begin_array();
  for (std::size_t i = 0; i < schema.statements.size(); ++i) {
    if (i) e.comma();
    write_statement(e, schema.statements[i]);
  }
  e.end_array();
  e.comma();
  e.key("rules");
  e.begin_array();
  for (std::size_t i = 0; i < schema.rules.size(); ++i) {
    if (i) e.comma();
    write_rule(e, schema.rules[i]);
  }
  e.end_array();
  // The last three members are left out when empty, so each branch writes its own leading comma.
  // An empty schema comes out as {"arena":{"shapes":[]},"statements":[],"rules":[]}.
  if (!schema.names.empty()) {
    e.comma();
    e.key("names");
    // One id can carry several names, so the value is an array even when it holds a single name.
    write_id_map(e, schema.names, [&](const std::vector<std::string>& names) {
      e.begin_array();
      for (std::size_t i = 0; i < names.size(); ++i) {
        if (i) e.comma();
        e.string(names[i]);
      }
      e.end_array();
    });
  }
  if (!schema.sources.empty()) {
    e.comma();
    e.key("sources");
    write_id_map(e, schema.sources, [&](const rdf::Term& term) { write_term(e, term); });
  }
  if (!schema.prefixes.decls.empty()) {
    e.comma();
    e.key("prefixes");
    write_prefixes(e, schema.prefixes);
  }
  e.end_object();
}

// The template bodies live in this .cpp, so callers in other translation units, such as
// serialize.cpp, link against the instantiations made here.
VZ_JSON_INSTANTIATE(write_sparql_target, const SparqlTarget&);
VZ_JSON_INSTANTIATE(write_sparql_construct, const SparqlConstruct&);
VZ_JSON_INSTANTIATE(write_constraint_kind, ConstraintKind);
VZ_JSON_INSTANTIATE(write_selector, const Selector&);
VZ_JSON_INSTANTIATE(write_statement, const Statement&);
VZ_JSON_INSTANTIATE(write_rule_head, const RuleHead&);
VZ_JSON_INSTANTIATE(write_rule, const Rule&);
VZ_JSON_INSTANTIATE(write_prefixes, const Prefixes&);
VZ_JSON_INSTANTIATE(write_schema, const Schema&);

}  // namespace vezuzo::algebra::json
