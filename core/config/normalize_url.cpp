#include "core/config/normalize_url.h"

#include "core/text/unicode.h"
#include "core/url/normalize.h"
#include "core/url/url.h"

namespace quarnel::core {
namespace {

// Decodes the code point that starts at `i` (one byte for a stray byte).
char32_t code_point_at(std::string_view s, std::size_t i, std::size_t& length) {
  const auto c0 = static_cast<unsigned char>(s[i]);
  length = c0 < 0x80 ? 1 : c0 < 0xE0 ? 2 : c0 < 0xF0 ? 3 : 4;
  if (length == 1 || i + length > s.size()) {
    length = 1;
    return c0;
  }
  char32_t cp = c0 & (0x3F >> (length - 1));
  for (std::size_t k = 1; k < length; ++k)
    cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  return cp;
}

bool trimmed_away(char32_t cp) {
  return text::is_white_space(cp) || cp < 0x20 || (cp >= 0x7F && cp <= 0x9F);
}

// Without white space and control characters at either end: links copied
// out of pages often carry them.
std::string_view trim_url_text(std::string_view s) {
  std::size_t begin = 0;
  while (begin < s.size()) {
    std::size_t length;
    if (!trimmed_away(code_point_at(s, begin, length))) break;
    begin += length;
  }
  std::size_t end = s.size();
  while (end > begin) {
    std::size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    std::size_t length;
    if (!trimmed_away(code_point_at(s, start, length)) || start + length != end) break;
    end = start;
  }
  return s.substr(begin, end - begin);
}

std::string joined(std::string_view text, std::string_view error) {
  std::string out(text);
  out += ": ";
  out += error;
  return out;
}

}  // namespace

Result<std::optional<std::string>, std::string> normalize_url_with_rules(
    const std::optional<std::string_view>& base, std::string_view url, const CrawlConfig& config) {
  const std::string_view text = trim_url_text(url);
  std::optional<Url> base_url;
  std::string_view base_text;
  if (base) {
    base_text = text::trim_white_space(*base);
    auto parsed_base = Url::parse(base_text);
    if (!parsed_base) return fail(joined(base_text, message(parsed_base.error())));
    base_url = std::move(*parsed_base);
  }
  auto parsed = Url::parse(text, base_url ? &*base_url : nullptr);
  if (!parsed) {
    std::string shown(text);
    if (base) {
      shown += " (base ";
      shown += base_text;
      shown += ")";
    }
    return fail(joined(shown, message(parsed.error())));
  }
  if (parsed->scheme() != "http" && parsed->scheme() != "https") {
    return std::optional<std::string>();
  }
  auto normalized = normalize_parsed_url(std::move(*parsed));
  if (!normalized) return fail(std::move(normalized).error());
  auto rewritten = apply_url_rewrite(std::move(*normalized), config.url_rewrite);
  if (!rewritten) return fail(std::move(rewritten).error());
  if (!*rewritten) return std::optional<std::string>();
  return std::optional<std::string>(std::string((*rewritten)->href()));
}

}  // namespace quarnel::core
