#include "sparql/eval/evaluator.h"

#include <new>
#include <unordered_set>

#include "sparql/eval/executor.h"
#include "sparql/eval/solution_stream.h"

namespace vezuzo::sparql {

using eval::kUnbound;
using eval::Row;
using eval::Rows;

void EvaluatorOptions::register_function(std::string iri, CustomFunction function) {
  functions_[std::move(iri)] = std::move(function);
}

const CustomFunction* EvaluatorOptions::find_function(std::string_view iri) const {
  auto it = functions_.find(std::string(iri));
  return it == functions_.end() ? nullptr : &it->second;
}

base::Result<std::optional<Solution>> QueryResults::next_solution() {
  if (kind_ != ResultKind::Solutions) return base::fail("query results are not solutions");
  if (stream_) return stream_->next();
  if (position_ >= solutions_.size()) return std::optional<Solution>();
  return std::optional<Solution>(std::move(solutions_[position_++]));
}

base::Result<std::optional<rdf::Triple>> QueryResults::next_triple() {
  if (kind_ != ResultKind::Graph) return base::fail("query results are not a graph");
  if (position_ >= triples_.size()) return std::optional<rdf::Triple>();
  return std::optional<rdf::Triple>(std::move(triples_[position_++]));
}

base::Result<PreparedQuery> PreparedQuery::prepare(Query query, EvaluatorOptions options) {
  eval::SlotTable check;
  VZ_TRY(eval::collect_slots(query, check));
  PreparedQuery prepared;
  prepared.query_ = std::make_shared<const Query>(std::move(query));
  prepared.options_ = std::make_shared<const EvaluatorOptions>(std::move(options));
  return prepared;
}

base::Status PreparedQuery::pre_bind(std::string_view variable, rdf::Term value) {
  if (!is_valid_variable_name(variable))
    return base::fail("invalid variable name \"" + std::string(variable) + "\"");
  if (value.is_null()) return base::fail("cannot pre-bind ?" + std::string(variable) + " to nothing");
  for (auto& [name, term] : bindings_) {
    if (name == variable) {
      term = std::move(value);
      return {};
    }
  }
  bindings_.emplace_back(std::string(variable), std::move(value));
  return {};
}

namespace {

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

bool valid_triple(const rdf::Triple& t) {
  return !t.subject.is_null() && !t.predicate.is_null() && !t.object.is_null() &&
         !t.subject.is_literal() && t.predicate.is_iri();
}

}  // namespace

base::Result<QueryResults> PreparedQuery::execute(EvalDataset& dataset) const {
  // Memory is bounded by the row limit; should the allocator still give up,
  // the run fails with a text instead of ending the process.
  try {
    return run(dataset);
  } catch (const std::bad_alloc&) {
    return base::fail("query ran out of memory");
  }
}

base::Result<QueryResults> PreparedQuery::run(EvalDataset& dataset) const {
  if (auto stream = eval::SolutionStream::open(query_, options_, dataset, bindings_)) {
    QueryResults results;
    results.kind_ = ResultKind::Solutions;
    results.variables_ = stream->variables();
    results.stream_ = std::move(stream);
    return results;
  }
  const Query& query = *query_;
  eval::SlotTable slots;
  VZ_TRY(eval::collect_slots(query, slots));
  std::vector<std::pair<int, rdf::Term>> fixed;
  for (const auto& [name, term] : bindings_) fixed.emplace_back(slots.slot(name), term);

  eval::Executor executor(dataset, *options_, slots, query);
  executor.fixed_slots().assign(slots.size(), false);
  Row seed = executor.empty_row();
  for (const auto& [slot, term] : fixed) {
    seed[slot] = executor.intern(term);
    executor.fixed_slots()[slot] = true;
  }
  const std::size_t limit = query.form == QueryForm::Ask ? 1 : eval::kNoLimit;
  VZ_ASSIGN_OR_RETURN(Rows rows, executor.eval(query.pattern, seed, eval::ActiveGraph{}, limit));

  QueryResults results;
  switch (query.form) {
    case QueryForm::Select: {
      results.kind_ = ResultKind::Solutions;
      std::vector<int> columns;
      if (const Project* project = top_projection(query.pattern)) {
        results.variables_ = project->variables;
      } else {
        for (std::size_t i = 0; i < slots.size(); ++i) {
          const std::string& name = slots.name(int(i));
          if (!name.starts_with("_:") && !name.starts_with(".")) results.variables_.emplace_back(name);
        }
      }
      for (const auto& v : results.variables_) columns.push_back(slots.find(v.name));
      results.solutions_.reserve(rows.size());
      for (const Row& r : rows) {
        Solution s;
        s.reserve(columns.size());
        for (int c : columns) {
          if (c < 0 || r[c] == kUnbound) s.emplace_back();
          else s.emplace_back(executor.term(r[c]));
        }
        results.solutions_.push_back(std::move(s));
      }
      break;
    }
    case QueryForm::Ask:
      results.kind_ = ResultKind::Boolean;
      results.boolean_ = !rows.empty();
      break;
    case QueryForm::Construct: {
      results.kind_ = ResultKind::Graph;
      std::unordered_set<rdf::Triple, rdf::TripleHash> seen;
      for (const Row& r : rows) {
        std::unordered_map<std::string, rdf::Term> blanks;  // fresh per solution
        auto instantiate = [&](const TermPattern& t) -> rdf::Term {
          if (t.is_variable()) {
            int slot = slots.find(t.variable().name);
            return slot < 0 || r[slot] == kUnbound ? rdf::Term() : executor.term(r[slot]);
          }
          if (t.is_blank()) {
            auto [it, inserted] = blanks.try_emplace(std::string(t.term().value()));
            if (inserted) it->second = rdf::Term::fresh_blank();
            return it->second;
          }
          return t.term();
        };
        for (const auto& t : query.construct_template) {
          rdf::Triple triple{instantiate(t.subject), instantiate(t.predicate), instantiate(t.object)};
          if (valid_triple(triple) && seen.insert(triple).second)
            results.triples_.push_back(std::move(triple));
        }
      }
      break;
    }
    case QueryForm::Describe: {
      results.kind_ = ResultKind::Graph;
      std::vector<TermId> resources;
      std::unordered_set<TermId> chosen;
      auto choose = [&](TermId id) {
        if (id != kUnbound && chosen.insert(id).second) resources.push_back(id);
      };
      if (query.describe_targets.empty()) {
        for (const Row& r : rows)
          for (std::size_t i = 0; i < r.size(); ++i)
            if (!slots.name(int(i)).starts_with("_:")) choose(r[i]);
      }
      for (const auto& t : query.describe_targets) {
        if (!t.is_variable()) {
          choose(executor.intern(t.term()));
          continue;
        }
        int slot = slots.find(t.variable().name);
        for (const Row& r : rows) choose(r[slot]);
      }
      // Each resource's outgoing triples, following blank-node objects.
      std::unordered_set<rdf::Triple, rdf::TripleHash> seen;
      for (std::size_t i = 0; i < resources.size(); ++i) {
        executor.scan(resources[i], std::nullopt, std::nullopt, eval::ActiveGraph{},
                      [&](const EvalDataset::Quad& q) {
                        rdf::Triple t{executor.term(q.subject), executor.term(q.predicate),
                                      executor.term(q.object)};
                        if (seen.insert(t).second) results.triples_.push_back(t);
                        if (t.object.is_blank()) choose(q.object);
                        return true;
                      });
      }
      break;
    }
  }
  return results;
}

}  // namespace vezuzo::sparql
