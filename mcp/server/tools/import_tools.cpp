// import_data and import_logs: local files only, every path checked before
// any work starts, read only from the import folder (service/imports/import_file.h
// decides where, before anything at the path is looked at).
#include <algorithm>

#include "core/encoding/utf8.h"
#include "core/text/ascii.h"
#include "mcp/params/analysis_answers.h"
#include "mcp/params/param_enums.h"
#include "mcp/server/mcp_server.h"
#include "mcp/server/tool_checks.h"
#include "mcp/server/tools/handler_support.h"
#include "mcp/server/tools/tool_handlers.h"
#include "service/imports/log_import.h"

namespace quarnel::mcp {

namespace fs = std::filesystem;
namespace json = core::json;

namespace {

// The text after the last dot of the file name; none without a dot, for a
// name whose only dot is its first character, and when it is no UTF-8.
std::optional<std::string> extension_of(const fs::path& path) {
  const std::string name = path.filename().string();
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0 || name == "..") return std::nullopt;
  std::string extension = name.substr(dot + 1);
  if (!core::is_valid_utf8(extension)) return std::nullopt;
  return extension;
}

}  // namespace

Awaitable<ToolOutcome> handle_import_data(McpServer& server, ImportDataParams params) {
  const service::Service& service = server.service();
  const std::string id = trimmed(params.crawl_id);
  const std::optional<std::string> folder = service.settings().mcp.import_dir;
  const std::string path = trimmed(params.path);
  if (path.empty()) co_return core::fail(std::string("give `path`: a local .csv, .tsv or .xlsx file"));
  if (path.find("://") != std::string::npos) {
    co_return core::fail("`path` must be a file on this computer, not '" + path +
                         "': download the export first and pass its path");
  }
  const auto extension = extension_of(path);
  const std::string lower = extension ? core::text::ascii_lower(*extension) : std::string();
  if (!extension || (lower != "csv" && lower != "tsv" && lower != "xlsx")) {
    const std::string label = extension ? "." + lower : "a file without an extension";
    co_return core::fail(label + " cannot be imported; allowed formats: .csv, .tsv, .xlsx");
  }
  auto entry = service::look_up_import_entry(path, ImportScope::import_folder("import_data", folder));
  if (!entry) {
    if (entry.error().kind == service::ServiceErrorKind::NotFound) {
      co_return core::fail(path + " does not exist: pass the path of the file to import");
    }
    co_return core::fail(entry.error().message);
  }
  if (!entry->regular) co_return core::fail(path + " is not a file: pass the path of the file to import");
  if (auto refused = check_import_size(entry->size)) co_return core::fail(std::move(*refused));
  std::string name = params.name ? trimmed(*params.name) : std::string();
  if (name.empty()) {
    const std::string stem = fs::path(path).stem().string();
    if (core::is_valid_utf8(stem)) name = stem;
  }
  // The service opens the file again through the same door and reads that
  // opening, so a link swapped in after these checks reads nothing outside.
  auto report = co_await service.import_data(id, path, name, params.url_column, params.priority_column,
                                             service::Caller::remote);
  if (!report) co_return service_failure(std::move(report).error());
  co_return serialize_import_report(*report);
}

Awaitable<ToolOutcome> handle_import_logs(McpServer& server, ImportLogsParams params,
                                          std::shared_ptr<CancelSignal> cancel) {
  const service::Service& service = server.service();
  const std::string id = trimmed(params.crawl_id);
  const ImportScope scope = ImportScope::import_folder("import_logs", service.settings().mcp.import_dir);
  std::vector<fs::path> files;
  std::uint64_t total = 0;
  for (const std::string& given : params.paths) {
    const std::string entry = trimmed(given);
    if (entry.empty()) continue;
    if (entry.find("://") != std::string::npos) {
      co_return core::fail("`paths` must be files or folders on this computer, not '" + entry +
                           "': download the log first and pass its local path");
    }
    auto looked_up = service::look_up_import_entry(entry, scope);
    if (!looked_up) {
      if (looked_up.error().kind == service::ServiceErrorKind::NotFound) {
        co_return core::fail(entry +
                             " does not exist: pass the path of a server log file (.log, .txt, .gz) or of a folder "
                             "that contains them");
      }
      co_return core::fail(looked_up.error().message);
    }
    if (looked_up->directory) {
      std::vector<fs::path> found;
      for (const fs::path& file : looked_up->files) {
        if (is_log_file(file)) found.push_back(file);
      }
      if (found.empty()) {
        co_return core::fail("no .log, .txt or .gz file in " + entry +
                             ": pass a folder that contains server logs, or list the files");
      }
      for (const fs::path& file : found) {
        // Each file is held to the folder as it is opened: a link in it
        // that leads out is refused at that file.
        auto opened = service::look_up_import_entry(file, scope);
        if (!opened) co_return core::fail(opened.error().message);
        if (auto refused = add_log_file(opened->placed, opened->size, files, total)) {
          co_return core::fail(std::move(*refused));
        }
      }
    } else if (looked_up->regular) {
      if (!is_log_file(entry)) {
        const auto extension = extension_of(entry);
        const std::string label = extension ? "." + *extension : "a file without an extension";
        co_return core::fail(label +
                             " cannot be imported: server logs are .log, .txt or .gz files (pass the log file "
                             "itself or a folder of them)");
      }
      if (auto refused = add_log_file(looked_up->placed, looked_up->size, files, total)) {
        co_return core::fail(std::move(*refused));
      }
    } else {
      co_return core::fail(entry + " is not a regular file or a folder: pass a server log file or a folder");
    }
  }
  if (files.empty()) {
    co_return core::fail(std::string("give `paths`: one or more .log, .txt or .gz files, or folders that contain them"));
  }
  std::optional<std::string> host;
  if (params.host && !trimmed(*params.host).empty()) host = trimmed(*params.host);
  const auto format = params.format ? to_system(*params.format) : analysis::LogFormat::automatic;
  // The packed size is held above; what it unpacks to is held here, and a
  // cancelled call stops the reading at once. The callbacks are made before
  // the co_await: a temporary holding a reference count in its operand is
  // destroyed twice by the compiler's coroutines.
  service::LogProgress no_progress = [](float, std::string_view) {};
  service::LogCancel stop = [cancel] { return cancel->cancelled(); };
  auto result = co_await service.import_logs(id, std::move(files), format, std::move(host), std::move(no_progress),
                                             std::move(stop), service::Caller::remote,
                                             service::kMaxRemoteUnpackedLogBytes);
  if (!result) co_return service_failure(std::move(result).error());
  json::Value answer = serialize_log_import_result(*result);
  auto& object = answer.as_object();
  object.insert_or_assign("crawl_id", id);
  object.insert_or_assign("note", "this import replaced the previous server-log import of this crawl");
  object.insert_or_assign("next", "export {crawl_id, tab: \"logs\"} or bulk_export {crawl_id, which: \"bot_hits\"}");
  co_return answer;
}

}  // namespace quarnel::mcp
