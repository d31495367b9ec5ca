// How the console program writes the values its JSON records share: times
// and paths as the records of the lower layers write them (core's
// UtcTimeCodec and PathCodec), crawl states by their lower-case names; and
// times in tables as "%Y-%m-%d %H:%M" in UTC.
#pragma once

#include <string>
#include <string_view>

#include <filesystem>

#include "core/json/json.h"
#include "core/json/path_codec.h"
#include "core/records/time_json.h"
#include "core/records/timestamp.h"
#include "cli/commands/crawl_summary.h"
#include "crawler/crawl_state.h"

namespace quarnel::cli {

std::string table_time(core::Timestamp t);

using core::UtcTimeCodec;
using core::json::PathCodec;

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
