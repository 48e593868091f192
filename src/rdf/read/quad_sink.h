#pragma once
// QuadSink: what a reader hands its results to, one call per quad, prefix
// declaration and base change. A sink refuses a quad by returning an error,
// which ends the read with that error.

#include <string_view>

#include "base/result.h"
#include "rdf/literal_view.h"
#include "rdf/quad.h"

namespace vezuzo::rdf {

class QuadSink {
 public:
  virtual ~QuadSink() = default;
  // An error returned here ends the read with that error.
  virtual base::Status on_quad(Quad&& quad) = 0;
  // A default-graph triple whose object is a literal still in the reader's
  // buffer: a sink that looks literals up by their parts overrides this to
  // skip building a Term for one it already holds.
  virtual base::Status on_literal_triple(const Term& subject, const Term& predicate, const LiteralView& object) {
    return on_quad(Quad{subject, predicate, object.to_term(), Term()});
  }
  // A default-graph triple whose terms stay the reader's: a sink that keeps
  // only what it has not seen overrides this to skip copying the three.
  virtual base::Status on_triple(const Term& subject, const Term& predicate, const Term& object) {
    return on_quad(Quad{subject, predicate, object, Term()});
  }
  // The namespace arrives resolved against the base in force.
  virtual void on_prefix(std::string_view prefix, std::string_view namespace_iri) {
    (void)prefix;
    (void)namespace_iri;
  }
  // The base arrives resolved against the previous base.
  virtual void on_base(std::string_view base_iri) { (void)base_iri; }
  // The readers of rdf/reader.h bracket a document with these two calls (the
  // second also after an error); a sink may buffer between them.
  virtual void on_document_start() {}
  virtual void on_document_end() {}
};

}  // namespace vezuzo::rdf
