// The id catalogues of what a crawl can export: its 30 tabs, 23 bulk data
// sets and 27 reports, each id with its English label. Two bulk exports and
// one report are about one URL and carry it: they are written as a one-key
// object {"inlinks_of": "https://..."}; every other id as its string.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/json/json.h"

namespace quarnel::core {

enum class Tab : std::uint8_t {
  internal,
  external,
  security,
  response_codes,
  url,
  page_titles,
  meta_description,
  meta_keywords,
  h1,
  h2,
  content,
  images,
  canonicals,
  directives,
  hreflang,
  javascript,
  links,
  amp,
  structured_data,
  social,
  sitemaps,
  mobile,
  accessibility,
  validation,
  custom_search,
  custom_extraction,
  custom_js,
  performance,
  geo,
  logs,
};

enum class BulkExportId : std::uint8_t {
  link_graph,
  all_outlinks,
  anchor_inventory,
  outbound_external,
  broken_links,
  link_opportunities,
  nofollowed_links,
  image_inventory,
  images_without_alt,
  redirect_hops,
  response_headers,
  response_headers_wide,
  cookies,
  findings,
  imported_data,
  bot_hits,
  inlinks_of,   // needs a URL: the links that point to it
  outlinks_of,  // needs a URL: the links found on it
  saved_html,
  rendered_html,
  extracted_text,
  markdown_copy,
  screenshots,
};

enum class ReportId : std::uint8_t {
  crawl_summary,
  redirect_map,
  redirect_hops,
  redirect_canonical_paths,
  redirects_ending_in_errors,
  canonical_hops,
  canonicals_to_non_indexable,
  hreflang_every_tag,
  hreflang_broken_targets,
  hreflang_targets_not_linked,
  hreflang_missing_return_tags,
  hreflang_return_language_mismatch,
  hreflang_return_non_canonical,
  hreflang_return_noindex,
  hreflang_invalid_codes,
  hreflang_duplicate_language,
  hreflang_no_self_tag,
  hreflang_non_canonical_page,
  hreflang_no_x_default,
  mixed_content,
  snippet_lengths,
  orphan_pages,
  structured_data,
  browser_console,
  response_header_inventory,
  cookie_inventory,
  crawl_path,  // needs a URL: the one whose discovery path is reported
};

constexpr bool needs_url(BulkExportId id) {
  return id == BulkExportId::inlinks_of || id == BulkExportId::outlinks_of;
}
constexpr bool needs_url(ReportId id) {
  return id == ReportId::crawl_path;
}

// A bulk data set; `url` is used only by the ids that need one.
struct BulkExport {
  BulkExportId id = BulkExportId::link_graph;
  std::string url;

  friend bool operator==(const BulkExport&, const BulkExport&) = default;
};

struct Report {
  ReportId id = ReportId::crawl_summary;
  std::string url;

  friend bool operator==(const Report&, const Report&) = default;
};

// The id as text ("response_codes"); empty for a value outside the enum.
std::string_view tab_key(Tab tab);
std::string_view bulk_export_key(BulkExportId id);
std::string_view report_key(ReportId id);

// The English display labels; a URL is never part of one.
std::string_view tab_label(Tab tab);
std::string_view bulk_export_label(BulkExportId id);
std::string_view report_label(ReportId id);

}  // namespace quarnel::core

namespace quarnel::core::json {

template <>
struct JsonEnum<Tab> {
  static constexpr std::array<std::string_view, 30> names = {
      "internal",         "external",      "security",      "response_codes", "url",
      "page_titles",      "meta_description", "meta_keywords", "h1",          "h2",
      "content",          "images",        "canonicals",    "directives",     "hreflang",
      "javascript",       "links",         "amp",           "structured_data", "social",
      "sitemaps",         "mobile",        "accessibility", "validation",     "custom_search",
      "custom_extraction", "custom_js",    "performance",   "geo",            "logs"};
};

template <>
struct JsonEnum<BulkExportId> {
  static constexpr std::array<std::string_view, 23> names = {
      "link_graph",      "all_outlinks",     "anchor_inventory",   "outbound_external",
      "broken_links",    "link_opportunities", "nofollowed_links", "image_inventory",
      "images_without_alt", "redirect_hops", "response_headers",   "response_headers_wide",
      "cookies",         "findings",         "imported_data",      "bot_hits",
      "inlinks_of",      "outlinks_of",      "saved_html",         "rendered_html",
      "extracted_text",  "markdown_copy",    "screenshots"};
};

template <>
struct JsonEnum<ReportId> {
  static constexpr std::array<std::string_view, 27> names = {
      "crawl_summary",
      "redirect_map",
      "redirect_hops",
      "redirect_canonical_paths",
      "redirects_ending_in_errors",
      "canonical_hops",
      "canonicals_to_non_indexable",
      "hreflang_every_tag",
      "hreflang_broken_targets",
      "hreflang_targets_not_linked",
      "hreflang_missing_return_tags",
      "hreflang_return_language_mismatch",
      "hreflang_return_non_canonical",
      "hreflang_return_noindex",
      "hreflang_invalid_codes",
      "hreflang_duplicate_language",
      "hreflang_no_self_tag",
      "hreflang_non_canonical_page",
      "hreflang_no_x_default",
      "mixed_content",
      "snippet_lengths",
      "orphan_pages",
      "structured_data",
      "browser_console",
      "response_header_inventory",
      "cookie_inventory",
      "crawl_path"};
};

// An id, or for the ids that need one a one-key object holding the URL.
template <class T, class Id>
struct CatalogueCodec {
  using value_type = T;
  static constexpr std::string_view expecting = kExpectingStringOrMap;
  static constexpr std::string_view kNeedsUrl = "newtype variant";

  static int find(std::string_view name, std::string& error) {
    auto found = enum_from_name<Id>(name);
    if (!found) {
      error = std::move(found).error();
      return -1;
    }
    return static_cast<int>(*found);
  }

  template <class In>
  static bool on_name(In& in, int index, T& out) {
    const Id id = static_cast<Id>(index);
    if (needs_url(id)) return in.fail(invalid_type(kFoundUnitVariant, kNeedsUrl));
    out = T{id, {}};
    return true;
  }

  static bool read(TextReader& in, T& out) {
    return read_choice_text(
        in, find, [&](int index) { return on_name(in, index, out); },
        [&](int index) {
          const Id id = static_cast<Id>(index);
          out = T{id, {}};
          if (needs_url(id)) return StringCodec::read(in, out.url);
          return read_unit_payload(in);
        });
  }
  static bool read(ValueReader& in, const Value& v, T& out) {
    return read_choice_value(
        in, v, find, [&](int index) { return on_name(in, index, out); },
        [&](int index, const Value& payload) {
          const Id id = static_cast<Id>(index);
          out = T{id, {}};
          if (needs_url(id)) return StringCodec::read(in, payload, out.url);
          return read_unit_payload(in, payload);
        });
  }
  static void write(Writer& out, const T& v) {
    if (!needs_url(v.id)) {
      out.string(enum_name(v.id));
      return;
    }
    out.begin_object();
    out.key(enum_name(v.id));
    out.string(v.url);
    out.end_object();
  }
};

template <>
struct DefaultCodec<BulkExport> {
  using type = CatalogueCodec<BulkExport, BulkExportId>;
};
template <>
struct DefaultCodec<Report> {
  using type = CatalogueCodec<Report, ReportId>;
};

}  // namespace quarnel::core::json
