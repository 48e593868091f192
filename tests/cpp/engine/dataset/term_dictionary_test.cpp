/*
 * Checks how TermDictionary numbers RDF terms and finds them again. Identifiers count up from 0 in
 * order of first interning, and a dictionary set over a shared base carries on from the base's
 * size, with its own terms in an overlay. Tests build a base by filling one dictionary and moving
 * it out through take_as_base, then intern terms, literal parts, graphs or another dictionary on
 * top. Blank nodes are the special case: the calls with identity keep a data node apart from a
 * base node of the same label.
 */
#include "engine/dataset/term_dictionary.h"

#include <gtest/gtest.h>

#include "engine/dataset/dataset_fixtures.h"

namespace vezuzo::dataset {
namespace {

using testing::term;

TEST(TermDictionary, InternsOnceAndLooksUpByIdentifier) {
  TermDictionary d;
  EXPECT_EQ(*d.intern_term(term("a")), 0u);
  EXPECT_EQ(*d.intern_term(term("b")), 1u);
  EXPECT_EQ(*d.intern_term(term("a")), 0u);
  EXPECT_EQ(d.overlay_size(), 2u);
  EXPECT_EQ(d.lookup_term(1), term("b"));
  EXPECT_FALSE(d.lookup_term(2).has_value());
  // Identifier 0 is taken, but not by a blank node, so this lookup gives nothing.
  EXPECT_FALSE(d.lookup_blank_node(0).has_value());
  EXPECT_FALSE(d.find_term_id(term("c")).has_value());
  // The failed search above must not have added the term it looked for.
  EXPECT_EQ(d.overlay_size(), 2u);
  // Tags differing in case are one term; the first spelling stays.
  TermId en = *d.intern_term(rdf::Term::lang_literal("x", "EN"));
  EXPECT_EQ(*d.intern_term(rdf::Term::lang_literal("x", "en")), en);
  EXPECT_EQ(d.lookup_term(en)->language(), "EN");
}

TEST(TermDictionary, OverlayContinuesAfterTheBase) {
  TermDictionary shapes;
  for (const char* t : {"a", "b", "_:b0"}) (void)shapes.intern_term(term(t));
  auto base = std::make_shared<const BaseDictionary>(std::move(shapes).take_as_base());
  TermDictionary d(base);
  // A term the base holds keeps its base identifier and takes no room in the overlay, as the next
  // check shows.
  EXPECT_EQ(*d.intern_term(term("b")), 1u);
  EXPECT_EQ(d.overlay_size(), 0u);
  // The base uses 0 to 2, so the first overlay term gets 3.
  EXPECT_EQ(*d.intern_term(term("c")), 3u);
  EXPECT_EQ(d.lookup_term(3), term("c"));
  EXPECT_FALSE(d.lookup_term(4).has_value());
  EXPECT_EQ(d.lookup_blank_node(2), term("_:b0"));
}

TEST(TermDictionary, CollidingDataBlankNodesGetOneFreshNodeEach) {
  TermDictionary shapes;
  (void)shapes.intern_term(term("_:b0"));
  auto base = std::make_shared<const BaseDictionary>(std::move(shapes).take_as_base());
  TermDictionary d(base);
  // The base holds _:b0 as identifier 0. The data uses that label twice, which must lead to one
  // fresh node shared by both triples, while _:b1 is new and needs none.
  rdf::Graph data = testing::graph_of({{"_:b0", "p", "a"}, {"_:b0", "q", "_:b1"}});
  auto triples = d.intern_graph_triples_with_identity(data);
  ASSERT_TRUE(triples.ok());
  // Relies on the triples coming back in the order the graph lists them.
  const IdTriple first = (*triples)[0], second = (*triples)[1];
  EXPECT_EQ(first.subject, second.subject);
  EXPECT_NE(first.subject, 0u);  // not the shapes graph's _:b0
  EXPECT_TRUE(d.lookup_term(first.subject)->is_blank());
  EXPECT_EQ(d.lookup_term(second.object), term("_:b1"));  // no collision, label kept
  ASSERT_EQ(d.fresh_blank_nodes().size(), 1u);
  // The map goes from the node as the data wrote it to the fresh node standing in for it.
  EXPECT_EQ(d.fresh_blank_nodes().at(term("_:b0")), *d.lookup_term(first.subject));
}

TEST(TermDictionary, SameGraphGivesSameIdentifiers) {
  rdf::Graph g = testing::graph_of({{"a", "p", "b"}, {"b", "p", "'x"}, {"_:n", "q", "a"}});
  TermDictionary one, two;
  // Compares identifiers, not terms, so both dictionaries must meet the terms of the graph in the
  // same order.
  EXPECT_EQ(*one.intern_graph_triples(g), *two.intern_graph_triples(g));
}

// A literal looked up by its parts must find exactly the Term it stands
// for, in the overlay and in the base, and nothing else.
TEST(TermDictionary, LiteralsByTheirPartsFindTheirTerms) {
  const rdf::Term integer = rdf::Term::iri("http://www.w3.org/2001/XMLSchema#integer");
  const rdf::Term string = rdf::Term::iri("http://www.w3.org/2001/XMLSchema#string");
  const rdf::Term decimal = rdf::Term::iri("http://www.w3.org/2001/XMLSchema#decimal");
  const rdf::Term plain = rdf::Term::literal("7");
  struct Case {
    const char* name;
    // Holds the lexical form, a pointer to the datatype and the language tag. The pointers refer
    // to the terms declared above, which must outlive the cases.
    rdf::LiteralView view;
    std::optional<rdf::Term> same;  // the interned term it equals, if any
  };
  const Case cases[] = {
      {"simple", {"7", nullptr, {}}, plain},
      {"xsd:string written out is the simple literal", {"7", &string, {}}, plain},
      {"typed", {"7", &integer, {}}, rdf::Term::typed_literal("7", integer)},
      {"tag case differs", {"7", nullptr, "EN-gb"}, rdf::Term::lang_literal("7", "en-GB")},
      {"another lexical form", {"07", &integer, {}}, std::nullopt},
      {"another datatype", {"7", &decimal, {}}, std::nullopt},
      {"another tag", {"7", nullptr, "de"}, std::nullopt},
  };
  // Runs the same cases twice, with the three known terms first in the overlay and then in the
  // base, since each is searched separately.
  for (bool in_base : {false, true}) {
    TermDictionary held;
    for (const rdf::Term& t : {plain, rdf::Term::typed_literal("7", integer), rdf::Term::lang_literal("7", "en-GB")})
      (void)held.intern_term(t);
    // Read before held is moved from below.
    const std::uint64_t known = held.size();
    TermDictionary d;
    if (in_base) d = TermDictionary(std::make_shared<const BaseDictionary>(std::move(held).take_as_base()));
    else d = std::move(held);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (in_base ? " (base)" : ""));
      // Taken anew for each case because the dictionary grows along the way. It starts at 3; the
      // first four cases add nothing, then the last three get identifiers 3, 4 and 5.
      const std::uint64_t before = d.size();
      auto id = d.intern_literal(c.view);
      ASSERT_TRUE(id.ok());
      EXPECT_EQ(d.lookup_term(*id), c.view.to_term());
      // The view is looked up by its own hash among stored terms, so the two hashes must agree,
      // also where the tags differ in case.
      EXPECT_EQ(c.view.hash(), c.view.to_term().hash());
      EXPECT_EQ(d.lookup_term(*id)->hash(), c.view.hash());
      if (c.same) {
        EXPECT_EQ(*id, *d.find_term_id(*c.same));
        EXPECT_LT(*id, known);
        EXPECT_EQ(d.size(), before);
      } else {
        EXPECT_EQ(*id, before);
        EXPECT_EQ(*d.intern_term(c.view.to_term()), *id);  // and found as a Term from then on
      }
    }
  }
}

