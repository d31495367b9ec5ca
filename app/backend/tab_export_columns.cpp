/*
 * Maps each tab to the grid columns its export writes, and column numbers to their English titles.
 * The tab lists are written as text ids and resolved against the screen's column catalogue on each
 * call, so they do not depend on the catalogue's order, except that the address must stay at
 * position 0. A caller takes the numbers from tab_export_columns and hands them to
 * export_column_titles for the header row. No state is kept between calls.
 */
#include "app/backend/tab_export_columns.h"

#include <string_view>

#include "app/screens/crawl/column_catalogue.h"

namespace quarnel::app {
namespace {

// The column numbers by text id.
std::uint8_t column(std::string_view id) {
  const auto columns = screens::grid_columns();
  for (std::size_t i = 0; i < columns.size(); ++i) {
    // A column's number is its position in the catalogue, held in 8 bits, so positions must stay
    // below 256.
    if (columns[i].id == id) return static_cast<std::uint8_t>(i);
  }
  // An id the catalogue lacks gives 0, which is also the address column's number. The ids in the
  // lists below must therefore match the catalogue exactly.
  return 0;
}

// Puts the address in front, so the lists name only what follows it. If "status_code" stood at
// position 4, address_then({"status_code"}) would give {0, 4}. The order of the ids is the order
// of the exported columns.
std::vector<std::uint8_t> address_then(std::initializer_list<std::string_view> ids) {
  std::vector<std::uint8_t> out = {0};
  for (std::string_view id : ids) out.push_back(column(id));
  return out;
}

}  // namespace

// The tabs whose figures a cut at the page size limit leaves short end with
// the cut column, as the engine's tab exports do (export/tab_table.cpp).
std::vector<std::uint8_t> tab_export_columns(core::Tab tab) {
  using core::Tab;
  // There is no default label, so a compiler that warns about unhandled enumerators can point out
  // a new tab that has no list.
  switch (tab) {
    case Tab::internal:
      // New columns go before "page_cut": the unit test looks for the cut title in the last place
      // and expects it no more than once.
      return address_then({"status_code", "status", "indexability", "indexability_status", "content_type", "title",
                           "title_px", "meta_description", "h1", "word_count", "size", "response_time", "depth",
                           "inlinks", "outlinks", "link_score", "canonical", "meta_robots", "lang", "title_len",
                           "page_cut"});
    case Tab::external:
      // This list has no cut column. The unit test compares that with the engine's default
      // columns, so the two have to change together.
      return address_then({"content_type", "status_code", "status", "indexability", "indexability_status", "title",
                           "title_len", "meta_description", "h1", "word_count", "size", "response_time", "depth",
                           "inlinks", "outlinks", "link_score"});
    // The one tab the unit test exempts from the comparison with the engine: it must not end with
    // the cut column, whatever the engine shows.
    case Tab::security: return address_then({"status_code", "status", "indexability", "header", "cookie"});
    case Tab::response_codes:
      return address_then({"content_type", "status_code", "status", "indexability", "indexability_status", "inlinks",
                           "response_time", "redirect_url", "redirect_type"});
    case Tab::url: return address_then({"content_type", "status_code", "status", "indexability", "depth", "inlinks"});
    case Tab::page_titles:
      return address_then({"status_code", "indexability", "title", "title_len", "title_px", "h1", "page_cut"});
    case Tab::meta_description:
      return address_then(
          {"status_code", "indexability", "meta_description", "meta_desc_len", "meta_desc_px", "page_cut"});
    case Tab::meta_keywords: return address_then({"status_code", "indexability", "meta_keywords", "page_cut"});
    case Tab::h1: return address_then({"status_code", "indexability", "h1", "h1_len", "page_cut"});
    case Tab::h2: return address_then({"status_code", "indexability", "h2", "h2_len", "page_cut"});
    case Tab::content:
      return address_then({"status_code", "indexability", "main_keyword", "word_count", "sentences", "readability",
                           "closest_similarity", "near_duplicates", "hash", "page_cut"});
    case Tab::images: return address_then({"content_type", "status_code", "size", "image_alt", "inlinks"});
    case Tab::canonicals:
      return address_then({"status_code", "indexability", "canonical", "meta_robots", "page_cut"});
    case Tab::directives:
      return address_then({"status_code", "indexability", "meta_robots", "canonical", "page_cut"});
    case Tab::hreflang: return address_then({"status_code", "indexability", "hreflang", "lang", "page_cut"});
    case Tab::javascript:
      return address_then(
          {"status_code", "indexability", "title", "word_count", "size", "response_time", "page_cut"});
    case Tab::links:
      return address_then({"status_code", "depth", "inlinks", "unique_inlinks", "outlinks", "external_outlinks",
                           "link_score", "page_cut"});
    case Tab::amp:
    // Both tabs share this list, so a change made for one changes the export of the other.
    case Tab::mobile: return address_then({"status_code", "indexability", "viewport", "canonical", "page_cut"});
    case Tab::structured_data: return address_then({"status_code", "indexability", "structured_types", "page_cut"});
    case Tab::social: return address_then({"status_code", "indexability", "og_title", "twitter_card", "page_cut"});
    case Tab::sitemaps: return address_then({"status_code", "indexability", "in_sitemap", "inlinks"});
    case Tab::accessibility: return address_then({"status_code", "indexability", "lang", "viewport", "page_cut"});
    case Tab::validation: return address_then({"status_code", "indexability", "lang", "viewport", "page_cut"});
    case Tab::custom_search:
    case Tab::custom_extraction:
    case Tab::custom_js:
      // The three custom tabs share one list, so each of their exports has the search, extraction
      // and script columns side by side.
      return address_then({"status_code", "indexability", "search_results", "extracted", "script_results"});
    case Tab::performance:
      return address_then({"status_code", "indexability", "lcp", "cls", "tbt", "fcp", "ttfb", "page_weight",
                           "requests", "lcp_element"});
    case Tab::geo:
      return address_then({"status_code", "indexability", "word_count", "in_page_anchors", "tables", "lists", "h1",
                           "h2", "page_cut"});
    // Exports the address alone. It is also the last tab the unit test's loop reaches, so a tab
    // added after it in the enum would go untested until that bound moves.
    case Tab::logs: return {0};
  }
  // Reached only by a value outside the cases above. It still gets the address column, so the
  // result is never empty.
  return {0};
}

std::vector<std::string> export_column_titles(const std::vector<std::uint8_t>& columns) {
  std::vector<std::string> titles;
  titles.reserve(columns.size());
  // Titles keep the order and length of the input, so title i heads column i, and a column given
  // twice gets its title twice. An empty input gives an empty list.
  for (std::uint8_t c : columns) titles.emplace_back(screens::column_export_title(c));
  return titles;
}

}  // namespace quarnel::app
