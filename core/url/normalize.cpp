#include "core/url/normalize.h"

#include "core/text/ascii.h"

namespace quarnel::core {
namespace {

bool is_unreserved(int c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

// Whether writing `byte` as itself after `out` would make a "%" that is no
// escape into one: "%4" + "%41" must not become "%4A", nor "%" + "%34" +
// "1" become "%41". Such an escape keeps its escaped form.
bool joins_stray_percent(const std::string& out, int byte) {
  if (text::hex_digit_value(static_cast<char>(byte)) < 0) return false;
  const std::size_t n = out.size();
  if (n >= 1 && out[n - 1] == '%') return true;
  return n >= 2 && out[n - 2] == '%' && text::hex_digit_value(out[n - 1]) >= 0;
}

}  // namespace

std::string normalize_percent_encoding(std::string_view text) {
  if (text.find('%') == std::string_view::npos) return std::string(text);
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const int hi = text[i] == '%' && i + 2 < text.size() ? text::hex_digit_value(text[i + 1]) : -1;
    const int lo = hi >= 0 ? text::hex_digit_value(text[i + 2]) : -1;
    if (lo < 0) {
      out += text[i];
      continue;
    }
    const int byte = hi * 16 + lo;
    if (is_unreserved(byte) && !joins_stray_percent(out, byte)) {
      out += static_cast<char>(byte);
    } else {
      out += '%';
      out += kHex[hi];
      out += kHex[lo];
    }
    i += 2;
  }
  return out;
}

Result<Url, std::string> normalize_parsed_url(Url url) {
  if (url.has_fragment()) url.set_hash("");
  if (url.has_host()) {
    const std::string_view host = url.hostname();
    if (host.find_first_not_of('.') == std::string_view::npos) return fail(std::string(url.href()));
    if (host.back() == '.') {
      // Re-parse with the shorter host so that the parser judges it.
      const std::size_t start = static_cast<std::size_t>(host.data() - url.href().data());
      const std::size_t kept = host.find_last_not_of('.') + 1;
      std::string text(url.href());
      text.erase(start + kept, host.size() - kept);
      auto reparsed = Url::parse(text);
      if (!reparsed)
        return fail(std::string(url.href()) + ": " + std::string(message(reparsed.error())));
      url = std::move(*reparsed);
    }
  }
  const std::string path = normalize_percent_encoding(url.pathname());
  if (path != url.pathname()) url.set_pathname(path);
  if (url.has_query()) {
    if (url.query().empty()) {
      url.set_search("");
    } else {
      const std::string query = normalize_percent_encoding(url.query());
      // The leading "?" keeps a query that itself starts with "?" intact.
      if (query != url.query()) url.set_search("?" + query);
    }
  }
  return url;
}

bool is_normal_but_fragment(const Url& url) {
  // Taking the fragment off an opaque path also takes its trailing spaces.
  if (url.has_opaque_path()) return false;
  if (url.has_host()) {
    const std::string_view host = url.hostname();
    if (host.empty() || host.back() == '.') return false;
  }
  if (url.pathname().find('%') != std::string_view::npos) return false;
  if (url.has_query() && (url.query().empty() || url.query().find('%') != std::string_view::npos)) return false;
  return true;
}

}  // namespace quarnel::core