// Adopting a dictionary read on its own must number its terms as interning
// them one by one would, keep every term findable, and leave the index
// usable for terms interned later.
TEST(TermDictionary, AdoptedDictionaryNumbersAsInterningWould) {
  TermDictionary shapes;
  for (const char* t : {"a", "_:b0", "'v"}) (void)shapes.intern_term(term(t));
  auto base = std::make_shared<const BaseDictionary>(std::move(shapes).take_as_base());
  // Mixes new terms with ones the base has: a is 0, _:b0 is 1 and 'v is 2 there. Without identity
  // x gets 3, 'w gets 4 and _:c gets 5.
  const std::vector<rdf::Term> read = {term("x"), term("_:b0"), term("a"), term("'v"), term("'w"), term("_:c")};
  for (bool with_identity : {false, true}) {
    SCOPED_TRACE(with_identity);
    TermDictionary alone, one_by_one(base), adopted(base);
    for (const rdf::Term& t : read) {
      (void)alone.intern_term(t);
      (void)(with_identity ? one_by_one.intern_term_with_identity(t) : one_by_one.intern_term(t));
    }
    // The result maps each identifier of the adopted dictionary to its new one. The terms read are
    // all different, so a term's old identifier is also its position in read.
    auto to = adopted.adopt(std::move(alone).take_as_base(), with_identity);
    ASSERT_TRUE(to.ok());
    ASSERT_EQ(adopted.size(), one_by_one.size());
    for (std::size_t old = 0; old < read.size(); ++old) {
      SCOPED_TRACE(read[old].to_ntriples());
      // _:b0 is the one blank node whose label the base has too, so it alone gets a fresh node,
      // and only with identity.
      const bool fresh = with_identity && read[old] == term("_:b0");
      EXPECT_EQ((*to)[old], fresh ? *one_by_one.find_term_id(one_by_one.fresh_blank_nodes().at(read[old]))
                                  : *one_by_one.find_term_id(read[old]));
      if (!fresh) {
        EXPECT_EQ(adopted.find_term_id(read[old]), (*to)[old]);
      }
    }
    EXPECT_EQ((*to)[2], 0u);  // in the base
    EXPECT_EQ(adopted.fresh_blank_nodes().size(), with_identity ? 1u : 0u);
    if (with_identity) {
      const rdf::Term& fresh = adopted.fresh_blank_nodes().at(term("_:b0"));
      EXPECT_EQ(adopted.find_term_id(fresh), (*to)[1]);
      EXPECT_EQ(adopted.find_term_id(term("_:b0")), 1u);  // the base's own node
      // Interning the data's node again must return the fresh node made during adoption, not make
      // a second one.
      EXPECT_EQ(*adopted.intern_term_with_identity(term("_:b0")), (*to)[1]);
    }
    const std::uint64_t next = adopted.size();
    // The next term takes the identifier equal to the size, so adoption left no gap in the
    // numbering.
    EXPECT_EQ(*adopted.intern_term(term("y")), next);
    EXPECT_EQ(*adopted.intern_term(term("x")), (*to)[0]);
  }
  TermDictionary small(base);
  // The base already fills three of four places, so there is room for one of the two new terms and
  // the adoption has to fail.
  small.set_capacity_for_testing(4);
  TermDictionary two;
  for (const char* t : {"x", "y"}) (void)two.intern_term(term(t));
  auto full = small.adopt(std::move(two).take_as_base(), false);
  ASSERT_FALSE(full.ok());
  EXPECT_EQ(full.error().message, "RDF term dictionary exceeded u32 ID capacity");
}

TEST(TermDictionary, CapacityErrorLeavesTheDictionaryUnchanged) {
  TermDictionary d;
  d.set_capacity_for_testing(2);
  (void)d.intern_term(term("a"));
  (void)d.intern_term(term("b"));
  auto full = d.intern_term(term("c"));
  ASSERT_FALSE(full.ok());
  EXPECT_EQ(full.error().message, "RDF term dictionary exceeded u32 ID capacity");
  EXPECT_EQ(d.overlay_size(), 2u);
  // A refused term must not stay findable, or it would have an identifier with no term behind it.
  EXPECT_FALSE(d.find_term_id(term("c")).has_value());
  EXPECT_EQ(*d.intern_term(term("a")), 0u);  // known terms still intern
  // A freeze that meets the limit ends with the error instead of wrapping.
  auto triples = d.intern_graph_triples(testing::graph_of({{"a", "p", "b"}}));
  // a and b are known, but p would be a third term where only two fit.
  EXPECT_FALSE(triples.ok());
}

}  // namespace
}  // namespace vezuzo::dataset
