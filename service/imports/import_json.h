// The JSON forms of the records the imports hand out, keys in the order the
// front ends (console, MCP) write them: times as RFC 3339 in UTC ending in
// "Z" with a fraction only when there is one, absent values as null, paths
// as text. Written only: these records are never read back.
#pragma once

#include "core/json/json.h"
#include "service/imports/import_records.h"

namespace quarnel::service {

// A crawl-file time (milliseconds) as RFC 3339 text.
std::string import_time_text(store::DateTime t);

struct ImportTimeCodec {
  using value_type = store::DateTime;
  static constexpr std::string_view expecting = "an RFC 3339 date-time";
  static void write(core::json::Writer& out, const store::DateTime& t) { out.string(import_time_text(t)); }
  static bool read(core::json::TextReader& in, store::DateTime&) { return in.fail("not read"); }
  static bool read(core::json::ValueReader& in, const core::json::Value&, store::DateTime&) {
    return in.fail("not read");
  }
};

}  // namespace quarnel::service

namespace quarnel::core::json {

template <>
struct JsonRecord<store::ImportColumn> {
  static RecordDesc<store::ImportColumn> describe();
};
// The console calls it ImportSummary.
template <>
struct JsonRecord<service::ImportReport> {
  static RecordDesc<service::ImportReport> describe();
};
// The console calls it LogImportInfo.
template <>
struct JsonRecord<store::LogImportSummary> {
  static RecordDesc<store::LogImportSummary> describe();
};
template <>
struct JsonRecord<service::LogImportResult> {
  static RecordDesc<service::LogImportResult> describe();
};
template <>
struct JsonRecord<store::BotTotal> {
  static RecordDesc<store::BotTotal> describe();
};
template <>
struct JsonRecord<store::BotHitCounts> {
  static RecordDesc<store::BotHitCounts> describe();
};

}  // namespace quarnel::core::json
