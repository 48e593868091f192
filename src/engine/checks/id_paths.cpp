/*
 * Turns a property path into a flat array of steps and evaluates it on term ids, a set of nodes at
 * a time. Compilation stores operands before the step that uses them and refers to them by index,
 * so the root comes last; one refused part refuses the whole path. The walk then recurses over
 * those indexes, handing one step's output to the next as input and flipping direction under an
 * inverse.
 */
#include "engine/checks/id_paths.h"

#include <algorithm>

#include "engine/checks/path_walk_engine.h"

namespace vezuzo::checks {
namespace {

// The walk recurses once per level of the path; deeper paths take the term
// walker, which runs off the call stack.
constexpr int kMaxDepth = 32;

// Distinct ids in first-seen order: a short list is searched, a long one hashed.
class DistinctIds {
 public:
  explicit DistinctIds(std::vector<dataset::TermId>& out) : out_(out) { out_.clear(); }
  bool add(dataset::TermId id) {
    // The set stays empty until the list holds eight ids and is then seeded with them; from there
    // on only the set is asked, so without the seeding the early ids could enter twice.
    if (out_.size() < 8) {
      if (std::find(out_.begin(), out_.end(), id) != out_.end()) return false;
      out_.push_back(id);
      if (out_.size() == 8) seen_.insert(out_.begin(), out_.end());
      return true;
    }
    if (!seen_.insert(id).second) return false;
    out_.push_back(id);
    return true;
  }

 private:
  std::vector<dataset::TermId>& out_;
  dataset::TermIdSet seen_;
};

}  // namespace

std::optional<IdPath> IdPath::compile(const dataset::FrozenDataset& graph, const algebra::Path& path) {
  IdPath compiled;
  auto root = compiled.add(graph, path, 0, false);
  if (!root) return std::nullopt;
  compiled.root_ = *root;
  return compiled;
}

std::optional<std::uint32_t> IdPath::add(const dataset::FrozenDataset& graph, const algebra::Path& path,
                                         int depth, bool under_closure) {
  using algebra::PathKind;
  if (depth > kMaxDepth) return std::nullopt;
  Step step;
  step.kind = path.kind();
  const algebra::Path* operand = nullptr;
  switch (path.kind()) {
    case PathKind::Id:
      break;
    case PathKind::Pred:
      // An IRI the dictionary lacks leaves this empty, and the step then reaches nothing rather
      // than failing the compile.
      step.predicate = graph.dictionary().find_term_id(path.iri());
      break;
    case PathKind::Inverse:
      operand = &path.inner();
      break;
    case PathKind::Star:
      // A closure walked inside another is walked once per node by the term
      // walker to stay polynomial; that road keeps such paths.
      if (under_closure) return std::nullopt;
      operand = &detail::closure_body(path);
      under_closure = true;
      break;
    case PathKind::Seq:
    case PathKind::Alt:
      for (const algebra::Path& part : path.parts()) {
        auto at = add(graph, part, depth + 1, under_closure);
        if (!at) return std::nullopt;
        step.parts.push_back(*at);
      }
      break;
  }
  if (operand) {
    auto at = add(graph, *operand, depth + 1, under_closure);
    if (!at) return std::nullopt;
    step.parts.push_back(*at);
  }
  steps_.push_back(std::move(step));
  return static_cast<std::uint32_t>(steps_.size() - 1);
}

void IdPath::walk(const dataset::FrozenDataset& graph, dataset::TermId start, bool backward,
                  std::vector<dataset::TermId>& out) const {
  out.clear();
  run(graph, root_, {start}, backward, out);
}

// from and out must be different vectors, because out may be cleared before from is read. from
// holds distinct ids, which is why the identity can copy it unchanged.
void IdPath::run(const dataset::FrozenDataset& graph, std::uint32_t at,
                 const std::vector<dataset::TermId>& from, bool backward,
                 std::vector<dataset::TermId>& out) const {
  using algebra::PathKind;
  const Step& step = steps_[at];
  switch (step.kind) {
    case PathKind::Id:
      out = from;
      return;
    case PathKind::Pred: {
      DistinctIds reached(out);
      if (!step.predicate) return;
      for (dataset::TermId node : from) {
        dataset::TripleCursor c =
            backward ? graph.scan_pattern({std::nullopt, *step.predicate, node}, std::nullopt)
                     : graph.scan_pattern({node, *step.predicate, std::nullopt}, std::nullopt);
        for (dataset::IdTriple t; c.next(t);) reached.add(backward ? t.subject : t.object);
      }
      return;
    }
    case PathKind::Inverse:
      run(graph, step.parts[0], from, !backward, out);
      return;
    case PathKind::Seq: {
      std::vector<dataset::TermId> current = from;
      const std::size_t n = step.parts.size();
      for (std::size_t i = 0; i < n && !current.empty(); ++i) {
        // Backward, the parts run last to first: for a/b, the subjects of b are found before those
        // of a. The swap makes this result the next input; once a set is empty the rest is
        // skipped.
        run(graph, step.parts[backward ? n - 1 - i : i], current, backward, out);
        current.swap(out);
      }
      out.swap(current);
      return;
    }
    case PathKind::Alt: {
      DistinctIds reached(out);
      std::vector<dataset::TermId> part_out;
      for (std::uint32_t part : step.parts) {
        run(graph, part, from, backward, part_out);
        for (dataset::TermId id : part_out) reached.add(id);
      }
      return;
    }
    case PathKind::Star: {
      DistinctIds reached(out);
      std::vector<dataset::TermId> frontier;
      // The start nodes count as reached, by zero steps. Only newly reached nodes enter the next
      // round, so a cycle ends with an empty frontier.
      for (dataset::TermId id : from) {
        if (reached.add(id)) frontier.push_back(id);
      }
      std::vector<dataset::TermId> next;
      while (!frontier.empty()) {
        run(graph, step.parts[0], frontier, backward, next);
        frontier.clear();
        for (dataset::TermId id : next) {
          if (reached.add(id)) frontier.push_back(id);
        }
      }
      return;
    }
  }
}

}  // namespace vezuzo::checks
