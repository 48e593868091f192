#pragma once
// How a report's texts and documents name its blank nodes: by their own
// labels (the module's), or by labels a caller chose (the ones its documents
// wrote, say). A namer writes the label without "_:", is called for blank
// nodes only, and must give distinct nodes distinct labels within one text.

#include <string>

#include "rdf/term.h"

namespace vezuzo::report {

class BlankNames {
 public:
  virtual ~BlankNames() = default;
  virtual void append_label(std::string& out, const rdf::Term& blank) const { out += blank.value(); }
};

// The nodes' own labels.
inline const BlankNames& own_blank_names() {
  static const BlankNames names;
  return names;
}

}  // namespace vezuzo::report
