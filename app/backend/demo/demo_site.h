// The demonstration shop: a complete five-way tree of page numbers whose
// every page is computed from its number alone, so the same number gives the
// same page in every run and on every machine. Page 0 is the home page; the
// children of page n are 5n+1 .. 5n+5. A demo crawl is only a page count: it
// holds the pages 0 .. count-1. Everything the demo shows about a page (its
// address, title, text, links, findings) derives from the functions here.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quarnel::app::demo {

// The SplitMix64 finaliser, in wrapping arithmetic: every pseudo-random
// choice of the demo data is drawn from it.
constexpr std::uint64_t mix64_pre(std::uint64_t x) {
  std::uint64_t z = x + 0x9E3779B97F4A7C15ULL;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  return (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
}
constexpr std::uint64_t mix64(std::uint64_t x) {
  const std::uint64_t z = mix64_pre(x);
  return z ^ (z >> 31);
}

// ResourceType numbers (html 0, js 1, css 2, image 3, pdf 4, other 7).
enum class DemoType : std::uint8_t { html = 0, js = 1, css = 2, image = 3, pdf = 4, other = 7 };

// The generated facts of one page; a plain value.
struct DemoPage {
  std::uint64_t index = 0;
  std::uint64_t hash = 0;
  std::uint64_t size_bytes = 0;
  std::uint64_t section = 0;   // 0..7, kSections
  std::uint64_t category = 0;  // 0..11, kCategories
  std::uint32_t depth = 0;
  std::uint32_t response_ms = 0;
  std::uint32_t word_count = 0;
  std::uint16_t status = 0;  // 0: no HTTP status
  DemoType resource_type = DemoType::html;
  bool internal = true;
  bool blocked_by_robots = false;

  bool is_html() const { return resource_type == DemoType::html; }
  // Internal, HTML and answered 200: the pages with content and outlinks.
  bool is_html_page() const { return internal && is_html() && status == 200; }
  friend bool operator==(const DemoPage&, const DemoPage&) = default;
};

inline constexpr std::string_view kShopName = "Northwind Outdoor";
// Reserved names only: the demo never names a real site.
inline constexpr std::string_view kShopHost = "www.northwind-outdoor.example";
inline constexpr std::string_view kStagingHost = "staging.northwind-outdoor.example";
inline constexpr std::string_view kShopOrigin = "https://www.northwind-outdoor.example";
inline constexpr std::string_view kShopHome = "https://www.northwind-outdoor.example/";

inline constexpr std::array<std::string_view, 8> kSections = {"products", "blog",   "category", "support",
                                                               "guides",   "stores", "news",     "brands"};
inline constexpr std::array<std::string_view, 12> kCategories = {
    "tents",   "backpacks",  "footwear", "jackets",      "sleeping-bags", "stoves",
    "navigation", "climbing", "cycling", "water-sports", "winter",        "accessories"};
inline constexpr std::array<std::string_view, 20> kAdjectives = {
    "Alpine", "Summit",  "Trailblazer", "Nomad",   "Ridge",   "Glacier",  "Canyon",
    "Horizon", "Pinnacle", "Voyager",   "Timber",  "Cascade", "Granite",  "Aurora",
    "Basecamp", "Everest", "Drift",     "Boreal",  "Meridian", "Outpost"};
inline constexpr std::array<std::string_view, 18> kNouns = {
    "Tent",   "Pack",    "Boots",    "Parka",          "Sleeping Bag", "Stove",
    "Compass", "Harness", "Helmet",  "Gloves",         "Jacket",       "Headlamp",
    "Trekking Poles", "Kayak Paddle", "Base Layer", "Water Filter", "Bivy", "Crampons"};
// The outside sites the shop links to: an encyclopedia, a maps site, a
// partner CDN, a social network, a microblogging service, a video site, an
// outdoor review site, a weather service, a web-font service, a statistics
// service.
inline constexpr std::array<std::string_view, 10> kExternalHosts = {
    "encyclopedia.example", "maps.example",     "cdn.trailpartner.example", "social.example",
    "microblog.example",    "video.example",    "outdoor-reviews.example", "weather.example",
    "fonts.example",        "stats.example"};

DemoPage demo_page(std::uint64_t n);
// The page's absolute address.
std::string demo_page_url(const DemoPage& page);
// The page number an address encodes, or none; no range check.
std::optional<std::uint64_t> demo_page_index(std::string_view address);
// "adjective-noun" of the hash, lower case, spaces made "-".
std::string demo_slug(std::uint64_t hash);
std::string demo_page_title(const DemoPage& page);
// The page's noun as written in the table ("Sleeping Bag").
std::string_view demo_noun(std::uint64_t hash);
std::string demo_sentence(std::uint64_t seed, std::uint64_t words);
// Two sentences: the page's meta description.
std::string demo_description(std::uint64_t hash);
// `text` without every occurrence of the shop's https origin; with a
// replacement, that text in its place.
std::string strip_demo_origin(std::string_view text, std::string_view replacement = {});

// The level of page n in the tree: 0 for the home page, 1 for pages 1-5,
// 2 for 6-30, and so on.
std::uint32_t demo_depth(std::uint64_t n);

}  // namespace quarnel::app::demo
