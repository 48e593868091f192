// Relational witnesses: the offending values or pairs of each kind, term
// (not value) equality for Eq and Disj, incomparable values for Lt and Le,
// tag matching for UniqueLang, and the budget on offending lists.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/dataset/frozen_dataset.h"
#include "engine/evidence/explain/relational.h"
#include "explain_fixture.h"

namespace vezuzo::evidence {
namespace {

using algebra::Path;
using algebra::Shape;
using namespace testing;
namespace sh = algebra::shape;

// Shortens a term for the expected strings. An ex: IRI is cut to its local name, and an XSD
// datatype loses its namespace, so the integer 1 reads "1"^^integer. The 36 is the length of the
// marker searched for, from ^^ up to the hash sign, and the 37 also leaves out the closing
// bracket; both must change if the marker does. Other terms, such as "s"@en, come back as they
// are.
std::string text(const rdf::Term& t) {
  std::string s = t.to_ntriples();
  const std::string base = "<http://example.org/";
  if (s.rfind(base, 0) == 0) return s.substr(base.size(), s.size() - base.size() - 1);
  auto at = s.find("^^<http://www.w3.org/2001/XMLSchema#");
  if (at != std::string::npos) s = s.substr(0, at) + "^^" + s.substr(at + 36, s.size() - at - 37);
  return s;
}

// The pairs keep the order of the witness, so the expected strings fix that order too; no pairs
// give an empty string.
std::string offending(const evidence::Failure& f) {
  const auto& r = std::get<evidence::failure::Relational>(f.value);
  std::string out;
  for (const auto& [a, b] : r.offending) {
    if (!out.empty()) out += " ";
    out += "(" + text(a) + "," + text(b) + ")";
  }
  return out;
}

TEST(RelationalWitness, OffendingValuesOfEachKind) {
  auto frozen = dataset::FrozenDataset::freeze_data_graph(turtle(
      "ex:f ex:l ex:a , ex:b ; ex:r ex:b , ex:c .\n"
      "ex:g ex:l 1 ; ex:r \"01\"^^xsd:integer .\n"
      "ex:h ex:l 2 ; ex:r 2.0 , 3 .\n"
      "ex:i ex:l ex:a , \"s\"@en ; ex:r 3 .\n"
      "ex:j ex:l \"a\"@en , \"b\"@EN , \"c\"@en-US , \"d\" , \"e\"@en .\n").graph);
  ASSERT_TRUE(frozen.ok());
  const auto& graph = **frozen;
  Path l = Path::pred(ex("l"));
  rdf::Term r = ex("r");
  struct Case {
    const char* focus;
    Shape shape;
    evidence::RelKind kind;
    const char* expected;
  };
  // A value with no partner under Eq is paired with itself, left-hand values first. The integers 1
  // and "01" are equal numbers but different terms, so Eq reports both. For ex:h, 2 < 2.0 is false
  // while 2 <= 2.0 holds, so only Lt has a pair. In ex:j the tags en, EN and en match without
  // regard to case and give three pairs; en-US and the untagged "d" match nothing.
  const Case cases[] = {
      {"f", sh::Eq{l, r}, evidence::RelKind::Eq, "(a,a) (c,c)"},
      {"g", sh::Eq{l, r}, evidence::RelKind::Eq, "(\"1\"^^integer,\"1\"^^integer) (\"01\"^^integer,\"01\"^^integer)"},
      {"f", sh::Disj{l, r}, evidence::RelKind::Disj, "(b,b)"},
      {"h", sh::Lt{l, r}, evidence::RelKind::Lt, "(\"2\"^^integer,\"2.0\"^^decimal)"},
      {"h", sh::Le{l, r}, evidence::RelKind::Le, ""},
      {"i", sh::Lt{l, r}, evidence::RelKind::Lt, "(a,\"3\"^^integer) (\"s\"@en,\"3\"^^integer)"},
      {"j", sh::UniqueLang{l}, evidence::RelKind::UniqueLang,
       "(\"a\"@en,\"b\"@EN) (\"a\"@en,\"e\"@en) (\"b\"@EN,\"e\"@en)"},
      {"nobody", sh::Eq{l, r}, evidence::RelKind::Eq, ""},
  };
  for (const auto& c : cases) {
    TreeBudget budget(1000);
    // The shape is handed over directly, so 7 is a free choice of id that must only come back in
    // the witness.
    auto got = relational_witness(graph, ex(c.focus), 7, c.shape, budget);
    ASSERT_TRUE(got.ok()) << got.error().message;
    const auto& rel = std::get<evidence::failure::Relational>(got->value);
    EXPECT_EQ(rel.shape, 7u);
    EXPECT_EQ(rel.node, ex(c.focus));
    EXPECT_EQ(rel.kind, c.kind);
    EXPECT_EQ(offending(*got), c.expected) << c.focus;
    if (c.kind == evidence::RelKind::UniqueLang) {
      EXPECT_TRUE(rel.rhs.empty());
    }
  }
  // Both value lists come back whole, with their supports.
  TreeBudget budget(1000);
  auto eq = relational_witness(graph, ex("f"), 0, sh::Eq{l, r}, budget);
  ASSERT_TRUE(eq.ok());
  const auto& rel = std::get<evidence::failure::Relational>(eq->value);
  ASSERT_EQ(rel.lhs.size(), 2u);
  ASSERT_EQ(rel.rhs.size(), 2u);
  EXPECT_EQ(rel.lhs[0].second,
            evidence::PathSupport::make_edge(rdf::Triple{ex("f"), ex("l"), ex("a")}));
  EXPECT_EQ(rel.rhs[1].first, ex("c"));
}

TEST(RelationalWitness, CrossProductsStopAtTheBudget) {
  // Gives ex:f 600 values of ex:l, half of them tagged @en and half integers, and 300 IRIs under
  // ex:r. Lt then has 600 * 300 = 180000 incomparable pairs and UniqueLang 300 * 299 / 2 = 44850
  // matching ones, both well above the budget of 20000 although the value lists alone are small.
  std::string data = "ex:f ";
  for (int i = 0; i < 300; ++i) {
    data += (i ? " ; " : "") + std::string("ex:l \"v") + std::to_string(i) + "\"@en , " +
            std::to_string(i) + " ; ex:r ex:x" + std::to_string(i);
  }
  data += " .\n";
  auto frozen = dataset::FrozenDataset::freeze_data_graph(turtle(data).graph);
  ASSERT_TRUE(frozen.ok());
  const algebra::Shape shapes[] = {sh::Lt{Path::pred(ex("l")), ex("r")},
                                   sh::UniqueLang{Path::pred(ex("l"))}};
  for (const auto& shape : shapes) {
    TreeBudget budget(20000);
    auto got = relational_witness(**frozen, ex("f"), 0, shape, budget);
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error().message,
              "evidence tree exceeds the node budget of 20000 nodes (max_tree_nodes)");
  }
}

}  // namespace
}  // namespace vezuzo::evidence
