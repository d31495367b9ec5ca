/*
 * Turns service and plug-in records into the JSON objects that answers carry. Each function copies
 * fields under fixed keys and keeps no state between calls. A missing optional is written as an
 * explicit null, so the keys of an object do not depend on the data. Only the browser status can
 * fail, because its paths are checked before anything is built.
 */
#include "mcp/params/status_answers.h"

#include "core/encoding/utf8.h"
#include "core/json/json.h"
#include "mcp/params/url_answers.h"

namespace quarnel::mcp {

using core::json::Object;
using core::json::Value;

std::string_view tab_id_name(core::Tab tab) {
  return core::json::enum_name(tab);
}

core::json::Array filter_entries(const std::vector<service::FilterCount>& filters,
                                 bool include_empty) {
  core::json::Array out;
  for (const service::FilterCount& f : filters) {
    if (f.count == 0 && !include_empty) continue;
    Object o;
    o.insert_or_assign("id", f.id);
    o.insert_or_assign("label", f.label);
    o.insert_or_assign("count", f.count);
    o.insert_or_assign("issue", f.is_finding);
    out.emplace_back(std::move(o));
  }
  return out;
}

Value serialize_column_spec(const plugins::ColumnSpec& column) {
  Object o;
  o.insert_or_assign("id", column.id);
  o.insert_or_assign("label", column.label);
  o.insert_or_assign("type", std::string(plugins::column_type_name(column.type)));
  return o;
}

Value serialize_profile_entry(const service::ProfileInfo& profile) {
  Object o;
  o.insert_or_assign("name", profile.name);
  o.insert_or_assign("modified", profile.modified ? Value(timestamp_text(*profile.modified)) : Value());
  o.insert_or_assign("is_default", profile.is_default);
  o.insert_or_assign("builtin", profile.builtin);
  return o;
}

core::Result<Value, std::string> serialize_chromium_status(const service::BrowserStatus& status) {
  // One bad path refuses the whole answer; absent paths are skipped. The install directory is
  // wrapped in an optional only so that all three fit one loop.
  for (const std::optional<std::string>& path :
       {status.executable, std::optional<std::string>(status.install_dir), status.system_chrome}) {
    if (path && !core::is_valid_utf8(*path)) return core::fail(std::string(kInvalidPathText));
  }
  auto text_or_null = [](const std::optional<std::string>& v) { return v ? Value(*v) : Value(); };
  Object o;
  o.insert_or_assign("installed", status.installed);
  o.insert_or_assign("version", text_or_null(status.version));
  // An empty target is a platform without a managed build.
  o.insert_or_assign("target_version",
                     status.target_version.empty() ? Value() : Value(status.target_version));
  o.insert_or_assign("executable", text_or_null(status.executable));
  o.insert_or_assign("install_dir", status.install_dir);
  o.insert_or_assign("system_chrome", text_or_null(status.system_chrome));
  o.insert_or_assign("platform_unsupported", status.platform_unsupported);
  o.insert_or_assign("installing", status.installing);
  // Stays null when no progress is reported, and the key is still written below.
  Value progress;
  if (status.progress) {
    // The installer names its phases capitalised; answers write them in
    // lower case ("downloading").
    std::string phase = status.progress->phase;
    for (char& c : phase) {
      // Shifts ASCII capitals only, independent of locale: 'D' is 68, and 68 - 65 + 97 gives 100,
      // 'd'. Other bytes pass unchanged.
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    Object p;
    p.insert_or_assign("phase", std::move(phase));
    p.insert_or_assign("done", status.progress->received_bytes);
    // An unknown total is null, which keeps it distinct from a total of 0.
    p.insert_or_assign("total", status.progress->total_bytes ? Value(*status.progress->total_bytes)
                                                             : Value());
    progress = std::move(p);
  }
  o.insert_or_assign("progress", std::move(progress));
  return Value(std::move(o));
}

}  // namespace quarnel::mcp
