// The answer a URL received: blocked by robots.txt, no response, 2xx, 3xx,
// 4xx, 5xx, slow; and, for successful resources other than HTML, too large.
#pragma once

#include <string_view>

#include "analysis/rules/rule_context.h"
#include "core/records/fetch_result.h"

namespace quarnel::analysis {

// For every page, internal or not.
void check_response_code_rules(RuleContext& context);

// Internal pages whose effective status is 2xx.
void check_resource_size_rules(RuleContext& context);

// "Dns", "ConnectionRefused", "Timeout", "Tls", "TooLarge", "BlockedByRobots", "Other".
std::string_view fetch_error_display_name(core::FetchErrorKind kind);

}  // namespace quarnel::analysis
