// The on-page pass: the rules that read the parsed HTML of one 2xx HTML
// page, in 21 groups run in a fixed order (the order decides which detail a
// finding keeps when two groups raise one id).
#pragma once

#include "analysis/rules/rule_context.h"
#include "core/records/page_data.h"

namespace quarnel::analysis {

void check_onpage_rules(RuleContext& context, const core::PageData& data);

// The groups, in the pass's order.
void check_title_rules(RuleContext& context, const core::PageData& data);
void check_description_rules(RuleContext& context, const core::PageData& data);
void check_keywords_rules(RuleContext& context, const core::PageData& data);
void check_h1_rules(RuleContext& context, const core::PageData& data);
void check_h2_rules(RuleContext& context, const core::PageData& data);
void check_content_rules(RuleContext& context, const core::PageData& data);
void check_image_rules(RuleContext& context, const core::PageData& data);
void check_canonical_rules(RuleContext& context, const core::PageData& data);
void check_directive_rules(RuleContext& context, const core::PageData& data);
void check_hreflang_rules(RuleContext& context, const core::PageData& data);
void check_javascript_rules(RuleContext& context, const core::PageData& data);
void check_link_rules(RuleContext& context, const core::PageData& data);
void check_amp_rules(RuleContext& context, const core::PageData& data);
// Raised by the structured-data validation.
void check_structured_data_rules(RuleContext& context, const core::PageData& data);
void check_social_rules(RuleContext& context, const core::PageData& data);
void check_mobile_rules(RuleContext& context, const core::PageData& data);
void check_accessibility_rules(RuleContext& context, const core::PageData& data);
void check_performance_rules(RuleContext& context, const core::PageData& data);
void check_structure_rules(RuleContext& context, const core::PageData& data);
void check_custom_rules(RuleContext& context, const core::PageData& data);
void check_geo_rules(RuleContext& context, const core::PageData& data);
// The stale-content finding of the GEO group, from the page's content dates.
void check_content_date_rules(RuleContext& context, const core::PageData& data);

}  // namespace quarnel::analysis
