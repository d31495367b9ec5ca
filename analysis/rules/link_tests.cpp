#include "analysis/rules/link_tests.h"

#include "analysis/text_functions.h"
#include "core/text/ascii.h"

namespace quarnel::analysis {
namespace {

std::string_view without_www(std::string_view host) {
  return host.starts_with("www.") ? host.substr(4) : host;
}

bool is_subdomain_of(std::string_view host, std::string_view parent) {
  // The dot check keeps badexample.com from passing as a subdomain of example.com. The size test
  // comes first, so the index cannot wrap below zero.
  return host.size() >= parent.size() + 1 && host.ends_with(parent) &&
         host[host.size() - parent.size() - 1] == '.';
}

}  // namespace

bool is_web_link(const core::Link& link) {
  const std::string_view to = trim_start(link.to);
  const auto starts = [&](std::string_view prefix) {
    return to.size() >= prefix.size() && core::text::ascii_iequals(to.substr(0, prefix.size()), prefix);
  };
  return starts("http://") || starts("https://");
}

HostPort split_host_port(std::string_view text) {
  const std::size_t colon = text.rfind(':');
  if (colon == std::string_view::npos || colon + 1 == text.size()) return {text, std::nullopt};
  const std::string_view digits = text.substr(colon + 1);
  for (char c : digits) {
    if (!core::text::is_ascii_digit(c)) return {text, std::nullopt};
  }
  const std::string_view host = text.substr(0, colon);
  // "::1" ends in a colon and digits, but the rest holds another colon and no closing bracket, so
  // it is an address without a port.
  if (host.find(':') != std::string_view::npos && !host.ends_with("]")) return {text, std::nullopt};
  return {host, digits};
}

bool same_site(const RuleContext& context, const core::Link& link) {
  if (!context.page_host) return false;
  return same_site_host(context, page_host_of(link.to));
}

bool same_site_host(const RuleContext& context, const std::optional<std::string>& link_host) {
  if (!context.page_host || !link_host) return false;
  const HostPort page = split_host_port(*context.page_host);
  const HostPort other = split_host_port(*link_host);
  // Ports are compared as text, and a missing port equals only a missing port.
  if (page.port != other.port) return false;
  const std::string_view a = without_www(page.host);
  const std::string_view b = without_www(other.host);
  if (a == b) return true;
  return context.config.crawl_subdomains && (is_subdomain_of(a, b) || is_subdomain_of(b, a));
}

bool is_local_host(std::string_view host) {
  return host == "localhost" || host.ends_with(".localhost") || host.starts_with("127.") ||
         host == "0.0.0.0" || host == "[::1]";
}

}  // namespace quarnel::analysis
