#include "core/config/redact.h"

#include <algorithm>
#include <array>

#include "core/text/ascii.h"
#include "core/text/unicode.h"

namespace quarnel::core {
namespace {

void mask(std::string& secret) {
  if (!secret.empty()) secret = kSecretMask;
}

}  // namespace

bool is_plain_header(std::string_view name) {
  static constexpr std::array<std::string_view, 16> kPlain = {
      "accept",        "accept-charset", "accept-encoding", "accept-language", "user-agent", "referer",
      "cache-control", "pragma",         "dnt",             "sec-gpc",         "origin",     "host",
      "connection",    "upgrade-insecure-requests",        "save-data",       "x-requested-with"};
  const std::string lower = text::ascii_lower(text::trim_white_space(name));
  return std::find(kPlain.begin(), kPlain.end(), lower) != kPlain.end();
}

bool is_credential_header(std::string_view name) {
  const std::string lower = text::ascii_lower(name);
  static constexpr std::array<std::string_view, 4> kExact = {"authorization", "proxy-authorization",
                                                             "cookie", "set-cookie"};
  for (std::string_view exact : kExact) {
    if (lower == exact) return true;
  }
  // Matched with the separators taken out, so that X-Access-Code reads as
  // "accesscode": "key" covers api-key and apikey, "auth" X-Auth and
  // X-Auth-Token, "cookie" X-Cookie and Cookie2.
  std::string compact;
  for (char c : lower) {
    if (c != '-' && c != '_' && c != '.') compact += c;
  }
  static constexpr std::array<std::string_view, 16> kParts = {
      "auth", "token",  "secret",    "password", "passwd", "pwd",       "passcode", "passphrase",
      "key",  "session", "credential", "csrf",   "xsrf",   "jwt",       "signature", "cookie"};
  for (std::string_view part : kParts) {
    if (compact.find(part) != std::string::npos) return true;
  }
  if (compact.find("accesscode") != std::string::npos) return true;
  // Words too short to look for inside others: X-Pass, X-Otp.
  std::size_t start = 0;
  while (start <= lower.size()) {
    std::size_t end = lower.find_first_of("-_.", start);
    if (end == std::string::npos) end = lower.size();
    const std::string_view word = std::string_view(lower).substr(start, end - start);
    if (word == "pass" || word == "otp") return true;
    start = end + 1;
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
    if (!is_plain_header(name)) mask(value);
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

namespace {

// Whether a secret of the configuration passes its test: `url` on the start
// URLs and the proxy, `value` on the values of the headers that are not
// plain, the HTTP password and the cookie values. No copy is made of a list
// of a million start URLs.
template <class UrlTest, class ValueTest>
bool any_secret(const CrawlConfig& config, UrlTest url, ValueTest value) {
  if (std::any_of(config.start_urls.begin(), config.start_urls.end(), url)) return true;
  if (config.proxy && url(*config.proxy)) return true;
  for (const auto& [name, text] : config.headers) {
    if (!is_plain_header(name) && value(text)) return true;
  }
  if (config.auth) {
    if (const auto* http = std::get_if<AuthConfig::Http>(&config.auth->method)) return value(http->password);
    if (const auto* cookies = std::get_if<AuthConfig::Cookies>(&config.auth->method)) {
      for (const auto& [name, text] : cookies->cookies) {
        if (value(text)) return true;
      }
    }
  }
  return false;
}

}  // namespace

// What redact_secrets would change.
bool holds_secrets(const CrawlConfig& config) {
  return any_secret(
      config, [](const std::string& url) { return mask_url_password(url) != url; },
      [](const std::string& value) { return !value.empty() && value != kSecretMask; });
}

bool holds_masked_secrets(const CrawlConfig& config) {
  return any_secret(
      config,
      [](const std::string& url) {
        return url.find(std::string(kSecretMask) + "@") != std::string::npos && mask_url_password(url) == url;
      },
      [](const std::string& value) { return value == kSecretMask; });
}

CrawlConfig restore_secrets(const CrawlConfig& masked, const CrawlConfig& original) {
  CrawlConfig out = masked;
  const auto restore_url = [](std::string& url, const std::string& from) {
    if (url != from && mask_url_password(from) == url) url = from;
  };
  for (std::size_t i = 0; i < out.start_urls.size() && i < original.start_urls.size(); ++i) {
    restore_url(out.start_urls[i], original.start_urls[i]);
  }
  if (out.proxy && original.proxy) restore_url(*out.proxy, *original.proxy);
  for (std::size_t i = 0; i < out.headers.size() && i < original.headers.size(); ++i) {
    auto& [name, value] = out.headers[i];
    if (value == kSecretMask && name == original.headers[i].first) value = original.headers[i].second;
  }
  if (out.auth && original.auth) {
    auto* http = std::get_if<AuthConfig::Http>(&out.auth->method);
    const auto* from_http = std::get_if<AuthConfig::Http>(&original.auth->method);
    if (http && from_http && http->password == kSecretMask && http->username == from_http->username) {
      http->password = from_http->password;
    }
    auto* cookies = std::get_if<AuthConfig::Cookies>(&out.auth->method);
    const auto* from_cookies = std::get_if<AuthConfig::Cookies>(&original.auth->method);
    if (cookies && from_cookies) {
      for (std::size_t i = 0; i < cookies->cookies.size() && i < from_cookies->cookies.size(); ++i) {
        auto& [name, value] = cookies->cookies[i];
        if (value == kSecretMask && name == from_cookies->cookies[i].first) value = from_cookies->cookies[i].second;
      }
    }
  }
  return out;
}

}  // namespace quarnel::core
