/*
 * Asks the finding catalogue about each record's rule and erases the record unless it comes back
 * as a finding.
 */
#include "export/accepted_findings.h"

#include "analysis/finding_catalogue.h"

namespace quarnel::exporting {

void retain_known_findings(std::vector<store::AcceptedFinding>& records) {
  std::erase_if(records, [](const store::AcceptedFinding& r) {
    const analysis::FilterDef* def = analysis::find_filter(r.rule);
    return def == nullptr || !def->is_finding;
  });
}

}  // namespace quarnel::exporting
