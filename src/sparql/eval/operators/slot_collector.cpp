// Every variable and pattern blank node of a query gets a slot. The walk uses
// explicit stacks, so a deeply nested query cannot overflow the call stack.

#include "sparql/eval/executor.h"
#include "sparql/eval/operators/cursor.h"

namespace vezuzo::sparql::eval {

namespace {

// The two stacks hold raw pointers into the query tree, so the tree must stay alive and in place
// until run returns. Slots go straight into the caller's table, while the saw_ flags stay here to
// be read after run.
class Collector {
 public:
  explicit Collector(SlotTable& slots) : slots_(slots) {}

  // A constant term passes both tests and gets no slot.
  void add(const TermPattern& t) {
    if (t.is_variable()) slots_.slot(t.variable().name);
    else if (t.is_blank()) slots_.slot(SlotTable::blank_key(t.term()));
  }
  void add(const Variable& v) { slots_.slot(v.name); }
  void push(const GraphPattern& p) { patterns_.push_back(&p); }
  void push(const Expression& e) { expressions_.push_back(&e); }

  bool saw_service() const { return saw_service_; }
  bool saw_minting() const { return saw_minting_; }

  // Expressions are drained before the next pattern is taken. Both stacks are last in, first out,
  // so the right side of a Join is visited before its left, and slot numbers follow this walk, not
  // the query text.
  void run() {
    while (!patterns_.empty() || !expressions_.empty()) {
      if (!expressions_.empty()) {
        const Expression* e = expressions_.back();
        expressions_.pop_back();
        // Bound keeps its variable in the node itself, not among the operands. A variable that
        // occurs only in an expression still gets its slot here.
        if (e->kind == ExprKind::Variable || e->kind == ExprKind::Bound) add(e->variable);
        if (e->kind == ExprKind::FunctionCall &&
            (e->function == Function::Rand || e->function == Function::Uuid ||
             e->function == Function::StrUuid || e->function == Function::Bnode))
          saw_minting_ = true;
        for (const auto& op : e->operands) push(*op);
        // A pattern inside an expression goes to the other stack, so the loop ends only when both
        // are empty.
        if (e->pattern) push(*e->pattern);
        continue;
      }
      const GraphPattern* p = patterns_.back();
      // Popped before the visit, because visit pushes onto this same stack.
      patterns_.pop_back();
      visit(*p);
    }
  }

 private:
  void visit(const GraphPattern& p) {
    std::visit(
        [&](const auto& n) {
          using T = std::decay_t<decltype(n)>;
          if constexpr (std::is_same_v<T, Bgp>) {
            for (const auto& t : n.triples) add(t.subject), add(t.predicate), add(t.object);
          } else if constexpr (std::is_same_v<T, PathPattern>) {
            add(n.subject), add(n.object);
            // The inner variables are named after the address of n, so their slots fit only this
            // very node, not a copy of it. A path of three plain steps adds two of them, numbered
            // 0 and 1. Predicates are constant IRIs here and need no slot.
            if (auto triples = path_as_triples(n))
              for (const auto& t : triples->triples) add(t.subject), add(t.object);
          } else if constexpr (std::is_same_v<T, Join> || std::is_same_v<T, Lateral> ||
                               std::is_same_v<T, Union> || std::is_same_v<T, Minus>) {
            push(*n.left), push(*n.right);
          } else if constexpr (std::is_same_v<T, LeftJoin>) {
            push(*n.left), push(*n.right);
            if (n.expression) push(*n.expression);
          } else if constexpr (std::is_same_v<T, Filter>) {
            push(n.expression), push(*n.inner);
          } else if constexpr (std::is_same_v<T, sparql::Graph> || std::is_same_v<T, Service>) {
            if constexpr (std::is_same_v<T, Service>) saw_service_ = true;
            add(n.name), push(*n.inner);
          } else if constexpr (std::is_same_v<T, Extend>) {
            add(n.variable), push(n.expression), push(*n.inner);
          } else if constexpr (std::is_same_v<T, Values>) {
            for (const auto& v : n.variables) add(v);
          } else if constexpr (std::is_same_v<T, OrderBy>) {
            for (const auto& c : n.conditions) push(c.expression);
            push(*n.inner);
          } else if constexpr (std::is_same_v<T, Project>) {
            // Slots go by name alone: a variable inside a subquery shares its slot with an outer
            // one of the same name, projected or not.
            for (const auto& v : n.variables) add(v);
            push(*n.inner);
          } else if constexpr (std::is_same_v<T, Group>) {
            for (const auto& v : n.variables) add(v);
            for (const auto& a : n.aggregates) {
              add(a.variable);
              // An aggregate such as COUNT(*) has no expression to walk.
              if (a.aggregate.expression) push(*a.aggregate.expression);
            }
            push(*n.inner);
          } else {
            push(*n.inner);  // Distinct, Reduced, Slice
          }
        },
        p.node);
  }

  SlotTable& slots_;
  bool saw_service_ = false;
  bool saw_minting_ = false;
  std::vector<const GraphPattern*> patterns_;
  std::vector<const Expression*> expressions_;
};

}  // namespace

// The pattern is walked first, so its slots have the lowest numbers in a fresh table. When this
// fails, the table has already been filled from the pattern.
base::Status collect_slots(const Query& query, SlotTable& slots) {
  Collector collector(slots);
  collector.push(query.pattern);
  collector.run();
  // Refused wherever it stands, even where evaluation would never reach it.
  if (collector.saw_service())
    return base::fail("SERVICE is not supported: queries never reach remote endpoints");
  for (const auto& t : query.construct_template) {
    // Template blank nodes are minted per solution, not matched: no slot.
    if (t.subject.is_variable()) collector.add(t.subject);
    if (t.predicate.is_variable()) collector.add(t.predicate);
    if (t.object.is_variable()) collector.add(t.object);
  }
  // QueryRun::describe_from indexes a row with the slot of each variable target without testing
  // for a missing one, so each needs a slot even if the pattern never mentions it.
  for (const auto& t : query.describe_targets)
    if (t.is_variable()) collector.add(t);
  return {};
}

void collect_slots(const Expression& expr, SlotTable& slots) {
  Collector collector(slots);
  collector.push(expr);
  collector.run();
}

void collect_slots(const GraphPattern& pattern, SlotTable& slots) {
  Collector collector(slots);
  collector.push(pattern);
  collector.run();
}

// The slots land in a scratch table and are dropped; only the flag counts. The walk reaches nested
// operands and patterns, so RAND() + 1 gives true through its operand.
bool mints_values(const Expression& expr) {
  SlotTable scratch;
  Collector collector(scratch);
  collector.push(expr);
  collector.run();
  return collector.saw_minting();
}

}  // namespace vezuzo::sparql::eval
