#include "app/backend/service/page_record_from_row.h"

#include <ctime>
#include <limits>
#include <string_view>

namespace quarnel::app {
namespace {

// A status outside this list, 0 included, gives an empty phrase. The views point at literals, so
// they stay valid.
std::string_view reason_phrase(std::uint16_t status) {
  switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 410: return "Gone";
    case 429: return "Too Many Requests";
    case 451: return "Unavailable For Legal Reasons";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "";
  }
}

// The robots_flags bits in bit order.
constexpr std::string_view kRobotsWords[] = {"noindex", "nofollow", "none", "noarchive", "nosnippet", "noimageindex"};

// Absent and empty columns both become an empty list, so an empty title does not count as one
// title.
std::vector<std::string> one_or_none(const std::optional<std::string>& value) {
  if (!value || value->empty()) return {};
  return {*value};
}

}  // namespace

std::string format_crawled_at(std::int64_t millis) {
  std::int64_t seconds = millis / 1000;
  // Division rounds toward zero, so a time before 1970 with a part of a second left is moved one
  // second back: -1 ms gives 0, then -1, which is 23:59:59 in UTC.
  if (millis % 1000 < 0) --seconds;
  // Needed where time_t is narrower than 64 bits, since the cast below would otherwise change the
  // value.
  if (seconds < std::numeric_limits<std::time_t>::min() || seconds > std::numeric_limits<std::time_t>::max()) {
    return {};
  }
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm local{};
  if (!::localtime_r(&t, &local)) return {};
  // Years beyond four digits (and before year 0) are outside the calendar shown.
  if (local.tm_year + 1900 < 0 || local.tm_year + 1900 > 9999) return {};
  // A year of at most four digits makes 19 characters, so the text and its end fit.
  char text[32];
  const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return std::string(text, n);
}

core::PageRecord page_record_from_row(const store::PageRow& row) {
  core::PageRecord record;
  // A title or a word count is enough on its own. Without them only an HTML page that got an
  // answer counts, so an image, or a page with status 0, has no content record.
  const bool has_content = row.title || row.word_count ||
                           (row.resource_type == core::ResourceType::html && row.status != 0);
  if (has_content) {
    core::PageData data;
    data.titles = one_or_none(row.title);
    data.meta_descriptions = one_or_none(row.meta_desc);
    data.h1 = one_or_none(row.h1);
    data.h2 = one_or_none(row.h2);
    data.canonicals = one_or_none(row.canonical);
    if (row.lang && !row.lang->empty()) data.lang = row.lang;
    data.content_hash = row.content_hash.value_or(std::string());
    data.word_count = row.word_count.value_or(0);
    data.toc_links = row.toc_links.value_or(0);
    data.tables = row.tables.value_or(0);
    data.lists = row.lists.value_or(0);
    data.directives.noindex = (row.robots_flags & 1u) != 0;
    data.directives.nofollow = (row.robots_flags & 2u) != 0;
    // The table's index is the bit number: flags 0x21 have bits 0 and 5 set and give "noindex" and
    // "noimageindex". Reordering the words would change what stored rows mean.
    for (std::size_t bit = 0; bit < std::size(kRobotsWords); ++bit) {
      if (row.robots_flags & (1u << bit)) data.directives.meta_robots.emplace_back(kRobotsWords[bit]);
    }
    record.data = std::move(data);
  }

  core::FetchResult& fetch = record.fetch;
  fetch.url = row.url;
  fetch.status = row.status;
  fetch.final_url = row.redirect_url.value_or(row.url);
  // The server's own wording wins, so a 200 stored with "Fine" stays "Fine".
  fetch.status_text = row.status_text && !row.status_text->empty() ? *row.status_text
                                                                     : std::string(reason_phrase(row.status));
  fetch.content_type = row.content_type;
  // The row knows one target, so the rebuilt chain has at most one hop, carrying the page's own
  // status.
  if (row.redirect_url) fetch.redirect_chain.push_back({row.url, row.status, *row.redirect_url});
  // The header is added even when the time is outside the calendar; its value is then empty.
  fetch.request_headers.emplace_back(std::string(kCrawledAtHeader), format_crawled_at(row.crawled_at));
  fetch.size_bytes = row.size;
  fetch.response_ms = row.response_ms;
  // A page cut for its size is an answer read as far as the limit: the row
  // keeps the error's kind, not its message, and the cut column says so.
  if (row.status != 0 && row.error_kind == "too_large") fetch.error = core::FetchError{core::FetchErrorKind::too_large, {}};

  record.url = row.url;
  record.depth = row.depth;
  record.is_internal = row.is_internal;
  record.resource_type = row.resource_type;
  record.indexability = row.indexability;
  record.indexability_reason = row.indexability_reason;
  record.blocked_by_robots = row.blocked_by_robots;
  record.in_sitemap = row.in_sitemap;
  record.inlinks = row.inlinks;
  record.unique_inlinks = row.unique_inlinks;
  record.outlinks = row.outlinks;
  record.external_outlinks = row.external_outlinks;
  record.link_score = row.link_score;
  record.near_duplicate_similarity = row.near_duplicate_similarity;
  record.readability = row.readability;
  record.duplicate_of = row.duplicate_of;
  record.near_duplicate_of = row.near_duplicate_of;
  record.title_px = row.title_px;
  record.desc_px = row.desc_px;
  return record;
}

}  // namespace quarnel::app
