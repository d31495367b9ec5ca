// SitemapOptions: the request to write an XML or image sitemap from a crawl:
// which crawled URLs are listed, where each entry's lastmod, priority and
// change frequency come from, and how the files are named, split and
// compressed. Every field has a default, so an empty object or array reads
// as the default request (the MCP tool passes only the arguments it got).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/json/json.h"
#include "core/result.h"

namespace quarnel::core {

enum class SitemapKind : std::uint8_t { xml, image };

enum class ChangeFreq : std::uint8_t { always, hourly, daily, weekly, monthly, yearly, never };

// none | from_last_modified (the Last-Modified header) | custom (one date
// text for every page: "YYYY-MM-DD" or an RFC 3339 date and time).
using LastMod = std::variant<std::monostate, std::monostate, std::string>;
namespace lastmod {
inline constexpr std::size_t kNone = 0;
inline constexpr std::size_t kFromLastModified = 1;
inline constexpr std::size_t kCustom = 2;
}  // namespace lastmod

// The four ways a priority or a change frequency is chosen: none, fixed, by
// crawl depth (element d for depth d, the last one beyond), or by age in
// days (the first pair whose day count is at least the page's age).
namespace rule {
inline constexpr std::size_t kNone = 0;
inline constexpr std::size_t kFixed = 1;
inline constexpr std::size_t kByDepth = 2;
inline constexpr std::size_t kByLastModified = 3;
}  // namespace rule

using PriorityRule = std::variant<std::monostate, float, std::vector<float>,
                                  std::vector<std::pair<std::uint32_t, float>>>;
using ChangeFreqRule = std::variant<std::monostate, ChangeFreq, std::vector<ChangeFreq>,
                                    std::vector<std::pair<std::uint32_t, ChangeFreq>>>;

struct SitemapOptions {
  SitemapKind kind = SitemapKind::xml;
  std::optional<std::string> base_url;   // forms the file locations of a split sitemap's index
  std::optional<std::string> file_stem;  // none: "sitemap" or "sitemap-images"
  bool include_noindex = false;
  bool include_canonicalised = false;
  bool include_paginated = false;
  bool include_pdfs = false;
  bool include_non_200 = false;  // URLs without any answer are never listed
  LastMod lastmod{std::in_place_index<lastmod::kFromLastModified>};
  bool lastmod_datetime = false;  // "%Y-%m-%dT%H:%M:%S+00:00" instead of "%Y-%m-%d"
  PriorityRule priority;
  ChangeFreqRule changefreq;
  bool include_images = false;
  std::vector<std::string> image_cdn_domains;  // hosts whose images count as the site's own
  bool include_external_images = false;
  std::uint32_t min_image_inlinks = 0;
  bool hreflang = false;
  std::vector<std::string> include_patterns;  // regular expressions
  std::vector<std::string> exclude_patterns;
  std::uint64_t max_urls_per_file = 49999;
  std::uint64_t max_bytes_per_file = 52428800;  // before compression
  bool gzip = false;

  friend bool operator==(const SitemapOptions&, const SitemapOptions&) = default;
};

SitemapOptions default_sitemap_options();

// The indented form, as schedules keep it.
std::string write_sitemap_options_json(const SitemapOptions& options);
Result<SitemapOptions, json::ReadError> read_sitemap_options_value(const json::Value& value);

}  // namespace quarnel::core

namespace quarnel::core::json {

template <>
struct JsonEnum<SitemapKind> {
  static constexpr std::array<std::string_view, 2> names = {"xml", "image"};
};

template <>
struct JsonEnum<ChangeFreq> {
  static constexpr std::array<std::string_view, 7> names = {
      "always", "hourly", "daily", "weekly", "monthly", "yearly", "never"};
};

template <>
struct JsonTagged<LastMod> {
  static TaggedDesc<LastMod> describe();
};
template <>
struct JsonTagged<PriorityRule> {
  static TaggedDesc<PriorityRule> describe();
};
template <>
struct JsonTagged<ChangeFreqRule> {
  static TaggedDesc<ChangeFreqRule> describe();
};

template <>
struct JsonRecord<SitemapOptions> {
  static RecordDesc<SitemapOptions> describe();
};

}  // namespace quarnel::core::json
