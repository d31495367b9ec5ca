/*
 * Holds the grid's columns in one fixed table and answers lookups on it by number, by text id and
 * by tab. A column's number is its position in the table, and the tab sets name their columns by
 * text id, which is resolved to a number on each call. Lookups by number fall back to column 0,
 * the address, when the number is out of range, and an unknown tab gets the address column alone.
 * The tables are not changed after they are set up, so the views handed out stay valid.
 */
#include "app/screens/crawl/column_catalogue.h"

#include <algorithm>

#include "app/i18n/translate.h"

namespace quarnel::app::screens {
namespace {

using std::nullopt;

// The row order defines the column numbers: `address` must stay first, as the fallbacks and the
// tab sets use 0 for it, and a row inserted in the middle renumbers all those after it. The array
// size is fixed, so a row too many does not compile, but a row too few does and leaves a last
// column with an empty id. The sort key is separate from the id and may differ, as with `hash` and
// `content_hash`; nullopt means that the column has none.
constexpr GridColumn kColumns[kGridColumnCount] = {
    {"address", "Address", 360, false, "address"},
    {"content_type", "Content Type", 130, false, "content_type"},
    {"status_code", "Status Code", 110, true, "status_code"},
    {"status", "Status", 130, false, "status_text"},
    {"indexability", "Indexability", 130, false, "indexability"},
    {"indexability_status", "Indexability Reason", 130, false, "indexability_reason"},
    {"title", "Title", 260, false, "title"},
    {"title_len", "Title Length", 110, true, "title_len"},
    {"title_px", "Title Pixel Width", 110, true, "title_px"},
    {"meta_description", "Meta Description", 260, false, "meta_desc"},
    {"meta_desc_len", "Meta Desc Length", 110, true, "meta_desc_len"},
    {"meta_desc_px", "Meta Desc Pixel Width", 110, true, "desc_px"},
    {"h1", "H1", 200, false, "h1"},
    {"h1_len", "H1 Length", 110, true, "h1_len"},
    {"h2", "H2", 200, false, "h2"},
    {"h2_len", "H2 Length", 110, true, nullopt},
    {"word_count", "Word Count", 110, true, "word_count"},
    {"in_page_anchors", "In-page anchors", 110, true, "toc_links"},
    {"tables", "Tables", 110, true, "tables"},
    {"lists", "Lists", 110, true, "lists"},
    {"size", "Size (bytes)", 110, true, "size"},
    {"response_time", "Response Time (ms)", 110, true, "response_time"},
    {"depth", "Crawl Depth", 110, true, "depth"},
    {"inlinks", "Inlinks", 110, true, "inlinks"},
    {"unique_inlinks", "Unique Inlinks", 110, true, "unique_inlinks"},
    {"outlinks", "Outlinks", 110, true, "outlinks"},
    {"external_outlinks", "External Outlinks", 110, true, "external_outlinks"},
    {"link_score", "Internal Rank", 110, true, "link_score"},
    {"canonical", "Canonical URL", 260, false, "canonical"},
    {"meta_robots", "Meta Robots", 110, false, nullopt},
    {"hash", "Hash", 250, false, "content_hash"},
    {"redirect_url", "Redirect URL", 260, false, "redirect_url"},
    {"redirect_type", "Redirect Type", 110, false, "redirect_hops"},
    {"lang", "Language", 110, false, "lang"},
    {"image_alt", "Alt Text", 200, false, nullopt},
    {"crawled", "Crawl Timestamp", 160, false, "crawled_at"},
    {"sentences", "Sentence Count", 110, true, nullopt},
    {"readability", "Flesch Reading Ease", 110, true, "readability"},
    {"closest_similarity", "Highest Similarity", 110, true, "near_duplicate_similarity"},
    {"near_duplicates", "Near Duplicates", 110, true, "near_duplicate_of"},
    {"hreflang", "Hreflang", 130, false, nullopt},
    {"structured_types", "Types", 130, false, nullopt},
    {"og_title", "og:title", 200, false, nullopt},
    {"twitter_card", "twitter:card", 110, false, nullopt},
    {"viewport", "Viewport", 110, false, nullopt},
    {"in_sitemap", "In Sitemap", 110, false, "in_sitemap"},
    {"header", "Header", 240, false, nullopt},
    {"cookie", "Cookie", 240, false, nullopt},
    {"main_keyword", "Main Keyword", 200, false, nullopt},
    {"meta_keywords", "Meta Keywords", 200, false, nullopt},
    {"search_results", "Search Results", 280, false, nullopt},
    {"extracted", "Extracted Values", 280, false, nullopt},
    {"script_results", "Script Results", 280, false, nullopt},
    {"lcp", "LCP (ms)", 110, true, nullopt},
    {"lcp_element", "LCP Element", 220, false, nullopt},
    {"cls", "CLS", 110, true, nullopt},
    {"tbt", "TBT (ms)", 110, true, nullopt},
    {"fcp", "FCP (ms)", 110, true, nullopt},
    {"ttfb", "TTFB (ms)", 110, true, nullopt},
    {"page_weight", "Page Weight (bytes)", 110, true, nullopt},
    {"requests", "Requests", 110, true, nullopt},
    {"page_cut", "Cut at Size Limit", 240, false, nullopt},
};

// The columns after `address`, by text id, for tabs 0 to 29.
const std::vector<std::vector<std::string_view>>& tab_column_ids() {
  // The position in the outer list is the tab number, so a set must not be moved or dropped
  // without renumbering the tabs; the empty last one keeps tab 29 in the list. The order inside a
  // set is the order of the columns. `address` is left out because it is added for each tab, and
  // listing it here would show it twice. The list is built on the first call and then reused.
  static const std::vector<std::vector<std::string_view>> sets = {
      {"status_code", "status", "indexability", "indexability_status", "content_type", "title", "title_px",
       "meta_description", "h1", "word_count", "size", "response_time", "depth", "inlinks", "outlinks", "link_score",
       "canonical", "meta_robots", "lang", "title_len"},
      {"content_type", "status_code", "status", "indexability", "indexability_status", "title", "title_len",
       "meta_description", "h1", "word_count", "size", "response_time", "depth", "inlinks", "outlinks",
       "link_score"},
      {"status_code", "status", "indexability", "header", "cookie"},
      {"content_type", "status_code", "status", "indexability", "indexability_status", "inlinks", "response_time",
       "redirect_url", "redirect_type"},
      {"content_type", "status_code", "status", "indexability", "depth", "inlinks"},
      {"status_code", "indexability", "title", "title_len", "title_px", "h1"},
      {"status_code", "indexability", "meta_description", "meta_desc_len", "meta_desc_px"},
      {"status_code", "indexability", "meta_keywords"},
      {"status_code", "indexability", "h1", "h1_len"},
      {"status_code", "indexability", "h2", "h2_len"},
      {"status_code", "indexability", "main_keyword", "word_count", "sentences", "readability",
       "closest_similarity", "near_duplicates", "hash"},
      {"content_type", "status_code", "size", "image_alt", "inlinks"},
      {"status_code", "indexability", "canonical", "meta_robots"},
      {"status_code", "indexability", "meta_robots", "canonical"},
      {"status_code", "indexability", "hreflang", "lang"},
      {"status_code", "indexability", "title", "word_count", "size", "response_time"},
      {"status_code", "depth", "inlinks", "unique_inlinks", "outlinks", "external_outlinks", "link_score"},
      {"status_code", "indexability", "viewport", "canonical"},
      {"status_code", "indexability", "structured_types"},
      {"status_code", "indexability", "og_title", "twitter_card"},
      {"status_code", "indexability", "in_sitemap", "inlinks"},
      {"status_code", "indexability", "viewport", "canonical"},
      {"status_code", "indexability", "lang", "viewport"},
      {"status_code", "indexability", "lang", "viewport", "page_cut"},
      {"status_code", "indexability", "search_results", "extracted", "script_results"},
      {"status_code", "indexability", "search_results", "extracted", "script_results"},
      {"status_code", "indexability", "search_results", "extracted", "script_results"},
      {"status_code", "indexability", "lcp", "cls", "tbt", "fcp", "ttfb", "page_weight", "requests", "lcp_element"},
      {"status_code", "indexability", "word_count", "in_page_anchors", "tables", "lists", "h1", "h2"},
      {},
  };
  return sets;
}

}  // namespace

// Walks the table and returns the first exact match, case included: "h2" gives 14, while "H2" or
// an empty id gives none.
std::optional<std::uint8_t> column_by_id(std::string_view id) {
  for (std::uint8_t c = 0; c < kGridColumnCount; ++c) {
    if (kColumns[c].id == id) return c;
  }
  return std::nullopt;
}

// Tab 9 lists status_code, indexability, h2 and h2_len, which gives {0, 2, 4, 14, 15}. Tab 30 and
// above give {0}, the same as tab 29.
std::vector<std::uint8_t> tab_column_set(std::uint8_t tab) {
  std::vector<std::uint8_t> out{0};
  if (tab >= tab_column_ids().size()) return out;
  // The lookup's result is used without a check, so each id in the tab sets must be spelled
  // exactly as in the column table.
  for (std::string_view id : tab_column_ids()[tab]) out.push_back(*column_by_id(id));
  return out;
}

float placeholder_width(std::uint8_t column) {
  // The bar takes 45 percent of the column's default width, capped at 120: a width of 110 gives
  // 49.5 and 260 gives 117, but 360 would give 162 and is cut to 120. The cap therefore applies to
  // columns wider than about 266. The width is the table's default, not one the user may have set.
  return std::min(0.45f * kColumns[column < kGridColumnCount ? column : 0].width, 120.0f);
}

// The span looks into the static table, so it stays valid for the whole run, and its index is the
// column number.
std::span<const GridColumn> grid_columns() { return kColumns; }

// Returns the translated text, not the key. Column 6 looks up "crawl.col.title", so a new column
// needs a translation entry under its id.
std::string column_label_key(std::uint8_t column) {
  const GridColumn& c = kColumns[column < kGridColumnCount ? column : 0];
  return translate("crawl.col." + std::string(c.id)).str();
}

// The title is stored apart from the id and can differ from it: column 27 has the id `link_score`
// and the title "Internal Rank".
std::string_view column_export_title(std::uint8_t column) {
  return kColumns[column < kGridColumnCount ? column : 0].export_title;
}

}  // namespace quarnel::app::screens
