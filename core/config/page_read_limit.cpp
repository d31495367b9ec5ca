#include "core/config/page_read_limit.h"

#include <algorithm>
#include <limits>

#include "core/text/unicode.h"

namespace quarnel::core {

std::uint64_t page_read_limit(const CrawlConfig& config, std::uint64_t cap) {
  return config.max_page_bytes == 0 ? cap : std::min(config.max_page_bytes, cap);
}

std::optional<std::string> page_read_limit_note(const CrawlConfig& config) {
  const std::uint64_t given = config.max_page_bytes;
  if (given != 0 && given <= kMaxPageReadBytes) return std::nullopt;
  return "max_page_bytes " + std::to_string(given) + (given == 0 ? " (no limit)" : "") + " reads at most " +
         std::to_string(kMaxPageReadBytes) + " bytes of a page";
}

std::string_view within_read_limit(std::string_view text, std::uint64_t limit) {
  if (text.size() <= limit) return text;
  return text::utf8_prefix(text, static_cast<std::size_t>(std::min<std::uint64_t>(
                                     limit, std::numeric_limits<std::size_t>::max())));
}

std::optional<std::uint64_t> cut_to_read_limit(std::string& text, std::uint64_t limit) {
  const std::size_t kept = within_read_limit(text, limit).size();
  if (kept == text.size()) return std::nullopt;
  const std::uint64_t before = text.size();
  text.resize(kept);
  return before;
}

}  // namespace quarnel::core
