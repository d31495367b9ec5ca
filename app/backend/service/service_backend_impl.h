// What the service backend holds, for its own source files: the runtime, the
// service, the state its background tasks share, and one small lock per
// field, each held only to copy a value in or out (the crawl-control start
// is the one place that waits for the service under a lock). The tasks hold
// the Impl weakly, except the automatic MCP start, which holds it for its
// one step.
#pragma once

#include "core/fs/record_file.h"

#include <filesystem>
#include <map>
#include <set>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/asio/any_io_executor.hpp>

#include "app/backend/service/service_backend.h"
#include "app/backend/service/service_error_text.h"
#include "core/records/timestamp.h"
#include "crawler/runtime.h"
#include "mcp/server/http_transport.h"
#include "service/runtime/block_on.h"
#include "service/schedules/schedule_rows.h"
#include "service/service.h"
#include "service/settings/gui_settings.h"
#include "service/status/desktop_records.h"
#include "store/broken_link_order.h"
#include "store/crawl_file.h"
#include "store/set_aside_notices.h"

namespace quarnel::app {

// A JSON value as a table cell: a string as its text, null as nothing, any
// other value in its compact JSON form.
std::string json_cell_text(const core::json::Value& value);

// The loaded crawl: what the desktop shows.
struct CrawlSlot {
  std::optional<core::CrawlConfig> config;
  std::optional<std::string> crawl_id;
  std::optional<std::filesystem::path> crawl_path;
  // The file of the crawl shown, as the service opened it: a file that
  // stands under its name later is another crawl's, and is not read for it.
  std::optional<store::FileIdentity> crawl_file;
};

struct ServiceBackend::Impl : std::enable_shared_from_this<ServiceBackend::Impl> {
  Impl(std::shared_ptr<crawler::Runtime> runtime, service::Service service, CrawlEventSender sender,
       CrawlEventReceiver receiver, service::GuiSettings gui);

  boost::asio::any_io_executor executor;
  CrawlEventSender events_tx;
  service::Service service;
  // The records the service's status and browser tasks fill: the followed
  // crawl id and its state mirror, the download list, the browser cache, the
  // notices and the finished jobs.
  std::shared_ptr<service::DesktopBackendState> shared;

  mutable std::mutex runtime_mutex;
  std::shared_ptr<crawler::Runtime> runtime;

  mutable std::mutex gui_mutex;
  service::GuiSettings gui;
  // gui-settings.json as last read or saved: a save writes only what
  // changed since, so another window's changes stay.
  service::GuiSettings gui_saved;
  // The version of gui-settings.json read or saved last: another version on
  // disk is another program's save, which the window takes.
  std::optional<core::fs::FileStamp> gui_stamp;
  // The version of it that could not be read, told once; the window keeps
  // the settings it holds meanwhile.
  std::optional<core::fs::FileStamp> gui_unreadable;

  mutable std::mutex crawl_mutex;
  CrawlSlot crawl;

  std::mutex events_rx_mutex;
  std::optional<CrawlEventReceiver> events_rx;

  std::mutex store_mutex;
  // The crawl file the screens read beside the service; a null file when
  // the one under the name is not the crawl shown (said once).
  std::optional<std::pair<std::filesystem::path, std::shared_ptr<store::CrawlFile>>> open_store;

  // The broken-links table's rows in order, for its pages and exports.
  store::BrokenLinkOrder broken_order;

  std::mutex mcp_mutex;
  McpServerStatus mcp_status;
  std::optional<mcp::McpHandle> mcp_handle;

  std::mutex activity_mutex;
  std::map<std::string, std::string> mirror_activity;

  // Download figures the job records lack, by job id (mirror_rows.h): the
  // state-file figures of interrupted jobs (none while being read, or when
  // the folder has no state file) and what a resumed job carries on from.
  std::mutex figures_mutex;
  std::map<std::string, std::optional<service::MirrorProgress>> stored_figures;
  std::map<std::string, service::MirrorProgress> carried_figures;

