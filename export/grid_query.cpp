/*
 * Turns the state of a grid into a store query and picks single values out of headers and page
 * data. The filter, offset and limit are passed on unchanged, while search and sort are set only
 * when they hold something usable. The lookups answer nullopt when the value is absent.
 */
#include "export/grid_query.h"

#include "core/text/ascii.h"
#include "core/text/unicode.h"

namespace quarnel::exporting {

// Column names and sort keys often differ, as "hash" sorts by content_hash, so a column cannot be
// passed on as its own key. Matching is exact, letter case included. The returned view points at a
// literal and outlives the call.
std::optional<std::string_view> grid_sort_key(std::string_view column) {
  static constexpr std::pair<std::string_view, std::string_view> keys[] = {
      {"address", "address"},
      {"content_type", "content_type"},
      {"status_code", "status_code"},
      {"status", "status_text"},
      {"indexability", "indexability"},
      {"indexability_status", "indexability_reason"},
      {"title", "title"},
      {"title_len", "title_len"},
      {"title_px", "title_px"},
      {"meta_description", "meta_desc"},
      {"meta_desc_len", "meta_desc_len"},
      {"meta_desc_px", "desc_px"},
      {"h1", "h1"},
      {"h1_len", "h1_len"},
      {"h2", "h2"},
      {"word_count", "word_count"},
      {"in_page_anchors", "toc_links"},
      {"tables", "tables"},
      {"lists", "lists"},
      {"size", "size"},
      {"response_time", "response_time"},
      {"depth", "depth"},
      {"inlinks", "inlinks"},
      {"unique_inlinks", "unique_inlinks"},
      {"outlinks", "outlinks"},
      {"external_outlinks", "external_outlinks"},
      {"link_score", "link_score"},
      {"canonical", "canonical"},
      {"hash", "content_hash"},
      {"redirect_url", "redirect_url"},
      {"redirect_type", "redirect_hops"},
      {"lang", "lang"},
      {"crawled", "crawled_at"},
      {"readability", "readability"},
      {"closest_similarity", "near_duplicate_similarity"},
      {"near_duplicates", "near_duplicate_of"},
      {"in_sitemap", "in_sitemap"},
  };
  for (const auto& [name, key] : keys) {
    if (name == column) return key;
  }
  return std::nullopt;
}

store::UrlQuery build_url_query(const GridState& state) {
  store::UrlQuery query;
  query.filter = state.filter;
  const std::string_view search = core::text::trim_white_space(state.search);
  // A search of white space alone leaves the query without a search.
  if (!search.empty()) query.search = std::string(search);
  if (state.direction != SortDirection::none) {
    // An unknown column leaves both sort fields at their defaults, so a direction is never set
    // without its key.
    if (auto key = grid_sort_key(state.sort_column)) {
      query.sort_by = std::string(*key);
      query.sort_desc = state.direction == SortDirection::descending;
    }
  }
  query.offset = state.offset;
  query.limit = state.limit;
  return query;
}

std::optional<std::pair<std::string, std::string>> find_hsts_header(
    const std::vector<std::pair<std::string, std::string>>& headers) {
  for (const auto& header : headers) {
    // HTTP header names ignore case. The first match wins and is returned with its name spelled as
    // received.
    if (core::text::ascii_iequals(header.first, "strict-transport-security")) return header;
  }
  return std::nullopt;
}

std::optional<std::string> og_title_of(const core::PageData& data) {
  const std::string* value = data.og.find("og:title");
  // A null pointer means the tag is absent; a tag found with an empty value comes back as an empty
  // string. The value is copied, so it does not depend on `data` afterwards.
  return value ? std::optional<std::string>(*value) : std::nullopt;
}

std::optional<std::string> twitter_card_of(const core::PageData& data) {
  // Only the twitter values are searched, with no fallback to the og ones.
  const std::string* value = data.twitter.find("twitter:card");
  return value ? std::optional<std::string>(*value) : std::nullopt;
}

}  // namespace quarnel::exporting
