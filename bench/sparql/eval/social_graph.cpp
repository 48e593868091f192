/*
 * Fills a MemoryStore with companies first, then people, then random extra friendships, and
 * freezes it before handing it over. The first two phases are capped by a count of add calls,
 * while the last runs until the store's own size, in which duplicates don't count, reaches the
 * target. People and extra friendships draw from one generator, so adding or moving a draw changes
 * all later data.
 */
#include "social_graph.h"

#include <random>
#include <string>

#include "sparql/eval/functions/term_compare.h"

namespace vezuzo::sparql::bench {

MemoryStore make_social_graph(std::size_t triples) {
  using rdf::Term;
  auto iri = [](const std::string& local) { return Term::iri(std::string(kNs) + local); };
  MemoryStore store;
  std::mt19937_64 random(42);
  // One million triples give 109890 people. Each has nine fixed triples and every tenth an e-mail;
  // the company triples come on top, so the cap cuts off the last people.
  const std::size_t people = triples * 10 / 91;  // about 9.1 triples a person
  const std::size_t companies = 1000, cities = 100;
  const Term type = iri("type"), person = iri("Person"), name = iri("name"), age = iri("age"),
             city = iri("city"), works = iri("worksFor"), knows = iri("knows"),
             email = iri("email"), located = iri("locatedIn");
  std::size_t count = 0;
  auto add = [&](const Term& s, const Term& p, const Term& o) {
    if (count < triples) store.add(s, p, o), ++count;
  };
  for (std::size_t c = 0; c < companies && count < triples; ++c)
    add(iri("c" + std::to_string(c)), located, iri("city" + std::to_string(c % cities)));
  for (std::size_t i = 0; i < people && count < triples; ++i) {
    Term p = iri("p" + std::to_string(i));
    add(p, type, person);
    add(p, name, Term::literal("Person " + std::to_string(i)));
    add(p, age, xsd_literal(std::to_string(18 + random() % 70), "integer"));
    add(p, city, iri("city" + std::to_string(random() % cities)));
    add(p, works, iri("c" + std::to_string(random() % companies)));
    // The modulo closes the ring: the last person knows p0.
    add(p, knows, iri("p" + std::to_string((i + 1) % people)));
    for (int k = 0; k < 3; ++k) add(p, knows, iri("p" + std::to_string(random() % people)));
    if (i % 10 == 0) add(p, email, Term::literal("p" + std::to_string(i) + "@example.org"));
  }
  // Top up with extra friendships to the exact count (duplicates collapse, so retry).
  while (store.size() < triples) {
    for (std::size_t need = triples - store.size(); need > 0; --need)
      store.add(iri("p" + std::to_string(random() % people)), knows,
                iri("p" + std::to_string(random() % people)));
  }
  store.freeze();
  return store;
}

}  // namespace vezuzo::sparql::bench