  std::mutex schedules_mutex;
  std::vector<service::ScheduleRow> schedules;

  std::mutex snapshot_mutex;
  std::optional<std::map<std::string, core::Timestamp>> schedule_snapshot;

  std::mutex pending_mutex;
  std::optional<std::pair<std::string, std::string>> pending_open;

  // The start URL of every crawl the window has shown, by id.
  mutable std::mutex labels_mutex;
  std::map<std::string, std::string> crawl_labels;
  // Loaded crawl files the history found gone and said so: once each.
  std::set<std::filesystem::path> told_gone;

  // Drives one service operation to its end; the caller waits.
  template <class T>
  T run(service::Awaitable<T> operation) const {
    return service::block_on(executor, std::move(operation));
  }
  // Starts a task on the runtime and does not wait for it.
  void spawn(service::Awaitable<void> task) const;

  // Notices and finished jobs, at most 50 of each waiting.
  void push_notice(bool error, std::string text) const;
  void push_warning(std::string text) const;
  // What the store set aside beside a crawl since the last call, as warnings.
  void tell_set_aside() const;
  // This window's reading of what the store set aside, from the service's start on.
  mutable store::SetAsideNotices set_aside;
  // gui-settings.json read again when another program saved it since, this
  // program's unsaved changes kept over it; each file kept aside while the
  // window runs is told. Called with the status task's schedule refresh.
  void follow_data_files();
  void push_finished_job(FinishedJob job) const;

  // How the user knows the crawl of an id (its start URL), for messages that
  // name it; never waits for the service.
  std::optional<std::string> crawl_label(const std::string& id) const;
  // A service message as the window shows it: crawls named by their labels.
  std::string window_text(std::string_view message) const;
  // A service failure as the window shows it (service_error_text, crawls by
  // their labels).
  std::string error_text(const service::ServiceError& error) const;
  // A notice of the service's tasks in the window's language, from its record.
  std::string notice_text(const Notice& notice) const;

  // The loaded crawl id, or the translated "no crawl is open".
  Failable<std::string> loaded_crawl_id() const;
  std::optional<std::filesystem::path> loaded_crawl_path() const;
  // False when the loaded crawl's open file no longer stands at its name
  // (moved, deleted or replaced); true when it does or is not open.
  bool loaded_file_holds_its_path() const;

  // The mirror of the loaded crawl.
  void set_mirror(CrawlState state, const CrawlProgress& progress, bool stopped = false,
                  std::optional<service::ToldState> told = std::nullopt);
  service::ToldState mirrored_told() const;
  CrawlState mirrored_state() const;
  bool mirrored_stopped() const;
  void send_state(CrawlState state) const;

  // Makes the crawl the loaded one and follows its log and analysis events.
  void load_crawl(const std::string& id, const service::CrawlStatus& status, std::optional<core::CrawlConfig> config);
  void clear_crawl();
  void drop_open_store();
  // Closes the open crawls that run no more; for the program's end.
  void close_idle_crawls();
  // The crawl file of the loaded crawl, opened once and shared.
  std::shared_ptr<store::CrawlFile> current_store();

  // The schedule table and the finished jobs of results seen since the last look.
  void sync_schedules();
  void handle_service_event(const service::ServiceEvent& event);

  // The login of a crawl started with a login form.
  LoginCookies login_cookies;

  // The MCP server: (re)start, and stop without waiting for its end.
  Failable<McpServerStatus> start_mcp_server();
  void stop_mcp_server();

  // Both under gui_mutex. The plain save answers the writer's error; the
  // other is for saves nobody waits for (a crawl's recent URL, the shut-down):
  // a failure is logged and shown once, until a save works again.
  core::Result<void, service::ServiceError> save_gui_settings_locked();
  void save_gui_settings_or_tell_locked();
  mutable bool gui_save_failing = false;
};

// The MCP start of construction, holding the backend for its one step; its
// failure becomes an error notice.
service::Awaitable<void> automatic_mcp_start(std::shared_ptr<ServiceBackend::Impl> impl);

}  // namespace quarnel::app
