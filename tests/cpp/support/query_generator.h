#pragma once
// Random SPARQL query texts over a few variables, predicates and constants,
// with groups, unions, paths, filters (EXISTS included), binds and GRAPH
// (or, nesting, groups in groups, OPTIONAL, MINUS, sub-selects and VALUES),
// for tests that hold two evaluations of the same query against each other.
// A mix fixes the pieces; a seed and a mix always give the same texts.

#include <cstdint>
#include <random>
#include <span>
#include <string>

namespace vezuzo::testing {

struct QueryMix {
  std::span<const char* const> heads;      // "SELECT * { ", "ASK { "...
  std::span<const char* const> constants;  // subjects and objects besides variables
  std::span<const char* const> paths;      // property paths between two nodes
  // Literals of several kinds as objects and operands, lone-variable and
  // string-prefix filters, binds of expressions; without: objects are
  // nodes or the literal 1, binds take a variable.
  bool literals = false;
  // Variable names; empty: ?this, ?x, ?y and ?z.
  std::span<const char* const> variables = {};
  // A triple pattern, then groups nested in groups with OPTIONAL (with and
  // without a condition) most often, UNION, FILTER, MINUS, sub-selects (all
  // or one variable), VALUES and BIND among them; no GRAPH.
  bool nesting = false;
  int depth = 3;  // of nested groups
};

// The texts depend on the order g++ evaluates the operands of `+`: keep the
// expressions' shapes, or the seeded streams the tests rely on change.
class QueryGenerator {
 public:
  QueryGenerator(std::uint32_t seed, QueryMix mix) : mix_(mix), rng_(seed) {}

  std::string query() {
    binds_ = 0;
    if (mix_.nesting) {
      std::string head = pick(mix_.heads);
      std::string outer = triple();  // rows the nested groups meet
      return head + outer + group(mix_.depth) + "}";
    }
    return pick(mix_.heads) + group(mix_.depth) + "}";
  }

 private:
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  const char* pick(std::span<const char* const> from) { return from[pick(static_cast<int>(from.size()))]; }

  std::string var() {
    static const char* const names[] = {"?this", "?x", "?y", "?z"};
    return mix_.variables.empty() ? pick(names) : pick(mix_.variables);
  }
  std::string node() { return pick(5) < 3 ? var() : pick(mix_.constants); }
  std::string value() {
    static const char* const values[] = {"1", "1.0", "\"a\"", "\"a\"@en", "true", "ex:n1"};
    return pick(3) ? var() : pick(values);
  }
  std::string object() {
    if (mix_.literals) return pick(4) ? node() : value();
    return pick(6) == 0 ? "1" : node();
  }
  std::string operand() { return mix_.literals ? value() : object(); }
  std::string triple() {
    static const char* const predicates[] = {"ex:p", "ex:q", "ex:r"};
    return node() + " " + (pick(10) == 0 ? var() : pick(predicates)) + " " + object() + " . ";
  }
  std::string path() {
    return node() + " " + pick(mix_.paths) + " " + node() + " . ";
  }
  std::string leaf(int k) {
    switch (k) {
      case 0: return "BOUND(" + var() + ")";
      case 1: return var() + " = " + operand();
      case 2: return var() + " != " + var();
      case 3: return "sameTerm(" + var() + ", " + (mix_.literals ? value() : node()) + ")";
      case 4: return var();
      default: return "STRSTARTS(STR(" + var() + "), " + (pick(2) ? "\"a\"" : "\"http\"") + ")";
    }
  }
  std::string expr(int depth) {
    const int leaves = mix_.literals ? 6 : 4;
    const int k = depth > 0 ? pick(leaves + 5) : pick(leaves);
    if (k < leaves) return leaf(k);
    switch (k - leaves) {
      case 0: return "!(" + expr(depth - 1) + ")";
      case 1: return "(" + expr(depth - 1) + " && " + expr(depth - 1) + ")";
      case 2: return "(" + expr(depth - 1) + " || " + expr(depth - 1) + ")";
      case 3: return "EXISTS { " + triple() + "}";
      default: return "NOT EXISTS { " + triple() + (pick(2) ? path() : "") + "}";
    }
  }
  std::string bound_value() {
    return pick(2) ? (mix_.literals ? expr(1) : var()) : "STR(" + var() + ")";
  }
  std::string element(int depth) {
    if (mix_.nesting) return nested_element(depth);
    switch (depth > 0 ? pick(9) : pick(4)) {
      case 0:
      case 1: return triple();
      case 2: return path();
      case 3: return "FILTER(" + expr(2) + ") ";
      case 4: return "{ " + group(depth - 1) + "} ";
      case 5: return "{ " + group(depth - 1) + "} UNION { " + group(depth - 1) + "} ";
      case 6: return "BIND(" + bound_value() + " AS ?b" + std::to_string(binds_++) + ") ";
      case 7: return "GRAPH ex:g { " + group(depth - 1) + "} ";
      default: return "{ " + group(depth - 1) + "} ";
    }
  }
  std::string nested_element(int depth) {
    switch (depth > 0 ? pick(12) : pick(4)) {
      case 0:
      case 1: return triple();
      case 2: return path();
      case 3: return "FILTER(" + expr(1) + ") ";
      case 4: return "{ " + group(depth - 1) + "} ";
      case 5: return "{ " + group(depth - 1) + "FILTER(" + expr(1) + ") } ";
      case 6:
      case 7: return "OPTIONAL { " + group(depth - 1) + "} ";
      case 8: return "OPTIONAL { " + group(depth - 1) + "FILTER(" + expr(1) + ") } ";
      case 9: return "{ " + group(depth - 1) + "} UNION { " + group(depth - 1) + "} ";
      case 10: {
        std::string variable = var();
        return "VALUES " + variable + " { " + pick(mix_.constants) + " UNDEF " +
               pick(mix_.constants) + " } ";
      }
      default:
        switch (pick(3)) {
          case 0: return "MINUS { " + group(depth - 1) + "} ";
          case 1: {
            std::string projection = pick(2) ? std::string("*") : var();
            return "{ SELECT " + projection + " { " + group(depth - 1) + "} } ";
          }
          default: return "BIND(" + bound_value() + " AS ?b" + std::to_string(binds_++) + ") ";
        }
    }
  }
  std::string group(int depth) {
    std::string out;
    for (int i = 0, n = 1 + pick(3); i < n; ++i) out += element(depth);
    return out;
  }

  QueryMix mix_;
  std::mt19937 rng_;
  int binds_ = 0;
};

}  // namespace vezuzo::testing
