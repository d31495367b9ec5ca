/*
 * Turns one page record into the text or the number of a grid column chosen by its id.
 * format_cell_value first checks that the optional page data or performance metrics are there,
 * hands their ids to page_data_cell and perf_cell, and answers the rest in its own switch;
 * cell_number makes a similar split for numbers. Words come from translate and number forms from
 * the current language, so the same record reads differently after a language change. For a page
 * record, an id without a case gives empty text or no number.
 */
#include "app/ui/cell_text.h"

#include <cmath>
#include <cstdio>

#include "app/i18n/translate.h"
#include "app/ui/number_format.h"
#include "core/indexability/indexability_reason.h"
#include "core/records/page_cut.h"
#include "core/text/unicode.h"
#include "export/grid_query.h"

namespace quarnel::app::ui {
namespace {

// Stands between the values of one item, while kItemSeparator stands between named items, so both
// levels stay readable in a single cell.
constexpr std::string_view kListSeparator = " | ";
constexpr std::string_view kItemSeparator = " \xC2\xB7 ";
// An en dash in UTF-8 bytes. It marks a named item without a value and a page without a depth;
// other absent values give empty text.
constexpr std::string_view kEmptyValue = "\xE2\x80\x93";

std::string fixed(double value, int decimals) { return format_decimal_places(value, decimals); }

// The emptiness check comes first because front() on an empty list is undefined.
template <class List>
std::string first_of(const List& list) {
  return list.empty() ? std::string() : std::string(list.front());
}

// An empty list counts as 0 here, not as empty text. The length is in code points, not bytes: a
// title of four Japanese characters takes 12 bytes and gives 4.
std::string length_of_first(const std::vector<std::string>& list) {
  return format_plain_integer(list.empty() ? 0 : core::text::scalar_count(list.front()));
}

std::string yes_no(bool value) { return translate(value ? "ui.yes" : "ui.no").str(); }

// The separator depends on the position, not on what has been written so far: an empty item
// followed by "tents" gives " | tents".
std::string joined(const std::vector<std::string>& items, std::string_view separator) {
  std::string out;
  // An empty item still takes its place between separators.
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += separator;
    out += items[i];
  }
  return out;
}

std::string optional_text(const std::optional<std::string>& value) { return value.value_or(""); }

// Keeps a measured 0 apart from a missing value: 0 is printed, none gives empty text.
template <class N>
std::string optional_count(const std::optional<N>& value) {
  return value ? format_count(static_cast<std::uint64_t>(*value)) : std::string();
}

// Reached only for ids that is_page_data_column accepts, so a new case here has to be added there
// too, or its column stays empty.
std::string page_data_cell(const core::PageData& d, std::uint8_t column) {
  switch (column) {
    case 6: return first_of(d.titles);
    case 7: return length_of_first(d.titles);
    case 9: return first_of(d.meta_descriptions);
    case 10: return length_of_first(d.meta_descriptions);
    case 12: return first_of(d.h1);
    case 13: return length_of_first(d.h1);
    case 14: return first_of(d.h2);
    case 15: return length_of_first(d.h2);
    case 16: return format_count(d.word_count);
    case 17: return format_count(d.toc_links);
    case 18: return format_count(d.tables);
    case 19: return format_count(d.lists);
    case 28: return first_of(d.canonicals);
    case 29: return first_of(d.directives.meta_robots);
    case 30: return d.content_hash;
    case 33: return optional_text(d.lang);
    case 36: return format_plain_integer(d.sentence_count);
    case 40: return format_plain_integer(d.hreflang.size());
    case 41: return joined(d.structured.types, ", ");
    case 42: return exporting::og_title_of(d).value_or(std::string());
    case 43: return exporting::twitter_card_of(d).value_or(std::string());
    case 44: return optional_text(d.viewport);
    case 49: return joined(d.meta_keywords, kListSeparator);
    case 50: {
      std::vector<std::string> items;
      for (const auto& [name, matched] : d.custom_search) items.push_back(name + ": " + yes_no(matched));
      return joined(items, kItemSeparator);
    }
    // A name with the values a and b reads "price: a | b", and a name with no values still
    // appears, followed by the dash.
    case 51: {
      std::vector<std::string> items;
      for (const auto& [name, values] : d.custom_extraction) {
        items.push_back(name + ": " + (values.empty() ? std::string(kEmptyValue) : joined(values, kListSeparator)));
      }
      return joined(items, kItemSeparator);
    }
    case 52: {
      std::vector<std::string> items;
      // An empty result gets the dash, so its name does not stand before nothing.
      for (const auto& [name, value] : d.custom_js) {
        items.push_back(name + ": " + (value.empty() ? std::string(kEmptyValue) : value));
      }
      return joined(items, kItemSeparator);
    }
    default: return {};
  }
}

// Lets both callers settle missing page data once, ahead of their switches: without data the word
// count is empty, not 0. The ids must match the cases of page_data_cell.
bool is_page_data_column(std::uint8_t column) {
  switch (column) {
    case 6: case 7: case 9: case 10: case 12: case 13: case 14: case 15: case 16: case 17: case 18: case 19:
    case 28: case 29: case 30: case 33: case 36: case 40: case 41: case 42: case 43: case 44: case 49: case 50:
    case 51: case 52:
      return true;
    default: return false;
  }
}

// Covers ids 54 to 60. Id 53 also needs the metrics but is answered by format_cell_value itself.
std::string perf_cell(const core::PerfMetrics& p, std::uint8_t column) {
  switch (column) {
    case 54: return optional_text(p.lcp_element);
    case 55: return p.cls ? fixed(*p.cls, 3) : std::string();
    case 56: return optional_count(p.tbt_ms);
    case 57: return optional_count(p.fcp_ms);
    case 58: return optional_count(p.ttfb_ms);
    case 59: return format_byte_size(p.transfer_bytes);
    case 60: return format_count(p.request_count);
    default: return {};
  }
}

}  // namespace

