// The security rules of internal pages: transport, declared content type
// against the resource and its first bytes, cookie attributes, and for 2xx
// HTML pages the security headers, insecure forms and unsafe links.
#pragma once

#include <optional>
#include <string>

#include "analysis/rules/rule_context.h"

namespace quarnel::analysis {

void check_security_rules(RuleContext& context);

// The detail of a content type that does not fit the resource ("missing"
// or the declared value in lower case), or none when it fits.
std::optional<std::string> content_type_mismatch(const core::PageRecord& page);

}  // namespace quarnel::analysis
