/*
 * Builds synthetic RDF documents as strings, in Turtle, N3 and RDF/XML, whose length grows with
 * the number of subjects. Turtle and N3 share one builder, differing only in a flag that adds N3
 * syntax, while RDF/XML has its own loop. The output depends on nothing but the count, and a count
 * of zero still gives the prefixes or an empty root element.
 */
#include "document_generator.h"

namespace vezuzo::bench {
namespace {

std::string turtle_body(std::size_t subjects, bool n3_forms) {
  std::string text = "@prefix ex: <http://example.org/> .\n@prefix xsd: <http://www.w3.org/2001/XMLSchema#> .\n";
  for (std::size_t i = 0; i < subjects; ++i) {
    std::string s = "ex:s" + std::to_string(i);
    text += s + " a ex:Person ;\n  ex:name \"Person " + std::to_string(i) + "\"@en ;\n  ex:age " +
            std::to_string(i % 100) + " ;\n  ex:score \"" + std::to_string(i) + ".5\"^^xsd:decimal ;\n" +
            "  ex:address [ ex:street \"Main\" ; ex:number " + std::to_string(i) + " ] ;\n" +
            "  ex:tags ( ex:a ex:b ex:c )";
    // The subject's statement is still open here, so these forms continue it before the closing
    // dot. For i = 0 the inverse form says that ex:s1 ex:knows ex:s0.
    if (n3_forms) text += " ;\n  = ex:alias" + std::to_string(i) + " ;\n  is ex:knows of ex:s" + std::to_string(i + 1);
    text += " .\n";
  }
  return text;
}

}  // namespace

std::string generate_turtle(std::size_t subjects) { return turtle_body(subjects, false); }

std::string generate_n3(std::size_t subjects) { return turtle_body(subjects, true); }

std::string generate_rdfxml(std::size_t subjects) {
  std::string text =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" xmlns:ex=\"http://example.org/\">\n";
  for (std::size_t i = 0; i < subjects; ++i) {
    std::string n = std::to_string(i);
    // The xml:lang here also reaches the ex:nick attribute and the nested ex:name, but not ex:age,
    // which has a datatype.
    text += "<ex:Person rdf:about=\"http://example.org/s" + n + "\" xml:lang=\"en\" ex:nick=\"p" + n + "\">\n" +
            "  <ex:name>Person " + n + "</ex:name>\n" +
            "  <ex:age rdf:datatype=\"http://www.w3.org/2001/XMLSchema#integer\">" + std::to_string(i % 100) +
            "</ex:age>\n" + "  <ex:address rdf:parseType=\"Resource\"><ex:street>Main</ex:street></ex:address>\n" +
            "  <ex:tags rdf:parseType=\"Collection\"><rdf:Description rdf:about=\"http://example.org/a\"/>"
            "<rdf:Description rdf:about=\"http://example.org/b\"/></ex:tags>\n" +
            "</ex:Person>\n";
  }
  return text + "</rdf:RDF>\n";
}

}  // namespace vezuzo::bench
