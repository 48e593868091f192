#pragma once
// Instantiation: folds a plan (a branch per Any node, a count per Repeat
// node, a term per hole) into a repair tree and gives the graph delta the
// choices describe, with everything the plan leaves open. Pure: the tree
// and plan are only read; bound terms are not checked against their holes.
// A result is complete only when nothing is open, nothing blocked was met
// and every edit formed an RDF triple; an Edits node with an edit that
// cannot form a triple (literal subject, predicate not an IRI) gives none
// of its triples, so a replacement never loses its addition alone.
// Errors: a repeat count outside its node's bounds or above the limit, more
// repeated instances or triples than the limits allow, hole ids past the
// 32-bit range, a tree deeper than the depth limit.

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/result.h"
#include "engine/repair/repair_tree.h"
#include "rdf/triple.h"

namespace vezuzo::repair {

struct RepairPlan {
  std::unordered_map<NodeId, std::uint64_t> branches;  // Any node -> child index
  std::unordered_map<NodeId, std::uint64_t> counts;    // Repeat node -> instances
  std::unordered_map<HoleId, rdf::Term> bindings;      // hole -> term
};

struct InstantiationLimits {
  std::uint64_t max_repeat_count = 100'000;
  // Instances of every Repeat node together, nested ones included.
  std::uint64_t max_instances = 1'000'000;
  std::uint64_t max_triples = 10'000'000;
  std::size_t max_depth = 2'000;
};

// An edit whose positions were all bound but form no RDF triple.
struct InvalidEdit {
  NodeId node = 0;
  EditOp op = EditOp::Add;
  rdf::Term subject;
  rdf::Term predicate;
  rdf::Term object;
  std::string reason;
};

struct Instantiated {
  std::vector<rdf::Triple> add;
  std::vector<rdf::Triple> remove;
  std::vector<Hole> open_holes;       // under the ids the plan must bind
  std::vector<NodeId> open_choices;   // Any and Repeat nodes without a usable choice
  std::vector<NodeId> blocked;        // Blocked nodes met on the walk
  std::vector<InvalidEdit> invalid_edits;

  bool is_complete() const {
    return open_holes.empty() && open_choices.empty() && blocked.empty() && invalid_edits.empty();
  }
};

base::Result<Instantiated> instantiate_repair_tree(const RepairTree& tree, const RepairPlan& plan,
                                                   const InstantiationLimits& limits = {});

}  // namespace vezuzo::repair
