// Masking of the secrets a configuration carries, for every place that shows
// or prints one (logs, exports of settings, diagnostics). The record itself
// always keeps its credentials as given; only the copy made here is masked.
#pragma once

#include <string>
#include <string_view>

#include "core/config/crawl_config.h"

namespace quarnel::core {

inline constexpr std::string_view kSecretMask = "********";

// Whether a request header's value is kept as given wherever it is stored
// or shown: the few headers that describe the client or the content it
// wants and carry no secret (Accept and its kin, User-Agent, Referer,
// Cache-Control, Pragma, DNT, Origin, Host, ...). Case-insensitive. Every
// other header a user configures is masked in a configuration stored or
// shown and in the request headers a page record keeps: no list of
// credential names is ever complete (X-TOTP, X-Hmac, X-Pin ...).
bool is_plain_header(std::string_view name);

// Whether a header name speaks of credentials: Authorization,
// Proxy-Authorization, Cookie, Set-Cookie, and names that speak of auth, a
// token, key, secret, password (passwd, pwd, passcode, passphrase, or the
// word pass), session, credential, csrf or xsrf, jwt, a one-time password
// (the word otp), a signature, a cookie or an access code (X-Auth,
// X-Api-Key, X-Session-Id, X-CSRF, X-Pwd, X-JWT, X-Otp, X-Access-Code,
// Cookie2, ...), separators aside. Case-insensitive. Used for the header
// lines of mirror options; crawls mask by is_plain_header.
bool is_credential_header(std::string_view name);

// `url` with the password of its userinfo masked ("http://u:p@h" ->
// "http://u:********@h"); a URL without a password is returned unchanged.
std::string mask_url_password(std::string_view url);

// A copy of `config` with every secret replaced by kSecretMask: the HTTP
// password (the user name stays), cookie values (names stay), the values of
// the headers that are not plain (is_plain_header), and passwords in the userinfo of the proxy and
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
