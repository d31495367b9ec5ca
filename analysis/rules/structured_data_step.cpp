// The structured-data group of the on-page pass (step 14: the markup kinds
// and the validation's issues as "structured_data.*" findings) and the
// stale-content finding of the GEO group, from the page's content dates.
#include <chrono>

#include "analysis/rules/onpage_pass.h"
#include "analysis/structured_data/content_date.h"
#include "analysis/structured_data/structured_data_rules.h"
#include "core/records/page_cut.h"

namespace quarnel::analysis {

void check_structured_data_rules(RuleContext& context, const core::PageData& data) {
  for (StructuredDataFinding& f : structured_data_findings(data.structured)) {
    // A page cut short may hold its markup behind the cut.
    if (f.id == kSdMissing && core::cut_short(data)) continue;
    push_finding(context, f.id,
                 f.detail_texts.empty() ? std::nullopt
                                        : std::optional(summarise_list(f.detail_texts)));
  }
}

void check_content_date_rules(RuleContext& context, const core::PageData& data) {
  if (auto detail = stale_content_detail(data, context.thresholds().geo_stale_days,
                                         std::chrono::system_clock::now())) {
    push_finding(context, "geo.stale_date", std::move(detail));
  }
}

}  // namespace quarnel::analysis
