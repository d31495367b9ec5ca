// The JSON objects of the status and catalogue answers: filters with their
// counts, plug-in columns, profiles and the browser status. (The crawl
// status answer and its state texts are the server's: crawl_answers.h.)
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/export_options/export_ids.h"
#include "core/json/value.h"
#include "core/result.h"
#include "plugins/manifest.h"
#include "service/browser/browser_support.h"
#include "service/crawls/crawl_records.h"
#include "service/settings/profiles.h"

namespace quarnel::mcp {

inline constexpr std::string_view kInvalidPathText = "path contains invalid UTF-8 characters";

std::string_view tab_id_name(core::Tab tab);

// FilterEntry objects (`id`, `label`, `count`, `issue`) of one tab's
// filters in the service's order; without `include_empty` a filter that
// matches no URL is passed over.
core::json::Array filter_entries(const std::vector<service::FilterCount>& filters,
                                 bool include_empty);

// `type` is plugins::column_type_name's text ("text", "number", "bool", "url").
core::json::Value serialize_column_spec(const plugins::ColumnSpec& column);

// `name`, `modified` (null for a built-in profile), `is_default`, `builtin`.
core::json::Value serialize_profile_entry(const service::ProfileInfo& profile);

// The browser status: 9 keys, `progress` as {phase, done, total}; fails
// when a path is not valid UTF-8.
core::Result<core::json::Value, std::string> serialize_chromium_status(
    const service::BrowserStatus& status);

}  // namespace quarnel::mcp
