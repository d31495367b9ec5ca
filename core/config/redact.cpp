#include "core/config/redact.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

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

namespace {

// Where the password of an authority's userinfo runs: from after the first
// ":" to the last "@"; none when there is no userinfo or its password is empty.
std::optional<std::pair<std::size_t, std::size_t>> password_in(std::string_view authority) {
  const std::size_t at = authority.rfind('@');
  if (at == std::string_view::npos) return std::nullopt;
  const std::size_t colon = authority.substr(0, at).find(':');
  if (colon == std::string_view::npos || colon + 1 == at) return std::nullopt;
  return std::pair{colon + 1, at};
}

}  // namespace

std::string mask_url_password(std::string_view url) {
  // The authority runs from after "//" to the first "/", "?" or "#"; its
  // password is password_in's.
  const std::size_t slashes = url.find("//");
  const std::size_t start = slashes == std::string_view::npos ? 0 : slashes + 2;
  std::size_t end = url.find_first_of("/?#", start);
  if (end == std::string_view::npos) end = url.size();
  const auto password = password_in(url.substr(start, end - start));
  if (!password) return std::string(url);
  std::string out(url.substr(0, start + password->first));
  out += kSecretMask;
  out += url.substr(start + password->second);
  return out;
}

std::string mask_url_passwords(std::string_view text, std::string_view mask) {
  // Each "://" opens an authority that runs to the first "/", "?", "#",
  // white space or quote; its password is password_in's. The next
  // URL is looked for inside that authority too ("https://a,http://u:p@h").
  std::string out;
  std::size_t copied = 0;
  std::size_t at = text.find("://");
  while (at != std::string_view::npos) {
    const std::size_t start = at + 3;
    std::size_t end = text.find_first_of("/?# \t\"'<>", start);
    if (end == std::string_view::npos) end = text.size();
    if (const auto password = password_in(text.substr(start, end - start))) {
      out += text.substr(copied, start + password->first - copied);
      out += mask;
      copied = start + password->second;
    }
    at = text.find("://", std::max(start, copied));
  }
  if (copied == 0) return std::string(text);
  out += text.substr(copied);
  return out;
}

std::string mask_header_value(std::string_view name, std::string_view value) {
  if (is_plain_header(name)) return mask_url_passwords(value);
  if (value.empty()) return {};
  return std::string(kSecretMask);
}

CrawlConfig redact_secrets(const CrawlConfig& config) {
  CrawlConfig out = config;
  for (std::string& url : out.start_urls) url = mask_url_password(url);
  if (out.proxy) *out.proxy = mask_url_password(*out.proxy);
  for (auto& [name, value] : out.headers) value = mask_header_value(name, value);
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
// URLs and the proxy, `header` on the configured headers, `value` on the
// HTTP password and the cookie values. No copy is made of a list of a
// million start URLs.
template <class UrlTest, class HeaderTest, class ValueTest>
bool any_secret(const CrawlConfig& config, UrlTest url, HeaderTest header, ValueTest value) {
  if (std::any_of(config.start_urls.begin(), config.start_urls.end(), url)) return true;
  if (config.proxy && url(*config.proxy)) return true;
  for (const auto& [name, text] : config.headers) {
    if (header(name, text)) return true;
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
      [](const std::string& name, const std::string& text) { return mask_header_value(name, text) != text; },
      [](const std::string& value) { return !value.empty() && value != kSecretMask; });
}

bool holds_masked_secrets(const CrawlConfig& config) {
  return any_secret(
      config,
      [](const std::string& url) {
        return url.find(std::string(kSecretMask) + "@") != std::string::npos && mask_url_password(url) == url;
      },
      [](const std::string& name, const std::string& text) {
        if (!is_plain_header(name)) return text == kSecretMask;
        return text.find(":" + std::string(kSecretMask) + "@") != std::string::npos && mask_url_passwords(text) == text;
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
    const auto& [from_name, from_value] = original.headers[i];
    if (name == from_name && value != from_value && mask_header_value(name, from_value) == value) value = from_value;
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
