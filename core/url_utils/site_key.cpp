#include "core/url_utils/site_key.h"

#include "core/text/ascii.h"
#include "core/text/unicode.h"
#include "core/url/ip_address.h"
#include "core/url/public_suffix.h"

namespace quarnel::core::url_utils {
namespace {

std::string_view strip_brackets(std::string_view host) {
  if (host.starts_with('[')) host.remove_prefix(1);
  if (host.ends_with(']')) host.remove_suffix(1);
  return host;
}

std::string_view strip_trailing_dots(std::string_view host) {
  while (host.ends_with('.')) host.remove_suffix(1);
  return host;
}

std::string_view strip_www(std::string_view host) {
  if (host.size() >= 4 && host.starts_with("www.")) host.remove_prefix(4);
  return host;
}

bool is_ip_address(std::string_view host) {
  host = strip_brackets(host);
  if (host.find(':') != std::string_view::npos) return parse_ipv6(host).has_value();
  return !host.empty() && text::is_ascii_digit(host.back()) && parse_ipv4(host).has_value();
}

}  // namespace

std::optional<std::string> host_of(const Url& url) {
  if (!url.has_host()) return std::nullopt;
  std::string host = text::ascii_lower(strip_trailing_dots(strip_brackets(url.hostname())));
  if (host.empty()) return std::nullopt;
  return host;
}

std::optional<std::string> site_key(const Url& url) {
  auto host = host_of(url);
  if (!host) return std::nullopt;
  std::string_view port = url.port();
  if (port.empty()) return host;
  if (host->find(':') != std::string::npos) return "[" + *host + "]:" + std::string(port);
  return *host + ":" + std::string(port);
}

HostPort split_host_port(std::string_view key) {
  HostPort out;
  size_t colon = key.rfind(':');
  std::string_view host = key;
  if (colon != std::string_view::npos && colon + 1 < key.size()) {
    std::string_view digits = key.substr(colon + 1);
    bool all_digits = true;
    for (char c : digits) all_digits = all_digits && text::is_ascii_digit(c);
    std::string_view before = key.substr(0, colon);
    if (all_digits && (before.find(':') == std::string_view::npos || before.ends_with(']'))) {
      out.port = std::string(digits);
      host = before;
    }
  }
  out.host = std::string(strip_brackets(host));
  return out;
}

bool same_site(std::string_view a, std::string_view b, bool include_subdomains) {
  HostPort x = split_host_port(a);
  HostPort y = split_host_port(b);
  if (x.port != y.port) return false;
  std::string host_a = text::ascii_lower(strip_trailing_dots(x.host));
  std::string host_b = text::ascii_lower(strip_trailing_dots(y.host));
  if (host_a == host_b) return true;
  if (strip_www(host_a) == strip_www(host_b)) return true;
  if (include_subdomains && !is_ip_address(host_a) && !is_ip_address(host_b)) {
    return registrable_domain(host_a) == registrable_domain(host_b);
  }
  return false;
}

std::string registrable_domain(std::string_view host) {
  std::string lowered = text::ascii_lower(strip_trailing_dots(text::trim_white_space(host)));
  if (is_ip_address(lowered)) return lowered;
  size_t suffix = public_suffix_length(lowered);
  if (suffix == 0 || lowered.size() <= suffix + 1) return lowered;
  size_t label_end = lowered.size() - suffix - 1;  // the dot before the suffix
  size_t label_start = lowered.rfind('.', label_end - 1);
  label_start = label_start == std::string::npos ? 0 : label_start + 1;
  return lowered.substr(label_start);
}

}  // namespace quarnel::core::url_utils
