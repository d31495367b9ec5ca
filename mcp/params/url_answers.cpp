/*
 * Turns crawl records into JSON values for the tool answers, in one of two ways. Records with a
 * JSON form of their own go through record_value, which writes them as text and has written_value
 * repair and parse that text. The others are built here key by key, with or_null and
 * number_or_null turning absent or non-finite values into null. Keys keep the order in which they
 * are written.
 */
#include "mcp/params/url_answers.h"

#include <cmath>

#include "core/encoding/utf8.h"
#include "core/json/json.h"
#include "service/imports/import_json.h"

namespace quarnel::mcp {

using core::json::Object;
using core::json::Value;

namespace {

template <class T>
Value or_null(const std::optional<T>& v) {
  return v ? Value(*v) : Value();
}

Value number_or_null(const std::optional<double>& v) {
  // `&&` binds tighter than `?:`, so an empty optional is not read.
  return v && std::isfinite(*v) ? Value(*v) : Value();
}

}  // namespace

Value written_value(std::string text) {
  if (!core::is_valid_utf8(text)) {
    std::string valid;
    core::append_utf8_with_replacement(text, valid);
    text = std::move(valid);
  }
  // The repair has to come before the parse. Text that still does not parse gives null, so the
  // caller sees no error.
  auto parsed = core::json::parse(text);
  return parsed ? std::move(*parsed) : Value();
}

std::string timestamp_text(core::Timestamp t) {
  using namespace std::chrono;
  const auto nanos = (t.time_since_epoch() % seconds(1)).count();
  // The remainder takes the sign of the time, so a moment before 1970 is shifted to count forward
  // from its second: -750000000 becomes 250000000.
  const auto fraction = nanos < 0 ? nanos + 1000000000 : nanos;
  // Takes the shortest length that loses nothing: 250000000 gives 3 digits, 250001000 gives 6 and
  // 7 gives 9.
  const int digits = fraction == 0 ? 0 : fraction % 1000000 == 0 ? 3 : fraction % 1000 == 0 ? 6 : 9;
  return core::format_rfc3339(t, digits);
}

Value serialize_url_row(const store::PageRow& row) {
  return record_value(row);
}

// A new field of the row appears here only once it has a line of its own, unlike in the records
// that go through record_value.
Value serialize_bot_hit_row(const store::BotHitRow& row) {
  Object o;
  o.insert_or_assign("url", row.url);
  o.insert_or_assign("matched", row.matched);
  o.insert_or_assign("status", or_null(row.status));
  // The code goes out as a number, where the URL row writes its indexability as text.
  o.insert_or_assign("indexability", row.indexability ? Value(unsigned{*row.indexability}) : Value());
  o.insert_or_assign("hits", row.hits);
  o.insert_or_assign("googlebot", row.googlebot);
  o.insert_or_assign("other_search", row.other_search);
  o.insert_or_assign("ai", row.ai);
  o.insert_or_assign("last", row.last ? Value(timestamp_text(core::Timestamp(*row.last))) : Value());
  o.insert_or_assign("errors", row.errors);
  o.insert_or_assign("redirects", row.redirects);
  return o;
}

Value serialize_bot_hit_counts(const store::BotHitCounts& counts) {
  return record_value(counts);
}

Value serialize_issue_row(const store::Finding& finding) {
  Object o;
  o.insert_or_assign("issue_id", finding.issue_id);
  o.insert_or_assign("url", finding.url);
  o.insert_or_assign("detail", or_null(finding.detail));
  return o;
}

Value serialize_accepted_finding(const store::AcceptedFinding& accepted) {
  return record_value(accepted);
}

Value serialize_link(const core::Link& link) {
  return record_value(link);
}

Value serialize_page_row(const core::PageRecord& record) {
  return record_value(record);
}

Value serialize_import_column(const store::ImportColumn& column) {
  return record_value(column);
}

Value serialize_imported_value(const service::ImportedValueRow& value) {
  Object o;
  o.insert_or_assign("source", value.source);
  o.insert_or_assign("column", value.column);
  o.insert_or_assign("text", value.value);
  o.insert_or_assign("number", number_or_null(value.number));
  return o;
}

Value serialize_plugin_column(const service::PluginColumnValue& value) {
  Object o;
  o.insert_or_assign("plugin_id", value.plugin);
  o.insert_or_assign("column", value.key);
  o.insert_or_assign("label", value.label);
  o.insert_or_assign("value", value.value);
  return o;
}

}  // namespace quarnel::mcp
