/*
 * Runs the on-page rule groups over one page's parsed data by walking a fixed table of functions,
 * which raise their findings through the shared context.
 */
#include "analysis/rules/onpage_pass.h"

namespace quarnel::analysis {
namespace {

using Group = void (*)(RuleContext&, const core::PageData&);

// A new group has to be entered here to be called by the loop below; declaring it in the header is
// not enough.
constexpr Group kGroups[] = {
    check_title_rules,    check_description_rules,     check_keywords_rules,
    check_h1_rules,       check_h2_rules,              check_content_rules,
    check_image_rules,    check_canonical_rules,       check_directive_rules,
    check_hreflang_rules, check_javascript_rules,      check_link_rules,
    check_amp_rules,      check_structured_data_rules, check_social_rules,
    check_mobile_rules,   check_accessibility_rules,   check_performance_rules,
    check_structure_rules, check_custom_rules,         check_geo_rules,
};

}  // namespace

void check_onpage_rules(RuleContext& context, const core::PageData& data) {
  for (Group group : kGroups) group(context, data);
}

}  // namespace quarnel::analysis
