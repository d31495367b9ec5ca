/*
 * Turns a crawl's name, start URL and start time into the parts of a file name, and finds a path
 * for it that is not taken. The slug comes from the name or, failing that, from the host, and both
 * go through the same cleaning. The path search takes a base the caller has already put together
 * and only looks: it creates nothing.
 */
#include "service/crawls/crawl_naming.h"

#include <date/date.h>

#include "core/encoding/utf8.h"
#include "core/text/name_characters.h"
#include "core/text/unicode.h"
#include "core/url/url.h"

namespace quarnel::service {

std::string slugify_crawl_name(std::string_view name) {
  // One spelling of each text, so that a name typed twice names one file.
  const std::string normal = core::text::to_nfc(core::text::trim_white_space(name));
  std::string out;
  for (std::size_t pos = 0; pos < normal.size();) {
    const std::size_t at = pos;
    const char32_t c = core::next_code_point(normal, &pos);
    const bool keep = core::text::is_letter_mark_or_number(c) || c == U'-' || c == U'.' || c == U'_';
    // Decoding has moved pos past the character, so its bytes from at to pos are copied whole; "a
    // b" becomes "a--b", as hyphens are not merged.
    if (keep) out.append(normal, at, pos - at);
    else out += '-';
  }
  const auto edge = [](char c) { return c == '-' || c == '.'; };
  // Both edge characters are ASCII, so trimming by bytes cannot split a UTF-8 character. When
  // nothing else is left, begin meets end and the slug is empty.
  std::size_t begin = 0, end = out.size();
  while (begin < end && edge(out[begin])) ++begin;
  while (end > begin && edge(out[end - 1])) --end;
  // The file name with its stamp, counter and side-file suffix stays within
  // the 255 bytes a file system allows; a letter keeps its marks. The cut
  // name ends as a whole one does: on no "-" or ".".
  std::string_view cut = core::text::grapheme_prefix(std::string_view(out).substr(begin, end - begin), 80, kSlugBytes);
  while (!cut.empty() && edge(cut.back())) cut.remove_suffix(1);
  return std::string(cut);
}

bool is_reserved_file_name(std::string_view slug) {
  // Without a full stop, find gives npos and the whole slug is the stem; "con.txt" is tested as
  // "con".
  const std::string_view stem = slug.substr(0, slug.find('.'));
  std::string upper;
  for (char c : stem) upper += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  if (upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL") return true;
  return upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) && upper[3] >= '1' &&
         upper[3] <= '9';
}

std::string crawl_stamp(core::Timestamp at) {
  // Floored to whole seconds, since %S would otherwise print the fraction too.
  return date::format("%Y%m%d-%H%M%S", date::floor<std::chrono::seconds>(at));
}

std::string crawl_slug(const std::optional<std::string>& name, const std::vector<std::string>& start_urls) {
  if (name) {
    std::string slug = slugify_crawl_name(*name);
    // A name such as "!!!" becomes "---" and then nothing, so the host is used instead.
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
    // Links are not followed, so a dangling one still counts as taken.
    return std::filesystem::exists(std::filesystem::symlink_status(p, ec));
  };
  std::filesystem::path path = folder / (base + std::string(kCrawlExtension));
  for (int n = 2; taken(path); ++n) path = folder / (base + "-" + std::to_string(n) + std::string(kCrawlExtension));
  return path;
}

}  // namespace quarnel::service
