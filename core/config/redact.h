// Masking of the secrets a configuration carries, for every place that shows
// or prints one (logs, exports of settings, diagnostics). The record itself
// always keeps its credentials as given; only the copy made here is masked.
#pragma once

#include <string>
#include <string_view>

#include "core/config/crawl_config.h"

namespace quarnel::core {

inline constexpr std::string_view kSecretMask = "********";

// Whether a request header carries credentials: Authorization,
// Proxy-Authorization, Cookie, Set-Cookie, and names that speak of auth, a
// token, key, secret, password (passwd, pwd, passcode, passphrase, or the
// word pass), session, credential, csrf or xsrf, jwt, a one-time password
// (the word otp), a signature, a cookie or an access code (X-Auth,
// X-Api-Key, X-Session-Id, X-CSRF, X-Pwd, X-JWT, X-Otp, X-Access-Code,
// Cookie2, ...), separators aside. Case-insensitive. The one
// rule for every place that masks header values: a configuration shown or
// stored, and the request headers a page record keeps.
bool is_credential_header(std::string_view name);

// `url` with the password of its userinfo masked ("http://u:p@h" ->
// "http://u:********@h"); a URL without a password is returned unchanged.
std::string mask_url_password(std::string_view url);

// A copy of `config` with every secret replaced by kSecretMask: the HTTP
// password (the user name stays), cookie values (names stay), the values of
// credential-bearing headers, and passwords in the userinfo of the proxy and
// of the start URLs. Empty secrets stay empty, so a missing password shows
// as missing.
CrawlConfig redact_secrets(const CrawlConfig& config);

// Whether the configuration carries a secret that redact_secrets would mask.
bool holds_secrets(const CrawlConfig& config);

// Whether a secret of the configuration is the mask: it was read from a
// place that keeps configurations redacted.
bool holds_masked_secrets(const CrawlConfig& config);

// `masked` with each masked secret taken from `original`, where `original`
// has the secret at the same place (same header name and position, same
// cookie name and position, the same URL apart from its password, HTTP
// credentials of the same user). What does not match stays masked.
CrawlConfig restore_secrets(const CrawlConfig& masked, const CrawlConfig& original);

}  // namespace quarnel::core
