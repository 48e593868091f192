/*
 * Peels a SELECT's algebra from the outside in (slice, distinct or reduced, projection, binds,
 * basic graph pattern) and, when the shape fits, sets up a cursor that yields solutions on demand.
 * open() does the one-time work and leaves the binds, columns and slice counts for next(), which
 * pulls a row, fills in the binds, drops duplicates, applies offset and limit, and turns ids into
 * terms. Both rely on the stream's slot table, so its slots have to be settled before rows are
 * made.
 */
#include "sparql/eval/solution_stream.h"

namespace vezuzo::sparql::eval {

SolutionStream::SolutionStream(std::shared_ptr<const Query> query,
                               std::shared_ptr<const EvaluatorOptions> options,
                               EvalDataset& dataset)
    : query_(std::move(query)), options_(std::move(options)), dataset_(dataset) {}

std::unique_ptr<SolutionStream> SolutionStream::open(
    std::shared_ptr<const Query> query, std::shared_ptr<const EvaluatorOptions> options,
    EvalDataset& dataset, const std::vector<std::pair<std::string, rdf::Term>>& bindings) {
  if (query->form != QueryForm::Select) return nullptr;
  const GraphPattern* p = &query->pattern;
  const Slice* slice = p->get_if<Slice>();
  if (slice) p = slice->inner.get();
  bool distinct = false;
  if (const Distinct* d = p->get_if<Distinct>()) {
    distinct = true;
    p = d->inner.get();
  } else if (const Reduced* r = p->get_if<Reduced>()) {
    p = r->inner.get();
  }
  const Project* project = p->get_if<Project>();
  if (!project) return nullptr;
  p = project->inner.get();
  std::vector<const Extend*> extends;
  while (const Extend* e = p->get_if<Extend>()) {
    extends.push_back(e);
    p = e->inner.get();
  }
  const Bgp* bgp = p->get_if<Bgp>();
  if (!bgp) return nullptr;

  // The extends point into the query's tree, which the stream's shared pointer keeps alive for
  // next().
  std::unique_ptr<SolutionStream> stream(new SolutionStream(query, std::move(options), dataset));
  if (!collect_slots(*query, stream->slots_).ok()) return nullptr;
  std::vector<std::pair<int, rdf::Term>> fixed;
  // Bound names get their slots before the rows and fixed_slots() are sized, so seed[slot] below
  // stays in range.
  for (const auto& [name, term] : bindings) fixed.emplace_back(stream->slots_.slot(name), term);
  stream->executor_ = std::make_unique<Executor>(dataset, *stream->options_, stream->slots_, *query);
  Executor& executor = *stream->executor_;
  executor.fixed_slots().assign(stream->slots_.size(), false);
  Row seed = executor.empty_row();
  for (const auto& [slot, term] : fixed) {
    seed[slot] = executor.intern(term);
    executor.fixed_slots()[slot] = true;
  }
  stream->cursor_ = std::make_unique<BgpCursor>(executor, *bgp, std::move(seed), ActiveGraph{});
  // The walk met the outermost BIND first; reversed, a BIND runs after those whose variables it
  // may use.
  stream->extends_.assign(extends.rbegin(), extends.rend());
  stream->variables_ = project->variables;
  for (const auto& v : stream->variables_) stream->columns_.push_back(stream->slots_.find(v.name));
  stream->distinct_ = distinct;
  if (slice) {
    stream->skip_ = slice->start;
    stream->remaining_ = slice->length;
  }
  return stream;
}

base::Result<std::optional<Solution>> SolutionStream::next() {
  Executor& executor = *executor_;
  while (true) {
    // Checked before the pull, so LIMIT 0 or a limit just reached does no matching.
    if (remaining_ && *remaining_ == 0) return std::optional<Solution>();
    std::optional<Row> row;
    try {
      row = cursor_->next();
    } catch (const std::bad_alloc&) {
      return base::fail("query ran out of memory");
    }
    if (!row) return std::optional<Solution>();
    executor.functions().blank_nodes.clear();
    for (const Extend* e : extends_) {
      int slot = slots_.find(e->variable.name);
      // A slot already filled keeps its value, and the expression is not evaluated.
      if ((*row)[slot] != kUnbound) continue;
      auto v = executor.value(e->expression, *row, ActiveGraph{});
      if (executor.failure()) return *executor.failure();
      if (v) (*row)[slot] = executor.intern(*v);
    }
    // Duplicates go before the offset is counted: for rows A, A, B with DISTINCT and OFFSET 1, the
    // first A is skipped, the second dropped and B returned.
    if (distinct_) {
      Row key;
      key.reserve(columns_.size());
      for (int c : columns_) key.push_back(c < 0 ? kUnbound : (*row)[c]);
      if (!seen_.insert(std::move(key)).second) continue;
    }
    if (skip_ > 0) {
      --skip_;
      continue;
    }
    if (remaining_) --*remaining_;
    Solution solution;
    solution.reserve(columns_.size());
    for (int c : columns_) {
      if (c < 0 || (*row)[c] == kUnbound) solution.emplace_back();
      else solution.emplace_back(executor.term((*row)[c]));
    }
    return std::optional<Solution>(std::move(solution));
  }
}

}  // namespace vezuzo::sparql::eval
