#include "core/config/redact.h"

#include <array>

#include "core/text/ascii.h"

namespace quarnel::core {
namespace {

void mask(std::string& secret) {
  if (!secret.empty()) secret = kSecretMask;
}

}  // namespace

bool is_credential_header(std::string_view name) {
  const std::string lower = text::ascii_lower(name);
  static constexpr std::array<std::string_view, 4> kExact = {"authorization", "proxy-authorization",
                                                             "cookie", "set-cookie"};
  for (std::string_view exact : kExact) {
    if (lower == exact) return true;
  }
  static constexpr std::array<std::string_view, 9> kParts = {
      "auth", "token", "secret", "password", "passwd", "api-key", "apikey", "api_key", "session"};
  for (std::string_view part : kParts) {
    if (lower.find(part) != std::string::npos) return true;
  }
  return false;
}

std::string mask_url_password(std::string_view url) {
  // The authority runs from after "//" to the first "/", "?" or "#"; its
  // userinfo ends at the last "@" and its password starts after the first ":".
  const std::size_t slashes = url.find("//");
  const std::size_t start = slashes == std::string_view::npos ? 0 : slashes + 2;
  std::size_t end = url.find_first_of("/?#", start);
  if (end == std::string_view::npos) end = url.size();
  const std::string_view authority = url.substr(start, end - start);
  const std::size_t at = authority.rfind('@');
  if (at == std::string_view::npos) return std::string(url);
  const std::size_t colon = authority.substr(0, at).find(':');
  if (colon == std::string_view::npos || colon + 1 == at) return std::string(url);
  std::string out(url.substr(0, start + colon + 1));
  out += kSecretMask;
  out += url.substr(start + at);
  return out;
}

CrawlConfig redact_secrets(const CrawlConfig& config) {
  CrawlConfig out = config;
  for (std::string& url : out.start_urls) url = mask_url_password(url);
  if (out.proxy) *out.proxy = mask_url_password(*out.proxy);
  for (auto& [name, value] : out.headers) {
    if (is_credential_header(name)) mask(value);
  }
  if (out.auth) {
    if (auto* http = std::get_if<AuthConfig::Http>(&out.auth->method)) {
      mask(http->password);
    } else if (auto* cookies = std::get_if<AuthConfig::Cookies>(&out.auth->method)) {
      for (auto& [name, value] : cookies->cookies) mask(value);
    }
  }
  return out;
}

}  // namespace quarnel::core
