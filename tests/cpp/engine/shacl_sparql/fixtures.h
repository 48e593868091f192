#pragma once
// Small datasets and contexts for the SHACL-SPARQL tests: data written in
// Turtle with the prefix ex: <http://ex/>, queries with the same prefix.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/dataset/frozen_dataset.h"
#include "engine/shacl_sparql/sparql_context.h"
#include "rdf/read/graph_sink.h"
#include "rdf/read/reader.h"

namespace vezuzo::shacl_sparql::testing {

inline const std::string kPrefix = "PREFIX ex: <http://ex/>\n";

inline rdf::Term ex(std::string_view local) { return rdf::Term::iri("http://ex/" + std::string(local)); }

inline rdf::Graph turtle(std::string_view body) {
  rdf::Graph graph;
  rdf::GraphSink sink(graph);
  std::string text = "@prefix ex: <http://ex/> .\n" + std::string(body);
  auto status = rdf::read_document(rdf::ReadSyntax::Turtle, text, {}, sink);
  EXPECT_TRUE(status.ok()) << status.error().message;
  return graph;
}

inline std::unique_ptr<SparqlContext> context_of(std::string_view data, bool name_shapes_graph = false) {
  auto frozen = dataset::FrozenDataset::freeze_data_graph(turtle(data));
  EXPECT_TRUE(frozen.ok());
  return std::make_unique<SparqlContext>(std::move(frozen).value(), name_shapes_graph);
}

// The one blank node of the data that is the subject of ex:id with this literal.
inline rdf::Term blank_with_id(const rdf::Graph& graph, std::string_view id) {
  for (const auto& t : graph)
    if (t.predicate == ex("id") && t.object == rdf::Term::literal(id)) return t.subject;
  ADD_FAILURE() << "no node with id " << id;
  return {};
}

}  // namespace vezuzo::shacl_sparql::testing