// The robots block is tested first, so a blocked record says so even when it carries a status such
// as 404. Status 0 stands for no response.
std::string page_status_text(const core::PageRecord& record) {
  if (record.blocked_by_robots) return translate("ui.status.blocked_by_robots").str();
  if (record.fetch.status != 0) return record.fetch.status_text;
  return translate("ui.status.no_response").str();
}

// Stands in when no content type was stored, so it names the kind and not the exact format: an
// image reads "image/jpeg" whatever its encoding. The switch has no default, which lets a compiler
// warn about an enumerator without a case; the return after it covers values outside the enum.
std::string resource_type_text(core::ResourceType type) {
  using core::ResourceType;
  switch (type) {
    case ResourceType::html: return "text/html";
    case ResourceType::js: return "application/javascript";
    case ResourceType::css: return "text/css";
    case ResourceType::image: return "image/jpeg";
    case ResourceType::pdf: return "application/pdf";
    case ResourceType::media: return translate("ui.resource.media").str();
    case ResourceType::font: return translate("ui.resource.font").str();
    case ResourceType::other: return translate("ui.resource.other").str();
    case ResourceType::unknown: return {};
  }
  return {};
}

std::string redirect_type_label(const core::RedirectHop& hop) {
  const TextArg args[] = {arg("status", hop.status)};
  return translate("ui.redirect.http", std::nullopt, args).str();
}

// Text that does not parse as a known reason code is shown unchanged, so no stored reason is lost.
std::string indexability_reason_label(std::string_view reason) {
  if (const auto code = core::parse_indexability_reason(reason)) {
    return translate(core::indexability_reason_translation_key(*code)).str();
  }
  return std::string(reason);
}

std::optional<std::string> plugin_key_label(std::string_view key) {
  // 7 is the length of "plugin.", so the bare word "plugin" with its 6 characters is refused and
  // substr below stays in range.
  if (key.size() < 7 || !key.starts_with("plugin.")) return std::nullopt;
  // For example, "plugin.eeat.no_author" becomes "plugins.issue.eeat.no_author.title".
  const std::string text_key = "plugins.issue." + std::string(key.substr(7)) + ".title";
  // Whether a label exists is decided by the English table alone; the text returned is then in the
  // current language.
  if (!resolve_locale("en", text_key)) return std::nullopt;
  return translate(text_key).str();
}

// Column 0 has no case of its own: it takes the default, as does an id past 5, so 9 also gives the
// target.
std::string yes_no_text(const store::LinkOpportunity& opportunity, std::uint8_t column) {
  switch (column) {
    case 1: return opportunity.keyword;
    case 2: return opportunity.anchor;
    case 3: return opportunity.source;
    case 4: return yes_no(opportunity.via_redirect);
    case 5: return opportunity.context;
    default: return opportunity.target;
  }
}

