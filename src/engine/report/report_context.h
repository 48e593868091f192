#pragma once
// ReportContext: the state of one W3C validation run (or one witness
// collection): the shapes graph, the data as focus selection sees it, the
// SPARQL context whose frozen dataset paths are walked over, the class
// index, the entry shape names, the custom components and caches of each
// shape's lowered sh:path, triples and compiled parameters. Only the caches change once the run
// has started. The referenced objects must outlive the context.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "algebra/path.h"
#include "engine/checks/id_paths.h"
#include "engine/dataset/access.h"
#include "engine/report/compiled_shape.h"
#include "engine/report/custom_component.h"
#include "engine/shacl_sparql/sparql_context.h"
#include "parse/lower/reading.h"
#include "parse/parsed_rdf.h"
#include "rdf/graph.h"
#include "rdf/term.h"

namespace vezuzo::report {

// A shape's sh:path node and its lowered path; both none for a node shape,
// the path none when the node could not be lowered.
struct ShapePath {
  std::optional<rdf::Term> node;
  std::optional<algebra::Path> path;
  // The path compiled against the run's dataset, when the id walk takes it.
  std::optional<checks::IdPath> id_path = {};
};

struct ReportContext {
  const rdf::Graph& shapes_graph;
  const dataset::TargetAccess& data;
  shacl_sparql::SparqlContext& sparql;
  const std::vector<std::string>& entry_shape_names;
  // The instances of each class; empty when no shape needs it.
  std::unordered_map<rdf::Term, std::vector<rdf::Term>, rdf::TermHash> class_index = {};
  std::unordered_map<rdf::Term, ShapePath, rdf::TermHash> path_cache = {};
  // Each shape's triples, read once (shape_view); a cache, so const readers fill it.
  mutable std::unordered_map<rdf::Term, parse::lower::NodeView, rdf::TermHash> view_cache = {};
  // Each shape's parameters, compiled once (compiled_shape).
  mutable std::unordered_map<rdf::Term, CompiledShape, rdf::TermHash> compiled_cache = {};
  // The sibling shapes of a (property shape, qualified value shape), read
  // once (qualified_sibling_shapes) rather than once per focus.
  mutable std::map<std::pair<rdf::Term, rdf::Term>, std::vector<rdf::Term>> sibling_cache = {};
  // sh:class answers over frozen_dataset(); made on first use.
  std::shared_ptr<ClassExtents> class_extents = {};
  // The shapes graph has an sh:sparql or an sh:target triple.
  bool uses_sparql = false;
  // Ordered by IRI text.
  std::vector<CustomComponent> custom_components = {};
  // Why the custom components could not be read; a run fails with it.
  std::optional<std::string> preparation_error = {};
  // The shapes document whose graph is shapes_graph, for the shared readers
  // of lists, paths and SPARQL prefixes; set by prepare_report_context.
  const parse::ParsedRdf* shapes_doc = nullptr;
  // ReportOptions::shapes_with_targets.
  const std::vector<rdf::Term>* shapes_with_targets = nullptr;
  // The focus asked about last and its id: each property shape of a node
  // shape asks about the same focus in turn.
  rdf::Term last_focus = {};
  std::optional<dataset::TermId> last_focus_id = {};

  // The dataset that paths are walked over and SPARQL runs on; a run always
  // has one (the SPARQL context is made from it).
  dataset::FrozenDataset& frozen_dataset() { return sparql.dataset(); }
  ClassExtents& classes() {
    if (!class_extents) class_extents = std::make_shared<ClassExtents>(frozen_dataset());
    return *class_extents;
  }
};

}  // namespace vezuzo::report
