// The JSON objects that the URL tools' answers carry: one writer per record,
// every field written in the record's key order (absent values as null,
// non-finite numbers as null, integers in full). Trimming is the handlers'
// (answer_trim.h).
#pragma once

#include <string>

#include "core/json/json.h"
#include "core/json/value.h"
#include "core/records/link.h"
#include "core/records/page_record.h"
#include "core/records/timestamp.h"
#include "service/crawls/crawl_records.h"
#include "store/accepted.h"
#include "store/bot_hits.h"
#include "store/finding.h"
#include "store/imported_data.h"
#include "store/link_figures.h"
#include "store/url_grid.h"

namespace quarnel::mcp {

// A record's one JSON form as a value. Bytes of its texts that are not UTF-8
// come out as U+FFFD rather than losing the whole value.
core::json::Value written_value(std::string text);
template <class T>
core::json::Value record_value(const T& record) {
  return written_value(core::json::write_json(record));
}

// RFC 3339 in UTC ending in "Z"; a fraction of 3, 6 or 9 digits only when
// the time has one.
std::string timestamp_text(core::Timestamp t);

// UrlRow: the 45 keys `id` to `lists`; enumerations as their texts.
core::json::Value serialize_url_row(const store::PageRow& row);
// BotHitRow: 11 keys; `indexability` as its code, `last` as a timestamp.
core::json::Value serialize_bot_hit_row(const store::BotHitRow& row);
// BotHitCounts: the nine filter counts.
core::json::Value serialize_bot_hit_counts(const store::BotHitCounts& counts);
// UrlFinding: `issue_id`, `url`, `detail`.
core::json::Value serialize_issue_row(const store::Finding& finding);
// AcceptedFinding: `rule`, `url`, `note`, `at`, `urls`.
core::json::Value serialize_accepted_finding(const store::AcceptedFinding& accepted);
// The stored records in their one JSON form.
core::json::Value serialize_link(const core::Link& link);
core::json::Value serialize_page_row(const core::PageRecord& record);
// An imported column (`name`, `numeric`) and a URL's imported value
// (`source`, `column`, `text`, `number`).
core::json::Value serialize_import_column(const store::ImportColumn& column);
core::json::Value serialize_imported_value(const service::ImportedValueRow& value);
// A plug-in column's value of a URL: `plugin_id`, `column`, `label`, `value`.
core::json::Value serialize_plugin_column(const service::PluginColumnValue& value);

}  // namespace quarnel::mcp
