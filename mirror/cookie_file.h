// Cookies of a Netscape cookies.txt file (as browsers and curl export them)
// handed to the HTTP client's cookie store before a mirror's first request,
// so a mirror can fetch pages behind a login.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "core/core_error.h"
#include "core/result.h"
#include "core/url/url.h"

namespace quarnel::mirror {

// The HTTP client's store: it takes a cookie as the text of a Set-Cookie
// value for a URL and decides itself whether to keep it.
class CookieStore {
 public:
  virtual ~CookieStore() = default;
  virtual void add_cookie(std::string_view set_cookie, const core::Url& url) = 0;
};

// Adds every usable, unexpired cookie line of the file at `path` and
// returns how many were handed over. Fails with a configuration error
// "cannot read cookies <path>: <reason>" when the file cannot be read as
// UTF-8 text.
core::Result<std::uint64_t, core::CoreError> load_cookie_file(
    CookieStore& store, const std::filesystem::path& path,
    std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

// The same over the file's text.
std::uint64_t load_cookie_text(CookieStore& store, std::string_view text,
                               std::chrono::system_clock::time_point now);

}  // namespace quarnel::mirror
