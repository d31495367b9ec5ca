// Masking of the secrets a configuration carries, for every place that shows
// or prints one (logs, exports of settings, diagnostics). The record itself
// always keeps its credentials as given; only the copy made here is masked.
#pragma once

#include <string>
#include <string_view>

#include "core/config/crawl_config.h"

namespace quarnel::core {

inline constexpr std::string_view kSecretMask = "********";

// Whether a request header's value is kept wherever it is stored or shown
// (the passwords of URLs in it aside): the few headers that describe the
// client or the content it wants and carry no secret (Accept and its kin,
// User-Agent, Referer, Cache-Control, Pragma, DNT, Origin, Host, ...).
// Case-insensitive. Every other header a user configures is masked in a
// configuration stored or shown and in the request headers a page record
// keeps: no list of credential names is ever complete (X-TOTP, X-Hmac,
// X-Pin ...).
bool is_plain_header(std::string_view name);

// `url` with the password of its userinfo masked ("http://u:p@h" ->
// "http://u:********@h"); a URL without a password is returned unchanged.
std::string mask_url_password(std::string_view url);

// `text` with the password of every URL in it ("scheme://user:pw@host")
// replaced by `mask` as mask_url_password replaces one; the rest of the
// text unchanged.
std::string mask_url_passwords(std::string_view text, std::string_view mask = kSecretMask);

// The value of a request header as a configuration stored or shown keeps
// it, crawl and mirror alike: a header that is not plain has its whole
// value masked (an empty value stays empty); a plain one keeps its value
// with the passwords of its URLs masked (Origin: https://user:pw@host).
std::string mask_header_value(std::string_view name, std::string_view value);

// A copy of `config` with every secret replaced by kSecretMask: the HTTP
// password (the user name stays), cookie values (names stay), the header
// values as mask_header_value masks them, and passwords in the userinfo of
// the proxy and of the start URLs. Empty secrets stay empty, so a missing
// password shows as missing.
CrawlConfig redact_secrets(const CrawlConfig& config);

// Whether the configuration carries a secret that redact_secrets would mask.
bool holds_secrets(const CrawlConfig& config);

// Whether a secret of the configuration is the mask: it was read from a
// place that keeps configurations redacted.
bool holds_masked_secrets(const CrawlConfig& config);

// `masked` with each masked secret taken from `original`, where `original`
// has the secret at the same place (same header name and position, masked
// to the same text; same cookie name and position; the same URL apart from
// its password; HTTP credentials of the same user). What does not match
// stays masked.
CrawlConfig restore_secrets(const CrawlConfig& masked, const CrawlConfig& original);

}  // namespace quarnel::core
