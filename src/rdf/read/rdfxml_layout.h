#pragma once
// The RDF/XML document as raptor is given it, where raptor read as written
// would get it wrong. The text changes only inside tags, so raptor reads the
// same graph:
// - raptor tells only the line of the statement it yields. The tags of the
//   elements asked for get a line of their own (a line break before their
//   ">"), so that a line names the one element whose tag raptor was at.
//   original_line gives back the line of the document as written.
// - raptor drops the query of an xml:base, and gives an empty path a "/".
//   Each xml:base is resolved here against the one in scope (rdf/iri.h) and
//   raptor is given a stand-in for it with neither, and one for the
//   document's base too (so one base is one stand-in, as rdf:ID checks
//   need); restore_iri turns an IRI raptor built on a stand-in into the one
//   resolved against the true base.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rdf/read/rdfxml_guard.h"

namespace vezuzo::rdf {

class RdfXmlLayout {
 public:
  // Lines of an element's start and end tags (the same for an empty one).
  struct TagLines {
    int start = 0;
    int end = 0;
  };

  // `document` passed check_rdfxml_markup, which filled `prolog`. `elements`
  // are indexes of elements in document order (the root is 0), ascending.
  // `base` is the absolute IRI relative references are resolved against.
  RdfXmlLayout(std::string_view document, const RdfXmlProlog& prolog, const std::vector<std::size_t>& elements,
               std::string_view base);

  std::string_view text() const { return text_; }
  // What raptor is to take as the document's base.
  std::string base() const;
  // For each element asked for, in the same order.
  const std::vector<TagLines>& tag_lines() const { return tag_lines_; }
  int original_line(int line) const;
  // Empty when the IRI was not built on a stand-in base.
  std::optional<std::string> restore_iri(std::string_view iri) const;

 private:
  void start_tag(std::size_t at);
  std::size_t attribute_end(std::size_t at, std::size_t* value_start, std::size_t* value_end) const;
  void close_tag(std::size_t close, bool wanted);
  std::size_t stand_in(const std::string& base);
  std::string stand_in_text(std::size_t index) const;
  std::string decode(std::string_view raw, int depth) const;

  std::string_view doc_;
  const RdfXmlProlog& prolog_;
  const std::vector<std::size_t>& wanted_;
  std::size_t next_wanted_ = 0;
  std::size_t elements_ = 0;

  struct Open {
    std::size_t wanted;  // index into tag_lines_, or npos
    std::size_t base;    // index into bases_, or npos for the document's
  };
  std::vector<Open> open_;
  std::string document_base_;

  std::string text_;
  std::size_t copied_ = 0;
  int line_ = 1;
  int last_close_line_ = 0;
  bool last_close_wanted_ = false;
  std::vector<int> breaks_;  // lines that begin at an inserted break, ascending
  std::vector<TagLines> tag_lines_;

  std::string token_;  // marks a stand-in; found nowhere in the document
  std::vector<std::string> bases_;
};

}  // namespace vezuzo::rdf
