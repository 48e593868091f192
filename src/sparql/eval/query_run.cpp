/*
 * Runs one query and hands out its results on demand. Starting a run assigns the slots, puts the
 * given bindings into a seed row and opens the cursor tree at root_. Solutions, the yes-or-no
 * answer and triples are all drawn from that one cursor through next_row, so a row taken by one
 * call is gone for the others. CONSTRUCT and DESCRIBE queue their triples in pending_, and seen_
 * drops repeats over the whole run. The first error from a row is kept and ends the reading.
 */
#include "sparql/eval/query_run.h"

#include <new>

namespace vezuzo::sparql::eval {

namespace {

// Looks only through the solution modifiers, as in a Slice over a Distinct over a Project. Any
// other node ends the search with null, so the projection of a subquery under a join is not
// mistaken for the query's own.
const Project* top_projection(const GraphPattern& pattern) {
  const GraphPattern* p = &pattern;
  while (true) {
    if (auto* project = p->get_if<Project>()) return project;
    if (auto* s = p->get_if<Slice>()) p = s->inner.get();
    else if (auto* d = p->get_if<Distinct>()) p = d->inner.get();
    else if (auto* r = p->get_if<Reduced>()) p = r->inner.get();
    else if (auto* o = p->get_if<OrderBy>()) p = o->inner.get();
    else return nullptr;
  }
}

// An unbound variable arrives as a null term. A triple that fails here is left out without an
// error, for instance when ?s in the template is bound to a literal.
bool valid_triple(const rdf::Triple& t) {
  return !t.subject.is_null() && !t.predicate.is_null() && !t.object.is_null() &&
         !t.subject.is_literal() && t.predicate.is_iri();
}

base::Error out_of_memory() { return base::fail("query ran out of memory"); }

}  // namespace

base::Result<std::unique_ptr<QueryRun>> QueryRun::start(
    std::shared_ptr<const Query> query, std::shared_ptr<const EvaluatorOptions> options,
    EvalDataset& dataset, const std::vector<std::pair<std::string, rdf::Term>>& bindings) {
  std::unique_ptr<QueryRun> run(new QueryRun(std::move(query), std::move(options)));
  // Read through the run, since the query argument has been moved from.
  const Query& q = *run->query_;
  VZ_TRY(collect_slots(q, run->slots_));
  std::vector<std::pair<int, rdf::Term>> fixed;
  // A binding whose name the query does not use adds a slot of its own. This must come before the
  // executor's flags and the seed row are made below, as both have to cover each slot.
  for (const auto& [name, term] : bindings) fixed.emplace_back(run->slots_.slot(name), term);
  run->executor_ = std::make_unique<Executor>(dataset, *run->options_, run->slots_, q);
  Executor& executor = *run->executor_;
  executor.fixed_slots().assign(run->slots_.size(), false);
  Row seed = executor.empty_row();
  // If a name is bound twice, both entries have the same slot and the later term wins.
  for (const auto& [slot, term] : fixed) {
    seed[slot] = executor.intern(term);
    executor.fixed_slots()[slot] = true;
  }
  if (q.form == QueryForm::Select) {
    if (const Project* project = top_projection(q.pattern)) {
      run->variables_ = project->variables;
    } else {
      // Without a projection the columns come in slot order, leaving out blank nodes and the inner
      // nodes of paths.
      for (std::size_t i = 0; i < run->slots_.size(); ++i) {
        const std::string& name = run->slots_.name(int(i));
        if (!name.starts_with("_:") && !name.starts_with(".")) run->variables_.emplace_back(name);
      }
    }
    // A negative slot is kept as a column, and next_solution leaves its value empty.
    for (const auto& v : run->variables_) run->columns_.push_back(run->slots_.find(v.name));
  }
  if (q.form == QueryForm::Describe) {
    // Named resources come first; those of variables follow the solutions.
    for (const auto& t : q.describe_targets)
      if (!t.is_variable()) run->describe_from_id(executor.intern(t.term()));
  }
  VZ_ASSIGN_OR_RETURN(run->root_, executor.open(q.pattern, seed, ActiveGraph{}));
  return run;
}

// An empty result marks the end and is repeated on later calls, because root_ is gone by then; an
// error is repeated too.
base::Result<std::optional<Row>> QueryRun::next_row() {
  if (error_) return *error_;
  if (!root_) return std::optional<Row>();
  base::Result<std::optional<Row>> row = std::optional<Row>();
  // Memory is bounded by the row limit; should the allocator still give up,
  // the run is closed and std::bad_alloc goes on up (MemoryError in Python).
  try {
    row = root_->next();
    // A failure recorded in the executor overrides a row that looks good.
    if (row.ok() && executor_->failure()) row = *executor_->failure();
  } catch (const std::bad_alloc&) {
    root_.reset();  // a run that ran out stays closed
    error_ = out_of_memory();
    throw;
  }
  if (!row.ok()) error_ = row.error();
  if (!row.ok() || !*row) root_.reset();  // used up: nothing more is read
  return row;
}

// Term ids become terms only here. Each solution has one entry per column, empty where the
// variable is unbound.
base::Result<std::optional<Solution>> QueryRun::next_solution() {
  VZ_ASSIGN_OR_RETURN(std::optional<Row> row, next_row());
  if (!row) return std::optional<Solution>();
  try {
    Solution solution;
    solution.reserve(columns_.size());
    for (int c : columns_) {
      if (c < 0 || (*row)[c] == kUnbound) solution.emplace_back();
      else solution.emplace_back(executor_->term((*row)[c]));
    }
    return std::optional<Solution>(std::move(solution));
  } catch (const std::bad_alloc&) {
    root_.reset();  // a run that ran out stays closed
    error_ = out_of_memory();
    throw;
  }
}

// One row settles the answer, and the cursor is closed after it, so a second call would return
// false.
base::Result<bool> QueryRun::any() {
  VZ_ASSIGN_OR_RETURN(std::optional<Row> row, next_row());
  root_.reset();  // nothing more is read
  return row.has_value();
}

// Within one solution a template label stands for one node: _:b used in two template triples joins
// them, and the next solution gets a new node.
void QueryRun::construct_from(const Row& row) {
  std::unordered_map<std::string, rdf::Term> blanks;  // fresh per solution
  auto instantiate = [&](const TermPattern& t) -> rdf::Term {
    if (t.is_variable()) {
      int slot = slots_.find(t.variable().name);
      return slot < 0 || row[slot] == kUnbound ? rdf::Term() : executor_->term(row[slot]);
    }
    if (t.is_blank()) {
      auto [it, inserted] = blanks.try_emplace(std::string(t.term().value()));
      if (inserted) it->second = rdf::Term::fresh_blank();
      return it->second;
    }
    return t.term();
  };
  for (const auto& t : query_->construct_template) {
    rdf::Triple triple{instantiate(t.subject), instantiate(t.predicate), instantiate(t.object)};
    // The order matters: an invalid triple never enters seen_.
    if (valid_triple(triple) && seen_.insert(triple).second) pending_.push_back(std::move(triple));
  }
}

// Each id is queued once per run, which also ends cycles among blank nodes.
void QueryRun::describe_from_id(TermId id) {
  if (id != kUnbound && chosen_.insert(id).second) resources_.push_back(id);
}

void QueryRun::describe_from(const Row& row) {
  if (query_->describe_targets.empty()) {
    for (std::size_t i = 0; i < row.size(); ++i)
      if (!slots_.name(int(i)).starts_with("_:") && !slots_.name(int(i)).starts_with(".path"))
        describe_from_id(row[i]);
    return;
  }
  // Constant targets are skipped here, as start has already queued them.
  for (const auto& t : query_->describe_targets)
    if (t.is_variable()) describe_from_id(row[slots_.find(t.variable().name)]);
}

// Describes the next resource, reading a solution when none is waiting;
// false when there is nothing left.
base::Result<bool> QueryRun::describe_more() {
  // A loop, because a solution may name only resources that were queued before.
  while (next_resource_ == resources_.size()) {
    if (rows_done_) return false;
    // With constant targets alone the pattern's rows are never read. An empty target list takes
    // its resources from the rows, so it needs them.
    bool needs_rows = query_->describe_targets.empty();
    for (const auto& t : query_->describe_targets) needs_rows = needs_rows || t.is_variable();
    if (!needs_rows) {
      rows_done_ = true;
      return false;
    }
    base::Result<std::optional<Row>> row = next_row();
    if (!row.ok()) return row.take_error();
    if (!*row) {
      rows_done_ = true;
      return false;
    }
    describe_from(**row);
  }
  // The resource's outgoing triples, following blank-node objects.
  TermId resource = resources_[next_resource_++];
  Executor& e = *executor_;
  // The id was copied out of resources_ first, since the callback can append to that vector and
  // move its storage. Blank-node objects queued here are described by later calls.
  e.scan(resource, std::nullopt, std::nullopt, ActiveGraph{}, [&](const EvalDataset::Quad& q) {
    rdf::Triple t{e.term(q.subject), e.term(q.predicate), e.term(q.object)};
    if (seen_.insert(t).second) pending_.push_back(t);
    if (t.object.is_blank()) describe_from_id(q.object);
    return true;
  });
  // True means a resource was handled, not that a triple is waiting; next_triple keeps calling
  // until one is.
  return true;
}

base::Result<std::optional<rdf::Triple>> QueryRun::next_triple() {
  try {
    while (pending_.empty()) {
      if (query_->form == QueryForm::Construct) {
        base::Result<std::optional<Row>> row = next_row();
        if (!row.ok()) return row.take_error();
        if (!*row) return std::optional<rdf::Triple>();
        construct_from(**row);
      } else {
        VZ_ASSIGN_OR_RETURN(bool more, describe_more());
        if (!more) return std::optional<rdf::Triple>();
      }
    }
    rdf::Triple t = std::move(pending_.front());
    pending_.pop_front();
    return std::optional<rdf::Triple>(std::move(t));
  } catch (const std::bad_alloc&) {
    root_.reset();  // a run that ran out stays closed
    error_ = out_of_memory();
    throw;
  }
}

}  // namespace vezuzo::sparql::eval
