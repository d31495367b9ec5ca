// The three link tests the link and security rules share: whether a link is
// a web address, whether it stays on the page's site, and whether a host is
// the local machine.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "analysis/rules/rule_context.h"
#include "core/records/link.h"

namespace quarnel::analysis {

// `to`, leading white space removed, begins with http:// or https:// (any case).
bool is_web_link(const core::Link& link);

// The link's host and port against the page's (RuleContext::page_host):
// ports must agree, a leading "www." is ignored, and with crawl_subdomains a
// subdomain of either host counts.
bool same_site(const RuleContext& context, const core::Link& link);
// The same with the link's host already taken (page_host_of its `to`).
bool same_site_host(const RuleContext& context, const std::optional<std::string>& link_host);

// localhost, *.localhost, 127.*, 0.0.0.0 or [::1]; the host without a port.
bool is_local_host(std::string_view host);

struct HostPort {
  std::string_view host;
  std::optional<std::string_view> port;
};
// "a.com:8080" -> a.com and 8080; "[::1]:80" -> [::1] and 80; "a:b:1" stays whole.
HostPort split_host_port(std::string_view text);

}  // namespace quarnel::analysis
