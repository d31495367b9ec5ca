/*
 * Runs the rule groups over one page in a fixed order, all raising into one RuleContext. What the
 * page is (excluded, internal, 2xx, parsed HTML) decides how far down the groups it gets.
 */
#include "analysis/rules/check_response_rules.h"

#include "analysis/rules/exclusion_patterns.h"
#include "analysis/rules/onpage_pass.h"
#include "analysis/rules/response_code_rules.h"
#include "analysis/rules/rule_context.h"
#include "analysis/rules/security_rules.h"
#include "analysis/rules/url_rules.h"

namespace quarnel::analysis {

std::vector<Finding> check_response_rules(const core::PageRecord& page,
                                          const core::CrawlConfig& config) {
  if (!config.issue_exclude_url_patterns.empty() &&
      is_excluded_page(page.url, config.issue_exclude_url_patterns)) {
    return {};
  }
  RuleContext context(page, config);
  check_response_code_rules(context);
  // External URLs get response-code findings only.
  if (!page.is_internal) return std::move(context.findings);
  check_security_rules(context);
  check_url_rules(context);
  if (context.is_2xx()) check_resource_size_rules(context);
  if (page.data && page.resource_type == core::ResourceType::html && context.is_2xx()) {
    check_onpage_rules(context, *page.data);
  }
  // The findings are a member of the local context, not a local themselves, so without std::move
  // the return would copy them.
  return std::move(context.findings);
}

}  // namespace quarnel::analysis
