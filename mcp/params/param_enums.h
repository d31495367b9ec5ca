// The closed value sets of tool arguments. Each value is written as its own
// lower-case name and selects the system value of the same name; the
// conversions are one to one.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "core/json/enum.h"

namespace quarnel::core {
// Opaque declarations: the fixed underlying type lets the conversions below name these enums
// without their headers. The type has to match the one at the definition, or the two declarations
// conflict.
enum class CrawlMode : std::uint8_t;
enum class RobotsMode : std::uint8_t;
enum class Format : std::uint8_t;
enum class SitemapKind : std::uint8_t;
}  // namespace quarnel::core

namespace quarnel::analysis {
enum class FindingKind : std::uint8_t;
enum class FindingPriority : std::uint8_t;
enum class NgramSource : std::uint8_t;
enum class LogFormat : std::uint8_t;
}  // namespace quarnel::analysis

namespace quarnel::mcp {

// Enumerators and the `names` array of the matching JsonEnum below run in the same order: `list`
// has value 1 and names[1] is "list". Insert or reorder in both places together.
enum class CrawlModeParam : std::uint8_t { site, list };
enum class RobotsParam : std::uint8_t { respect, ignore, ignore_but_report };
enum class FormatParam : std::uint8_t { csv, xlsx, json, ndjson, xml };
enum class SitemapKindParam : std::uint8_t { xml, image };
enum class KindParam : std::uint8_t { error, notice, improvement };
enum class PriorityParam : std::uint8_t { low, medium, high };
enum class NgramSourceParam : std::uint8_t { text, headings, anchors };
// `auto` is a C++ keyword, so the enumerator carries a trailing underscore; its spelling in
// `names` is plain "auto".
enum class LogFormatParam : std::uint8_t { auto_, combined, w3c };

// The overloads are told apart by argument type alone, which works because each Param enum is a
// distinct scoped type. A new enum needs its own overload here.
core::CrawlMode to_system(CrawlModeParam value);
core::RobotsMode to_system(RobotsParam value);
core::Format to_system(FormatParam value);
core::SitemapKind to_system(SitemapKindParam value);
analysis::FindingKind to_system(KindParam value);
analysis::FindingPriority to_system(PriorityParam value);
analysis::NgramSource to_system(NgramSourceParam value);
analysis::LogFormat to_system(LogFormatParam value);

}  // namespace quarnel::mcp

namespace quarnel::core::json {

// `type_name` names the enum's definition in the input schemas.
template <>
struct JsonEnum<mcp::CrawlModeParam> {
  static constexpr std::string_view type_name = "CrawlModeParam";
  // The array size is written out and has to follow the enumerator count. Too many names fail to
  // compile, while too few compile and leave empty strings at the end.
  static constexpr std::array<std::string_view, 2> names = {"site", "list"};
};
template <>
struct JsonEnum<mcp::RobotsParam> {
  static constexpr std::string_view type_name = "RobotsParam";
  static constexpr std::array<std::string_view, 3> names = {"respect", "ignore",
                                                            "ignore_but_report"};
};
template <>
struct JsonEnum<mcp::FormatParam> {
  static constexpr std::string_view type_name = "FormatParam";
  // Five spellings for values 0 to 4: "ndjson" at index 3 belongs to FormatParam::ndjson.
  static constexpr std::array<std::string_view, 5> names = {"csv", "xlsx", "json", "ndjson",
                                                            "xml"};
};
template <>
struct JsonEnum<mcp::SitemapKindParam> {
  static constexpr std::string_view type_name = "SitemapKindParam";
  static constexpr std::array<std::string_view, 2> names = {"xml", "image"};
};
template <>
struct JsonEnum<mcp::KindParam> {
  static constexpr std::string_view type_name = "KindParam";
  static constexpr std::array<std::string_view, 3> names = {"error", "notice", "improvement"};
};
template <>
struct JsonEnum<mcp::PriorityParam> {
  static constexpr std::string_view type_name = "PriorityParam";
  static constexpr std::array<std::string_view, 3> names = {"low", "medium", "high"};
};
template <>
struct JsonEnum<mcp::NgramSourceParam> {
  static constexpr std::string_view type_name = "NgramSourceParam";
  static constexpr std::array<std::string_view, 3> names = {"text", "headings", "anchors"};
};
template <>
struct JsonEnum<mcp::LogFormatParam> {
  static constexpr std::string_view type_name = "LogFormatParam";
  // Index 0 is where `auto_` is spelled without its underscore, the one name in this header that
  // differs from its enumerator.
  static constexpr std::array<std::string_view, 3> names = {"auto", "combined", "w3c"};
};

}  // namespace quarnel::core::json
