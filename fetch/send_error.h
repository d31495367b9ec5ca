// Sorting a failed request into the error kinds of a fetch, and whether
// repeating it is worth a try.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "fetch/fetch_records.h"

namespace quarnel::fetch {

// `message` is the failure followed by its causes ("a: b: c"); `os_error`
// the first operating-system error among them; `client_timeout` whether the
// client itself gave up on time.
SendError classify_send_error(std::string message, std::optional<int> os_error = std::nullopt,
                              bool client_timeout = false);

// Passwords in the userinfo of URLs inside `text` become "[redacted]", so a
// message that echoes a proxy or request URL leaks no credentials.
std::string redact_url_credentials(std::string_view text);

}  // namespace quarnel::fetch
