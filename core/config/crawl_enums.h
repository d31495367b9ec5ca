// The closed choices of a crawl configuration. Each is written as the JSON
// string of its name and read from that string or from a one-key object
// {"name": null}; names match byte for byte. enum_name / enum_from_name
// (core/json/enum.h) convert names, with the unknown-variant message.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "core/json/enum.h"

namespace quarnel::core {

// Follow links from the start URLs, or crawl only the URLs given.
enum class CrawlMode : std::uint8_t { site, list };

// Obey robots.txt, apply none of it, or apply none but flag what it blocks.
enum class RobotsMode : std::uint8_t { respect, ignore, ignore_but_report };

// Read the fetched HTML only, or also render every page in a browser.
enum class RenderMode : std::uint8_t { text_only, java_script };

// Conditions of performance measuring: this machine, or a throttled CPU on a
// slow mobile network (the page is still rendered at desktop size).
enum class PerformanceProfile : std::uint8_t { desktop, mobile };

// Cookies kept for the crawl only, also stored across crawls, or not at all.
enum class CookieMode : std::uint8_t { session, persistent, none };

}  // namespace quarnel::core

namespace quarnel::core::json {

// Names in declaration order; the unknown-variant message lists them so.
template <>
struct JsonEnum<CrawlMode> {
  static constexpr std::array<std::string_view, 2> names = {"site", "list"};
};
template <>
struct JsonEnum<RobotsMode> {
  static constexpr std::array<std::string_view, 3> names = {"respect", "ignore",
                                                            "ignore_but_report"};
};
template <>
struct JsonEnum<RenderMode> {
  static constexpr std::array<std::string_view, 2> names = {"text_only", "java_script"};
};
template <>
struct JsonEnum<PerformanceProfile> {
  static constexpr std::array<std::string_view, 2> names = {"desktop", "mobile"};
};
template <>
struct JsonEnum<CookieMode> {
  static constexpr std::array<std::string_view, 3> names = {"session", "persistent", "none"};
};

}  // namespace quarnel::core::json
