/*
 * Builds the expression trees used in plans and prints plans as text. The factories fill just the
 * fields their kind uses and leave the rest at their defaults, so the defaulted equality compares
 * like with like. Rendering walks the node list in index order, looks slot names up in the plan
 * and recurses through expression operands; it leaves the plan unchanged.
 */
#include "opt/sparql_native/native_plan.h"

#include "algebra/render/compact_notation.h"

namespace vezuzo::opt::sparql_native {

NativeExpr NativeExpr::constant(rdf::Term term) {
  NativeExpr e;
  e.kind = NativeExprKind::Constant;
  e.term = std::move(term);
  return e;
}

NativeExpr NativeExpr::variable(Slot slot) {
  NativeExpr e;
  e.kind = NativeExprKind::Variable;
  e.slot = slot;
  return e;
}

NativeExpr NativeExpr::bound(Slot slot) {
  NativeExpr e;
  e.kind = NativeExprKind::Bound;
  e.slot = slot;
  return e;
}

NativeExpr NativeExpr::exists(NodeIndex node) {
  NativeExpr e;
  e.kind = NativeExprKind::Exists;
  e.node = node;
  return e;
}

// Neither this nor binary checks that the kind takes this many operands; the caller must pair them
// rightly.
NativeExpr NativeExpr::unary(NativeExprKind kind, NativeExpr operand) {
  NativeExpr e;
  e.kind = kind;
  e.operands.push_back(std::move(operand));
  return e;
}

NativeExpr NativeExpr::binary(NativeExprKind kind, NativeExpr left, NativeExpr right) {
  NativeExpr e;
  e.kind = kind;
  // Operand order carries meaning: for StrStarts the text is operand 0 and the prefix operand 1.
  e.operands.push_back(std::move(left));
  e.operands.push_back(std::move(right));
  return e;
}

// Compares names as stored, so ?x is looked up as "x" but a blank node as "_:b". An unknown name
// gives nullopt.
std::optional<Slot> NativePlan::var_index(std::string_view name) const {
  for (std::size_t i = 0; i < variables.size(); ++i)
    if (variables[i] == name) return static_cast<Slot>(i);
  return std::nullopt;
}

namespace {

std::string slot_name(const NativePlan& plan, Slot slot) {
  // A slot without a name still renders: slot 7 in a plan of five variables prints as ?#7.
  if (slot >= plan.variables.size()) return "?#" + std::to_string(slot);
  const std::string& name = plan.variables[slot];
  if (name.starts_with("_:") || name.starts_with("?")) return name;
  return "?" + name;
}

// A constant blank node (a pre-bound value) must not read like a slot.
std::string constant_text(const rdf::Term& t) {
  return t.is_blank() ? "const(" + t.to_ntriples() + ")" : t.to_ntriples();
}

std::string term_text(const NativePlan& plan, const PlanTerm& t) {
  return t.is_slot() ? slot_name(plan, t.slot()) : constant_text(t.term());
}

std::string graph_text(const std::optional<rdf::Term>& graph) {
  // The leading space lets callers append the result directly; the default graph adds nothing.
  return graph ? " @" + graph->to_ntriples() : std::string();
}

const char* kind_name(NativeExprKind kind) {
  // With no default case, a compiler can warn when a new kind has no name here.
  switch (kind) {
    case NativeExprKind::Constant: return "Constant";
    case NativeExprKind::Variable: return "Variable";
    case NativeExprKind::Bound: return "Bound";
    case NativeExprKind::Not: return "Not";
    case NativeExprKind::And: return "And";
    case NativeExprKind::Or: return "Or";
    case NativeExprKind::SameTerm: return "SameTerm";
    case NativeExprKind::Equal: return "Equal";
    case NativeExprKind::Str: return "Str";
    case NativeExprKind::StrStarts: return "StrStarts";
    case NativeExprKind::Exists: return "Exists";
  }
  // Reached only for a value that matches none of the enumerators.
  return "?";
}

}  // namespace

std::string render_native_expr(const NativePlan& plan, const NativeExpr& expr) {
  switch (expr.kind) {
    case NativeExprKind::Constant: return constant_text(expr.term);
    case NativeExprKind::Variable: return slot_name(plan, expr.slot);
    case NativeExprKind::Bound: return "Bound(" + slot_name(plan, expr.slot) + ")";
    // Prints the node index without descending; the sub-plan's nodes get their own lines in
    // render_native_plan.
    case NativeExprKind::Exists: return "Exists(" + std::to_string(expr.node) + ")";
    default: break;
  }
  // The remaining kinds share one form, the name and then the operands in order, nested as the
  // tree is: And(Bound(?x), Not(?y)).
  std::string out = kind_name(expr.kind);
  out += '(';
  for (std::size_t i = 0; i < expr.operands.size(); ++i) {
    if (i) out += ", ";
    out += render_native_expr(plan, expr.operands[i]);
  }
  out += ')';
  return out;
}

std::string render_native_plan(const NativePlan& plan) {
  // Indexed by PathScan::closure, so the order must follow that numbering.
  static constexpr const char* kClosure[] = {"*", "+", "?"};
  std::string out;
  for (std::size_t i = 0; i < plan.nodes.size(); ++i) {
    out += std::to_string(i);
    out += ' ';
    // The branch is chosen at compile time for each node type, because the types have different
    // fields.
    std::visit(
        [&](const auto& n) {
          using T = std::decay_t<decltype(n)>;
          // For nodes with a single input; Union prints its two children instead, and Seed reads
          // nothing.
          auto from = [](NodeIndex input) { return " <- " + std::to_string(input); };
          if constexpr (std::is_same_v<T, Seed>) {
            out += "Seed";
          } else if constexpr (std::is_same_v<T, TripleScan>) {
            out += "TripleScan " + term_text(plan, n.subject) + ' ' + term_text(plan, n.predicate) +
                   ' ' + term_text(plan, n.object) + graph_text(n.graph) + from(n.input);
          } else if constexpr (std::is_same_v<T, PathScan>) {
            // The test keeps the lookup inside the table; a closure above 2 prints as "*".
            const char* suffix = n.closure < 3 ? kClosure[n.closure] : "*";
            // The parentheses make the suffix apply to the whole path, not just to its last step.
            out += "PathScan " + term_text(plan, n.subject) + " (" +
                   algebra::render_path_plain(n.path) + ")" + suffix + ' ' +
                   term_text(plan, n.object) + graph_text(n.graph) + from(n.input);
          } else if constexpr (std::is_same_v<T, Union>) {
            out += "Union " + std::to_string(n.left) + ' ' + std::to_string(n.right);
          } else if constexpr (std::is_same_v<T, Filter>) {
            out += "Filter " + render_native_expr(plan, n.condition) + from(n.input);
          } else if constexpr (std::is_same_v<T, Extend>) {
            out += "Extend " + slot_name(plan, n.slot) + " := " +
                   render_native_expr(plan, n.expression) + from(n.input);
          } else if constexpr (std::is_same_v<T, Project>) {
            out += "Project";
            for (Slot s : n.slots) out += ' ' + slot_name(plan, s);
            out += from(n.input);
          } else {
            // This last branch takes whatever type is not named above, at present Distinct alone.
            // A new node type needs its own branch before it.
            out += "Distinct" + from(n.input);
          }
        },
        plan.nodes[i]);
    out += '\n';
  }
  // The closing line has no newline after it: a SELECT plan rooted at node 3 ends in "root 3
  // select".
  out += "root " + std::to_string(plan.root) + (plan.is_ask ? " ask" : " select");
  return out;
}

}  // namespace vezuzo::opt::sparql_native