std::string format_cell_value(const core::PageRecord& record, std::uint8_t column) {
  const core::FetchResult& fetch = record.fetch;
  // This test must come before the switch below, which has no cases for these ids and would return
  // empty text even for a page with data.
  if (is_page_data_column(column)) return record.data ? page_data_cell(*record.data, column) : std::string();
  if (column >= 54 && column <= 60) return fetch.perf ? perf_cell(*fetch.perf, column) : std::string();
  switch (column) {
    case 0: return record.url;
    // A stored content type wins; the one derived from the resource type is only the fallback.
    case 1: return fetch.content_type ? *fetch.content_type : resource_type_text(record.resource_type);
    // Without a response the status is empty, not 0. Size and response time below follow the same
    // rule, even if the record holds numbers for them.
    case 2: return fetch.status == 0 ? std::string() : format_plain_integer(fetch.status);
    case 3: return page_status_text(record);
    case 4:
      return translate(record.indexability == core::Indexability::indexable ? "ui.indexability.indexable"
                                                                            : "ui.indexability.non_indexable")
          .str();
    case 5: return record.indexability_reason ? indexability_reason_label(*record.indexability_reason) : std::string();
    case 8: return record.title_px ? format_plain_integer(*record.title_px) : std::string();
    case 11: return record.desc_px ? format_plain_integer(*record.desc_px) : std::string();
    case 20: return fetch.status == 0 ? std::string() : format_count(fetch.size_bytes);
    case 21: return fetch.status == 0 ? std::string() : format_count(fetch.response_ms);
    // No link from the start reaches the page: it has no depth, not depth 0.
    case 22: return record.depth ? format_plain_integer(*record.depth) : std::string(kEmptyValue);
    case 23: return format_count(record.inlinks);
    case 24: return format_count(record.unique_inlinks);
    case 25: return format_count(record.outlinks);
    case 26: return format_count(record.external_outlinks);
    case 27: return record.link_score ? fixed(*record.link_score, 1) : std::string();
    // Only the first hop of the chain is used, both for the target here and for the redirect type
    // below.
    case 31: return fetch.redirect_chain.empty() ? std::string() : fetch.redirect_chain.front().location;
    case 32: return fetch.redirect_chain.empty() ? std::string() : redirect_type_label(fetch.redirect_chain.front());
    case 34: return {};
    case 35:
      // The name is compared exactly, in lower case: "X-Quarnel-Crawled-At" is not found and
      // leaves the cell empty. If the name occurs twice, the first one wins.
      for (const auto& [name, value] : fetch.request_headers) {
        // The crawl time in the language's form, as every date of the window.
        if (name == "x-quarnel-crawled-at") return format_date_time_text(value);
      }
      return {};
    case 37: return record.readability ? fixed(*record.readability, 1) : std::string();
    case 38: return record.near_duplicate_similarity ? fixed(*record.near_duplicate_similarity, 3) : std::string();
    // A flag written as a digit, the same in each language, unlike the translated yes or no of id
    // 45.
    case 39: return record.near_duplicate_of ? "1" : "0";
    case 45: return yes_no(record.in_sitemap);
    case 46: {
      const auto hsts = exporting::find_hsts_header(fetch.headers);
      return hsts ? hsts->first + ": " + hsts->second : std::string();
    }
    case 47: return first_of(fetch.cookies);
    case 48: return optional_text(record.main_keyword);
    case 53: return fetch.perf ? optional_count(fetch.perf->lcp_ms) : std::string();
    case 61: {
      // A page that was read whole has no cut, and its cell stays empty.
      const std::optional<core::PageCut> cut = core::page_cut_of(record);
      return cut ? page_cut_text(*cut) : std::string();
    }
    default: return {};
  }
}

