#include "service/crawls/crawl_naming.h"

#include <date/date.h>

#include "core/text/unicode.h"
#include "core/url/url.h"

namespace quarnel::service {

std::string slugify_crawl_name(std::string_view name) {
  const std::string_view trimmed = core::text::trim_white_space(name);
  std::string out;
  for (std::size_t pos = 0; pos < trimmed.size();) {
    const unsigned char c = static_cast<unsigned char>(trimmed[pos]);
    if (c < 0x80) {
      const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                        c == '-' || c == '.' || c == '_';
      out += keep ? static_cast<char>(c) : '-';
      ++pos;
      continue;
    }
    // One hyphen for each non-ASCII character, however many bytes it takes.
    std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    pos += std::min(length, trimmed.size() - pos);
    out += '-';
  }
  const auto edge = [](char c) { return c == '-' || c == '.'; };
  std::size_t begin = 0, end = out.size();
  while (begin < end && edge(out[begin])) ++begin;
  while (end > begin && edge(out[end - 1])) --end;
  out = out.substr(begin, std::min<std::size_t>(end - begin, 80));
  return out;
}

std::string crawl_stamp(core::Timestamp at) {
  return date::format("%Y%m%d-%H%M%S", date::floor<std::chrono::seconds>(at));
}

std::string crawl_slug(const std::optional<std::string>& name, const std::vector<std::string>& start_urls) {
  if (name) {
    std::string slug = slugify_crawl_name(*name);
    if (!slug.empty()) return slug;
  }
  std::string host = "crawl";
  if (!start_urls.empty()) {
    auto url = core::Url::parse(start_urls.front());
    if (url && url->has_host()) host = std::string(url->hostname());
  }
  return slugify_crawl_name(host);
}

std::filesystem::path free_crawl_path(const std::filesystem::path& folder, const std::string& base) {
  auto taken = [](const std::filesystem::path& p) {
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(p, ec));
  };
  std::filesystem::path path = folder / (base + std::string(kCrawlExtension));
  for (int n = 2; taken(path); ++n) path = folder / (base + "-" + std::to_string(n) + std::string(kCrawlExtension));
  return path;
}

}  // namespace quarnel::service
