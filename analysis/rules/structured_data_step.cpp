// The call points of the structured-data validation and the content-date
// check in the on-page pass. They raise nothing until those checks are
// connected here: step 14 of the pass ("structured_data.*") and the
// stale-date finding of the GEO step ("geo.stale_date").
#include "analysis/rules/onpage_pass.h"

namespace quarnel::analysis {

void check_structured_data_rules(RuleContext&, const core::PageData&) {}

void check_content_date_rules(RuleContext&, const core::PageData&) {}

}  // namespace quarnel::analysis
