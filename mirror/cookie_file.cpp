/*
 * Splits tab-separated cookie lines and rebuilds each usable one as Set-Cookie text plus a URL
 * made from its host, path and secure flag. load_cookie_file reads the file and passes its text
 * on; load_cookie_text does the parsing and calls the store once for each accepted line, in file
 * order. A line that cannot be used is skipped without an error, so one bad line does not stop the
 * rest.
 */
#include "mirror/cookie_file.h"

#include <charconv>
#include <vector>

#include "core/text/ascii.h"
#include "core/text/unicode.h"
#include "mirror/text_file.h"

namespace quarnel::mirror {

namespace {

bool is_true(std::string_view field) {
  return field.size() == 4 && core::text::ascii_iequals(field, "TRUE");
}

// The whole text must be one number: "12x" and a value beyond 64 bits both give none. One leading
// plus is taken off here because std::from_chars does not accept it.
std::optional<std::int64_t> read_integer(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || text.front() == '+') return std::nullopt;
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::uint64_t load_cookie_text(CookieStore& store, std::string_view text,
                               std::chrono::system_clock::time_point now) {
  const std::int64_t now_seconds = std::max<std::int64_t>(
      0, std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count());
  std::uint64_t added = 0;
  while (!text.empty()) {
    const std::size_t newline = text.find('\n');
    std::string_view line = text.substr(0, newline);
    text = newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);
    while (line.ends_with('\r')) line.remove_suffix(1);
    // Must come before the test for '#', which would otherwise drop these lines as comments.
    if (line.starts_with("#HttpOnly_")) line.remove_prefix(10);
    if (core::text::trim_white_space(line).empty() || line.starts_with('#')) continue;
    std::vector<std::string_view> fields;
    // Adjacent tabs yield an empty field, so an empty expiry does not shift the name and value.
    for (std::size_t start = 0;;) {
      const std::size_t tab = line.find('\t', start);
      fields.push_back(line.substr(start, tab == std::string_view::npos ? tab : tab - start));
      if (tab == std::string_view::npos) break;
      start = tab + 1;
    }
    if (fields.size() < 7) continue;
    std::optional<std::int64_t> lifetime;
    // An empty, unreadable, zero or negative expiry leaves lifetime unset, and the cookie then
    // gets no Max-Age.
    if (auto expiry = read_integer(core::text::trim_white_space(fields[4]));
        expiry && *expiry > 0) {
      if (*expiry <= now_seconds) continue;  // expired
      lifetime = *expiry - now_seconds;
    }
    // fields[0] keeps its dots, because the Domain test below still looks for one.
    std::string_view host = fields[0];
    while (host.starts_with('.')) host.remove_prefix(1);
    const bool secure = is_true(fields[3]);
    const std::string_view path = fields[2];
    std::string address = secure ? "https://" : "http://";
    address += host;
    address += (!path.empty() && path.front() == '/') ? path : std::string_view("/");
    auto url = core::Url::parse(address);
    if (!url) continue;
    std::string cookie;
    cookie += fields[5];
    cookie += '=';
    cookie += fields[6];
    cookie += "; Path=";
    cookie += path;
    if (is_true(fields[1]) || fields[0].starts_with('.')) {
      cookie += "; Domain=";
      cookie += host;
    }
    if (secure) cookie += "; Secure";
    if (lifetime) {
      cookie += "; Max-Age=";
      cookie += std::to_string(*lifetime);
    }
    store.add_cookie(cookie, *url);
    ++added;
  }
  return added;
}

core::Result<std::uint64_t, core::CoreError> load_cookie_file(
    CookieStore& store, const std::filesystem::path& path,
    std::chrono::system_clock::time_point now) {
  auto text = read_text_file(path);
  if (!text) {
    return core::fail(
        core::CoreError::config("cannot read cookies " + path.string() + ": " + text.error()));
  }
  return load_cookie_text(store, *text, now);
}

}  // namespace quarnel::mirror
