/*
 * Succeeds with an empty list of witnesses whatever it is given; none of the parameters is named
 * or read.
 */
#include "engine/property_witness/property_witness.h"

namespace vezuzo::property_witness {

base::Result<std::vector<PropertyWitness>> collect_property_witnesses(
    const parse::ParsedRdf&, const dataset::TargetAccess&, shacl_sparql::SparqlContext&,
    const std::optional<algebra::Path>&, const report::ReportOptions&, const report::FocusHooks&) {
  return std::vector<PropertyWitness>{};
}

}  // namespace vezuzo::property_witness
