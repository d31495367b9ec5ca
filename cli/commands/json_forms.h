// How the console program writes the values its JSON records share: times
// as RFC 3339 in UTC (a fraction only when there is one, with 3, 6 or 9
// digits as it needs), paths as strings, crawl states by their lower-case
// names; and times in tables as "%Y-%m-%d %H:%M" in UTC.
#pragma once

#include <string>
#include <string_view>

#include <filesystem>

#include "core/json/json.h"
#include "core/records/timestamp.h"
#include "cli/commands/crawl_summary.h"
#include "crawler/crawl_state.h"

namespace quarnel::cli {

std::string json_time(core::Timestamp t);
std::string table_time(core::Timestamp t);

// A JSON string holding json_time; read back with any RFC 3339 form.
struct UtcTimeCodec {
  using value_type = core::Timestamp;
  static constexpr std::string_view expecting = "an RFC 3339 date-time";
  static bool read(core::json::TextReader& in, core::Timestamp& out) {
    std::string text;
    if (!core::json::StringCodec::read(in, text)) return false;
    return convert(in, text, out);
  }
  static bool read(core::json::ValueReader& in, const core::json::Value& v, core::Timestamp& out) {
    std::string text;
    if (!core::json::StringCodec::read(in, v, text)) return false;
    return convert(in, text, out);
  }
  static void write(core::json::Writer& out, const core::Timestamp& t) { out.string(json_time(t)); }

 private:
  template <class In>
  static bool convert(In& in, const std::string& text, core::Timestamp& out) {
    auto parsed = core::parse_rfc3339(text);
    if (!parsed) return in.fail(core::json::invalid_value(core::json::found_string(text), expecting));
    out = *parsed;
    return true;
  }
};

// Written only: the records that carry it are never read back.
struct PathCodec {
  using value_type = std::filesystem::path;
  static constexpr std::string_view expecting = "a path string";
  static bool read(core::json::TextReader& in, std::filesystem::path& out) {
    std::string text;
    if (!core::json::StringCodec::read(in, text)) return false;
    out = text;
    return true;
  }
  static bool read(core::json::ValueReader& in, const core::json::Value& v, std::filesystem::path& out) {
    std::string text;
    if (!core::json::StringCodec::read(in, v, text)) return false;
    out = text;
    return true;
  }
  static void write(core::json::Writer& out, const std::filesystem::path& p) { out.string(p.native()); }
};

struct CrawlStateCodec {
  using value_type = crawler::CrawlState;
  static constexpr std::string_view expecting = "a crawl state";
  static bool read(core::json::TextReader& in, crawler::CrawlState& out) {
    std::string text;
    if (!core::json::StringCodec::read(in, text)) return false;
    return convert(in, text, out);
  }
  static bool read(core::json::ValueReader& in, const core::json::Value& v, crawler::CrawlState& out) {
    std::string text;
    if (!core::json::StringCodec::read(in, v, text)) return false;
    return convert(in, text, out);
  }
  static void write(core::json::Writer& out, const crawler::CrawlState& s) { out.string(state_json_name(s)); }

 private:
  template <class In>
  static bool convert(In& in, const std::string& text, crawler::CrawlState& out) {
    for (int i = 0; i <= static_cast<int>(crawler::CrawlState::failed); ++i) {
      if (state_json_name(static_cast<crawler::CrawlState>(i)) == text) {
        out = static_cast<crawler::CrawlState>(i);
        return true;
      }
    }
    return in.fail(core::json::invalid_value(core::json::found_string(text), expecting));
  }
};

}  // namespace quarnel::cli
