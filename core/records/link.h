// Link: one reference from a crawled page (or a sitemap) to another URL, with
// its kind, the page region that holds it and how its address was written.
// The three enums are kept in the crawl store's link table by their position
// in declaration order; JSON always carries their names.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/json.h"
#include "core/result.h"

namespace quarnel::core {

enum class LinkKind : std::uint8_t {
  hyperlink,
  image,
  css,
  js,
  media,
  canonical,
  next,
  prev,
  hreflang,
  amp,
  meta_refresh,
  iframe,
  mobile_alt,
  sitemap,
  redirect,
};

enum class LinkPosition : std::uint8_t { nav, header, content, aside, footer, unknown };

enum class PathType : std::uint8_t { absolute, root_relative, protocol_relative, path_relative };

struct Link {
  std::string from;  // the page (or sitemap) the link was found on
  std::string to;    // absolute URL
  LinkKind kind = LinkKind::hyperlink;
  std::string anchor;
  std::optional<std::string> alt;
  bool nofollow = false;  // rel holds nofollow, sponsored or ugc
  LinkPosition position = LinkPosition::unknown;
  PathType path_type = PathType::absolute;
  std::optional<std::string> target;
  std::optional<std::string> rel;
  bool in_rendered_only = false;

  friend bool operator==(const Link&, const Link&) = default;
};

// The numbers the link table keeps: the position in declaration order.
constexpr int link_kind_number(LinkKind kind) { return static_cast<int>(kind); }
constexpr int link_position_number(LinkPosition position) { return static_cast<int>(position); }
constexpr int path_type_number(PathType type) { return static_cast<int>(type); }

// Stored numbers back to values; a number outside the table (negative ones
// included) gives hyperlink, unknown and path_relative.
LinkKind link_kind_from_number(std::int64_t number);
LinkPosition link_position_from_number(std::int64_t number);
PathType path_type_from_number(std::int64_t number);

// Whether links of this kind count as a page's outlinks and its target's
// inlinks: canonical, pagination, hreflang and sitemap entries do not.
bool counts_as_link(LinkKind kind);
// A page's outlinks as the crawl's analysis counts them: its links of the
// kinds that count. Known as soon as the page is stored.
std::uint32_t counted_outlinks(const std::vector<Link>& links);

// How an address was written, judged on the attribute value before it is
// resolved: //x protocol-relative, /x root-relative, a URL that parses on
// its own absolute, anything else (the empty text too) path-relative.
PathType classify_path_type(std::string_view address);

Result<Link, json::ReadError> read_link_json(std::string_view text);
std::string write_link_json(const Link& link);

}  // namespace quarnel::core

namespace quarnel::core::json {

template <>
struct JsonEnum<LinkKind> {
  static constexpr std::array<std::string_view, 15> names = {
      "hyperlink", "image",    "css",          "js",     "media",
      "canonical", "next",     "prev",         "hreflang", "amp",
      "meta_refresh", "iframe", "mobile_alt", "sitemap", "redirect"};
};

template <>
struct JsonEnum<LinkPosition> {
  static constexpr std::array<std::string_view, 6> names = {"nav",   "header", "content",
                                                            "aside", "footer", "unknown"};
};

template <>
struct JsonEnum<PathType> {
  static constexpr std::array<std::string_view, 4> names = {"absolute", "root_relative",
                                                            "protocol_relative", "path_relative"};
};

template <>
struct JsonRecord<Link> {
  static RecordDesc<Link> describe();
};

}  // namespace quarnel::core::json