std::string page_cut_text(const core::PageCut& cut) {
  using Kind = core::PageCut::Kind;
  switch (cut.kind) {
    case Kind::announced: {
      // With 200000000 bytes announced and a limit of 52428800, the English text shows 190.7 MB
      // and 50.0 MB, since a MB here is 1024 * 1024 bytes.
      const TextArg args[] = {arg("size", format_byte_size(cut.announced)), arg("limit", format_byte_size(cut.limit))};
      return translate("crawl.page_cut.announced", std::nullopt, args).str();
    }
    case Kind::grew: {
      const TextArg args[] = {arg("limit", format_byte_size(cut.limit))};
      return translate("crawl.page_cut.grew", std::nullopt, args).str();
    }
    case Kind::html: {
      const TextArg args[] = {arg("kept", format_byte_size(cut.kept))};
      return translate("crawl.page_cut.html", std::nullopt, args).str();
    }
    // No sizes are known for this kind, so it leaves the switch for the general sentence at the
    // end.
    case Kind::at_limit: break;
  }
  return translate("crawl.page_cut.at_limit").str();
}

bool is_address_column(std::uint8_t column) { return column == 0 || column == 28 || column == 31; }

std::optional<double> cell_number(const core::PageRecord& record, std::uint8_t column) {
  const core::FetchResult& fetch = record.fetch;
  // Matches length_of_first: a page with data but no title has length 0, while a page without data
  // has no number at all.
  auto length_of = [](const std::vector<std::string>& list) -> std::optional<double> {
    return static_cast<double>(list.empty() ? 0 : core::text::scalar_count(list.front()));
  };
  auto maybe = [](const auto& value) -> std::optional<double> {
    if (!value) return std::nullopt;
    return static_cast<double>(*value);
  };
  // Text columns such as the title pass this test too and end in the inner default, which gives
  // none.
  if (is_page_data_column(column)) {
    if (!record.data) return std::nullopt;
    const core::PageData& d = *record.data;
    switch (column) {
      case 7: return length_of(d.titles);
      case 10: return length_of(d.meta_descriptions);
      case 13: return length_of(d.h1);
      case 15: return length_of(d.h2);
      case 16: return static_cast<double>(d.word_count);
      case 17: return static_cast<double>(d.toc_links);
      case 18: return static_cast<double>(d.tables);
      case 19: return static_cast<double>(d.lists);
      case 36: return static_cast<double>(d.sentence_count);
      case 40: return static_cast<double>(d.hreflang.size());
      default: return std::nullopt;
    }
  }
  // Starts at 53, not at 54 as in format_cell_value, because the inner switch here handles 53
  // itself. Id 54 holds a text and gives none.
  if (column >= 53 && column <= 60) {
    if (!fetch.perf) return std::nullopt;
    const core::PerfMetrics& p = *fetch.perf;
    switch (column) {
      case 53: return maybe(p.lcp_ms);
      case 55: return maybe(p.cls);
      case 56: return maybe(p.tbt_ms);
      case 57: return maybe(p.fcp_ms);
      case 58: return maybe(p.ttfb_ms);
      case 59: return static_cast<double>(p.transfer_bytes);
      case 60: return static_cast<double>(p.request_count);
      default: return std::nullopt;
    }
  }
  switch (column) {
    // The second arm is spelled as an optional because a plain double and nullopt have no common
    // type for the conditional.
    case 2: return fetch.status == 0 ? std::nullopt : std::optional<double>(fetch.status);
    case 8: return maybe(record.title_px);
    case 11: return maybe(record.desc_px);
    case 20: return fetch.status == 0 ? std::nullopt : std::optional<double>(static_cast<double>(fetch.size_bytes));
    case 21: return fetch.status == 0 ? std::nullopt : std::optional<double>(static_cast<double>(fetch.response_ms));
    case 22: return maybe(record.depth);
    case 23: return static_cast<double>(record.inlinks);
    case 24: return static_cast<double>(record.unique_inlinks);
    case 25: return static_cast<double>(record.outlinks);
    case 26: return static_cast<double>(record.external_outlinks);
    case 27: return record.link_score ? std::optional<double>(std::round(*record.link_score * 10) / 10) : std::nullopt;
    case 37: return record.readability ? std::optional<double>(std::round(*record.readability * 10) / 10) : std::nullopt;
    // Passed on unrounded, although the cell's text shows three decimals.
    case 38: return maybe(record.near_duplicate_similarity);
    // Has a number for each record, 1 or 0, and never none.
    case 39: return record.near_duplicate_of ? 1.0 : 0.0;
    default: return std::nullopt;
  }
}

}  // namespace quarnel::app::ui
