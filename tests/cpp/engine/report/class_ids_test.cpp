// sh:class and class targets answered on term identifiers agree with the
// term-level walk of rdf:type/rdfs:subClassOf*, cycles and odd nodes included.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/checks/path_walker.h"
#include "engine/dataset/dataset_views.h"
#include "engine/report/compiled_shape.h"
#include "engine/report/report_run.h"
#include "parse/lower/shacl_vocabulary.h"
#include "parse/rdf_loader.h"
#include "run_fixture.h"

namespace vezuzo::report {
namespace {

using rdf::Term;

// B and C form a cycle, b reaches it through D and E and also has a literal as type, and Y is its
// own superclass. X is an instance of C but no subclass of it, so c is an X and not a C.
const char* const kData =
    "ex:a a ex:B . ex:B rdfs:subClassOf ex:C . ex:C rdfs:subClassOf ex:B .\n"
    "ex:b a ex:D, \"lit\" . ex:D rdfs:subClassOf ex:E . ex:E rdfs:subClassOf ex:C .\n"
    "ex:c a ex:X . ex:X a ex:C . ex:Y rdfs:subClassOf ex:Y .\n"
    "ex:d ex:p ex:a .\n";

TEST(ClassExtents, AgreeWithTheTermWalk) {
  auto data = parse::parse_turtle(testing::kPrefixes + kData, std::nullopt);
  ASSERT_TRUE(data.ok());
  auto frozen = dataset::FrozenDataset::freeze_data_graph(data->graph);
  ASSERT_TRUE(frozen.ok());
  const dataset::FrozenDataset& ds = **frozen;
  auto ex = [](const char* name) { return Term::iri(std::string("http://ex/") + name); };
  const std::vector<Term> nodes = {ex("a"),       ex("b"), ex("c"), ex("d"), ex("B"), ex("C"),
                                   ex("D"),       ex("E"), ex("X"), ex("Y"), ex("unknown"),
                                   Term::literal("lit")};
  // One object answers all 144 pairs of the 12 nodes, so state kept from one question could show
  // up in a later answer.
  ClassExtents extents(ds);
  const algebra::Path& class_path = parse::lower::vocabulary().class_path;
  for (const Term& value : nodes) {
    // The walk starts at the value and yields each class it belongs to, so one walk serves the
    // whole inner loop.
    const checks::NodeSet reached = checks::walk_path(ds, value, class_path);
    for (const Term& cls : nodes) {
      SCOPED_TRACE(value.to_ntriples() + " a " + cls.to_ntriples());
      EXPECT_EQ(extents.is_instance(value, cls), reached.contains(cls));
    }
  }
}

// Class targets read through the dataset's identifiers select the same
// focus nodes, in the same order, as through the data graph's terms.
TEST(ClassExtents, ClassTargetsOnIdentifiersMatchTheGraph) {
  // S selects a, b and X as instances of C, and none has ex:p: three MinCount results. E is a
  // class and a shape at once, so it targets its instance b, which is no X: one Class result. Y
  // has no instances, so T selects nothing.
  const std::string shapes_ttl =
      "ex:S sh:targetClass ex:C ; sh:property [ sh:path ex:p ; sh:minCount 1 ] .\n"
      "ex:E a rdfs:Class, sh:NodeShape ; sh:class ex:X .\n"
      "ex:T sh:targetClass ex:Y ; sh:nodeKind sh:IRI .\n";
  auto shapes = parse::parse_turtle(testing::kPrefixes + shapes_ttl, std::nullopt);
  auto data = parse::parse_turtle(testing::kPrefixes + kData, std::nullopt);
  ASSERT_TRUE(shapes.ok() && data.ok());
  // Freezes anew for each run, because the dataset is moved into the SPARQL context.
  auto run_with = [&](bool on_ids) {
    auto frozen = dataset::FrozenDataset::freeze_with_named_shapes_graph(data->graph, shapes->graph);
    EXPECT_TRUE(frozen.ok());
    shacl_sparql::SparqlContext sparql(std::move(*frozen), true);
    dataset::GraphTargetAccess graph_targets(data->graph);
    dataset::DatasetTargetAccess dataset_targets(sparql.dataset(), false);
    // The cast gives both operands a common base type, so the reference binds to one of the two
    // objects without a copy.
    const dataset::TargetAccess& targets =
        on_ids ? static_cast<const dataset::TargetAccess&>(dataset_targets) : graph_targets;
    auto outcome = validate_report(*shapes, targets, sparql, {});
    // EXPECT and not ASSERT, because ASSERT returns without a value and this lambda returns one.
    EXPECT_TRUE(outcome.ok());
    return outcome.ok() ? outcome->results : std::vector<ReportResult>{};
  };
  const std::vector<ReportResult> expected = run_with(false);
  EXPECT_EQ(testing::summary({expected, false}),
            (std::vector<std::string>{"Class <http://ex/b>", "MinCount", "MinCount", "MinCount"}));
  // Compares whole results in order, which the summary above does not show.
  EXPECT_EQ(run_with(true), expected);
}

}  // namespace
}  // namespace vezuzo::report
