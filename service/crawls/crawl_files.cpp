// Crawls as files: opening a crawl file into the registry, listing the crawls
// folder with the open crawls, renaming and deleting.
//
// Rename and delete by path act only on a file that ends in ".quarnel" and
// opens as a crawl file. A rename first folds the write-ahead logs of the
// crawl file and of its plug-in store into them (TRUNCATE checkpoint), so
// that no committed write is left behind in a log under the old name; then
// it moves the two files, never over an existing file, together or not at
// all (service/crawls/file_moves.h).
#include <fcntl.h>
#include <stdio.h>

#include <algorithm>

#include <spdlog/spdlog.h>

#include "core/config/redact.h"
#include "core/encoding/utf8.h"
#include "export/start_problem.h"
#include "service/runtime/blocking.h"
#include "service/imports/tool_bodies.h"
#include "service/crawls/crawl_naming.h"
#include "service/crawls/crawl_secrets.h"
#include "service/crawls/file_moves.h"
#include "service/data_dir/data_dir.h"
#include "service/service.h"
#include "service/service_state.h"
#include "store/crawl_file_access.h"
#include "store/crawl_list.h"
#include "store/crawl_uid.h"
#include "store/run_lock.h"
#include "store/side_files.h"
#include "store/sqlite/sqlite.h"

namespace quarnel::service {

namespace fs = std::filesystem;

namespace {

// A crawl file written before the reason of a failed start was kept says
// nothing of it: a crawl that ended with so few pages is read for it.
constexpr std::uint64_t kFewPagesOfAFailedStart = 3;

bool may_hide_start_problem(const store::CrawlSummary& found) {
  const bool ended = found.state == CrawlState::finished || found.state == CrawlState::paused;
  return !found.start_problem && ended && found.page_count <= kFewPagesOfAFailedStart && found.page_count > 0;
}

// Read only: the listing leaves the file as it is; a file that does not
// read says nothing.
std::optional<core::StartProblem> read_start_problem(const fs::path& path) {
  auto file = store::CrawlFile::open_read_only(path);
  if (!file) return std::nullopt;
  std::optional<core::StartProblem> problem;
  {
    store::CrawlFileAccess access(*file);
    if (auto found = exporting::find_start_problem(**file, access)) problem = std::move(*found);
  }
  (void)(*file)->close();
  return problem;
}

std::string does_not_exist(const fs::path& path) { return path.string() + " does not exist"; }

// With the system's cause and the file, so that a front end says it in its
// own words; the message stays the sentence programs read.
ServiceError missing_file(const fs::path& path) {
  ServiceError error = ServiceError::not_found(does_not_exist(path));
  error.system_error = std::make_error_code(std::errc::no_such_file_or_directory);
  error.path = path;
  return error;
}

// The open crawl whose file `path` names. One whose file has left the name
// holds nothing there: the file there now, if any, is another. With `held`,
// the file the caller found the name holding: the crawl's file is that one.
bool open_at(const OpenCrawl& crawl, const fs::path& path,
             const std::optional<store::FileIdentity>& held = std::nullopt) {
  if (!same_path(crawl.path, path)) return false;
  if (held && crawl.file && crawl.file->identity()) return crawl.file->identity() == held;
  return crawl.holds_its_path();
}

// The id only: a caller that closes the crawl must not hold it meanwhile.
std::optional<std::string> find_open_by_path(const Service& service, const fs::path& path,
                                             const std::optional<store::FileIdentity>& held = std::nullopt) {
  for (auto& crawl : service.open_crawls()) {
    if (open_at(*crawl, path, held)) return crawl->id;
  }
  // A crawl let go while idle holds no file: the name is still its own.
  auto id = service.open_crawl_id_at(path, held);
  if (!id) return std::nullopt;
  for (auto& crawl : service.open_crawls()) {
    if (crawl->id == *id) return std::nullopt;
  }
  return id;
}

// Why the crawl's file is no longer at its name, or none.
std::optional<std::string> lost_reason(const OpenCrawl& crawl) {
  if (crawl.holds_its_path()) return std::nullopt;
  auto checked = crawl.file->check_path();
  return checked ? std::string("crawl file " + crawl.path.string() + " is no longer there") : checked.error().message;
}

// The rule of the crawl's status (Service::job_snapshot), from what a closed
// file stores: URLs left, and for a finished crawl below its URL limit.
bool stored_resumable(const store::CrawlSummary& stored) {
  const bool limit_reached =
      stored.state == CrawlState::finished && stored.max_urls && stored.page_count >= *stored.max_urls;
  return stored.frontier_pending > 0 && !limit_reached;
}

// What a crawl file no program holds tells, by the same rule as an open crawl.
ToldFacts stored_facts(const store::CrawlSummary& stored, CrawlState shown, bool elsewhere) {
  ToldFacts facts;
  facts.state = shown;
  facts.stopped = !elsewhere && shown == CrawlState::paused;
  facts.analysis_cut = !elsewhere && stored.state == CrawlState::analysing;
  // A run or an analysis cut off is run again; a failed one only for the
  // URLs it left, as an open crawl's status decides it.
  const bool cut_off = stored.state == CrawlState::running || stored.state == CrawlState::paused ||
                       stored.state == CrawlState::analysing;
  facts.resumable = !elsewhere && (stored_resumable(stored) || cut_off);
  facts.running_elsewhere = elsewhere;
  facts.analysis_done = store::analysis_done_of(stored.analysis_marker, stored.state);
  facts.pages = stored.page_count;
  facts.errors = stored.error_pages;
  std::optional<core::Timestamp> kept;
  if (stored.created_at != store::UtcTime{}) {
    kept = core::Timestamp{std::chrono::seconds(stored.created_at.seconds) +
                           std::chrono::nanoseconds(stored.created_at.nanos)};
  }
  facts.created = told_created(kept, stored.path);
  facts.start_problem = stored.start_problem;
  facts.render = stored.render;
  facts.error = stored.run_error;
  return facts;
}

CrawlState shown_stored_state(const store::CrawlSummary& stored) {
  if (stored.state == CrawlState::running || stored.state == CrawlState::paused) return CrawlState::paused;
  if (stored.state == CrawlState::analysing) return CrawlState::failed;
  return shown_state(stored.state, stored_resumable(stored));
}

fs::path with_suffix(const fs::path& path, std::string_view suffix) {
  fs::path out = path;
  out += std::string(suffix);
  return out;
}

// A path target may name only a crawl file: the extension first, then the
// file's own identification.
// With `held`, the file is that one, held by its own name.
ServiceResult<void> check_crawl_file_path(const fs::path& path,
                                          const std::optional<store::FileIdentity>& held = std::nullopt) {
  if (path.extension() != kCrawlExtension) {
    return core::fail(ServiceError::invalid_input(path.string() + " is not a crawl file: crawl files end in .quarnel"));
  }
  auto peek = store::peek_crawl_file(path, held);
  if (!peek) return core::fail(ServiceError::from_core(peek.error()));
  return {};
}

// Whether the canonical path names an entry directly in the crawls folder.
bool in_crawls_folder(const fs::path& canonical, const fs::path& crawls) {
  std::error_code ec;
  const fs::path folder = fs::canonical(crawls, ec);
  return !ec && canonical.parent_path() == folder;
}

// A remote caller's path: a relative one names a file of the crawls folder.
fs::path in_crawls_folder_as_named(const fs::path& path, const fs::path& crawls) {
  return path.is_absolute() ? path : crawls / path;
}

// Folds the write-ahead log into the crawl file and empties it; a log that
// is another file's is never folded into this one.
ServiceResult<void> checkpoint(const fs::path& path) {
  if (store::log_belongs_elsewhere(path)) return core::fail(ServiceError::conflict(store::foreign_log_message(path)));
  auto connection = store::sqlite::Connection::open(path.string(), store::sqlite::OpenMode::read_write, 5000);
  if (!connection) return core::fail(ServiceError::storage(connection.error().message));
  const std::optional<store::FileIdentity> opened = (*connection)->opened_file();
  if (!store::mark_left_log(**connection, path, opened ? opened : store::file_identity(path))) {
    return core::fail(ServiceError::conflict(path.string() + " is still being read; try again"));
  }
  auto checkpointed = (*connection)->query_int64("PRAGMA wal_checkpoint(TRUNCATE)");
  if (!checkpointed) return core::fail(ServiceError::storage(checkpointed.error().message));
  // The first column is 1 when readers kept the checkpoint from finishing.
  if (*checkpointed != 0) return core::fail(ServiceError::conflict(path.string() + " is still being read; try again"));
  return {};
}

// Whether the log beside `path` holds writes not folded into it.
bool log_holds_writes(const fs::path& path) {
  std::error_code ec;
  const auto size = fs::file_size(with_suffix(path, "-wal"), ec);
  return !ec && size > 0;
}

// Folds the plug-in store's log into it when the log holds anything: the
// log stays under the old name, and a store without one is not opened.
ServiceResult<void> fold_plugin_store_log(const fs::path& store) {
  if (!log_holds_writes(store)) return {};
  return checkpoint(store);
}

// Refused when another process runs the crawl of `path`; `subject` names
// it in the message. A run of this process is left to close_crawl.
ServiceResult<void> refuse_running_elsewhere(const Service& service, const fs::path& path,
                                             const std::string& subject) {
  for (auto& crawl : service.open_crawls()) {
    if (open_at(*crawl, path) && crawl->holds_run_lock()) return {};
  }
  if (auto holder = store::run_lock_holder(path)) {
    return core::fail(ServiceError::conflict(running_elsewhere_message(subject, *holder)));
  }
  return {};
}

// The run lock of a crawl file about to be moved or removed, so that no
// process starts a run of it meanwhile; none for a file that is not there.
// With `held`, the name must still hold that file itself.
ServiceResult<std::unique_ptr<store::RunLock>> lock_for_change(
    const fs::path& path, const std::string& subject, const std::optional<store::FileIdentity>& held = std::nullopt) {
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(path, ec))) return std::unique_ptr<store::RunLock>();
  if (held && store::regular_file_at(path) != held) {
    return core::fail(ServiceError::from_core(store::StoreError::io(store::replaced_at_open_message(path))));
  }
  auto taken = store::RunLock::acquire(path, store::main_file_uid(path, held));
  if (!taken) return core::fail(ServiceError::from_core(taken.error()));
  if (const auto* holder = std::get_if<store::RunLockHolder>(&*taken)) {
    return core::fail(ServiceError::conflict(running_elsewhere_message(subject, *holder)));
  }
  return std::move(std::get<std::unique_ptr<store::RunLock>>(*taken));
}

std::string crawl_subject(const std::string& id) { return "crawl '" + id + "'"; }

// The id of a crawl open already, with one keeping more for a local user.
Awaitable<ServiceResult<std::string>> existing_crawl(const Service& service, std::string id, CrawlKeeping keeping) {
  if (keeping == CrawlKeeping::until_closed) {
    if (auto kept = co_await service.keep_crawl_open(id); !kept) co_return core::fail(std::move(kept).error());
  }
  co_return id;
}

}  // namespace

ServiceResult<void> Service::check_remote_crawl_file(const fs::path& path) const {
  const auto refused = [&] {
    return core::fail(ServiceError::invalid_input(path.string() + " is not a crawl file in the crawls folder " +
                                                  crawls_dir().string() + ": remote callers reach only those"));
  };
  // Decided from the text first, before anything at the path is looked at,
  // so that no answer tells what lies outside the folder.
  const fs::path named = in_crawls_folder_as_named(path, crawls_dir()).lexically_normal();
  std::error_code ec;
  const fs::path folder = crawls_dir().lexically_normal();
  const fs::path resolved_folder = fs::weakly_canonical(crawls_dir(), ec);
  if (!named.has_filename() ||
      (named.parent_path() != folder && (ec || named.parent_path() != resolved_folder))) {
    return refused();
  }
  // Then links: one that leads out of the folder is refused alike; a file
  // that is not there is left to the caller's not-found.
  const fs::path canonical = fs::canonical(named, ec);
  if (!ec && !in_crawls_folder(canonical, crawls_dir())) return refused();
  return {};
}

Awaitable<ServiceResult<std::string>> Service::open_crawl(fs::path path, Caller caller) const {
  co_return co_await open_crawl_file(std::move(path), caller, false);
}

Awaitable<ServiceResult<std::string>> Service::open_crawl_for_reading(fs::path path) const {
  co_return co_await open_crawl_file(std::move(path), Caller::local_user, true);
}

Awaitable<ServiceResult<std::string>> Service::open_crawl_file(fs::path path, Caller caller, bool reading) const {
  fs::path named = path;
  if (caller == Caller::remote) {
    if (auto allowed = check_remote_crawl_file(path); !allowed) co_return core::fail(allowed.error());
    named = in_crawls_folder_as_named(path, crawls_dir());
  }
  std::error_code ec;
  const fs::path canonical = fs::canonical(named, ec);
  if (ec) {
    if (ec == std::errc::no_such_file_or_directory) co_return core::fail(missing_file(path));
    co_return core::fail(ServiceError::from_io(ec));
  }
  // What the name resolved to now, not when it was checked.
  if (caller == Caller::remote) {
    if (auto allowed = check_remote_crawl_file(canonical); !allowed) co_return core::fail(allowed.error());
  }
  // The file the canonical name holds itself, found once: every later step
  // is of that file, whatever is renamed or linked at the name meanwhile. A
  // canonical name holds no link; one found there now leads elsewhere.
  const std::optional<store::FileIdentity> held = store::regular_file_at(canonical);
  if (!held) {
    const auto at_name = fs::symlink_status(canonical, ec);
    if (ec || !fs::exists(at_name)) co_return core::fail(missing_file(path));
    if (fs::is_symlink(at_name)) {
      co_return core::fail(ServiceError::from_core(store::StoreError::io(store::replaced_at_open_message(canonical))));
    }
  }
  // A local user's opening keeps the crawl open until it is closed, also
  // one that was opened for others first.
  const CrawlKeeping keeping = default_keeping(caller);
  if (auto open = find_open_by_path(*this, canonical, held)) {
    co_return co_await existing_crawl(*this, std::move(*open), keeping);
  }
  // A crawl whose file has left this name still holds its log here: once it
  // runs no more it is closed first, taking its log away, so that the file
  // the name holds now opens whole.
  // One that still runs holds its plug-in store there too, which it takes
  // away when it ends: the file there now waits for that.
  std::vector<std::string> left;
  for (const auto& crawl : open_crawls()) {
    if (!same_path(crawl->path, canonical) || open_at(*crawl, canonical, held)) continue;
    if (crawl->busy()) {
      co_return core::fail(ServiceError::conflict(
          path.string() + " is not the file of crawl '" + crawl->id +
          "', which had its name and still runs: open it once that crawl has ended"));
    }
    left.push_back(crawl->id);
  }
  for (std::string& id : left) (void)co_await close_crawl(std::move(id));
  auto open_file = [canonical, reading, held]() -> ServiceResult<std::shared_ptr<store::CrawlFile>> {
    auto file = reading ? store::CrawlFile::open_read_only(canonical, held) : store::CrawlFile::open(canonical, held);
    if (!file) return core::fail(ServiceError::from_core(file.error()));
    return std::move(*file);
  };
  auto file = co_await on_blocking_pool(blocking(), std::move(open_file));
  if (!file) co_return core::fail(std::move(file).error());
  if (auto open = find_open_by_path(*this, canonical, held)) {
    (void)(*file)->close();
    co_return co_await existing_crawl(*this, std::move(*open), keeping);
  }
  auto enter = [self = *this, canonical, file = *file, reading, keeping]() -> ServiceResult<std::string> {
    auto crawl = self.register_open_crawl(canonical, file, keeping);
    if (!crawl) return core::fail(std::move(crawl).error());
    if (reading) return (*crawl)->id;
    auto recorded = self.modify_settings([&](Settings& s) { s.add_recent_crawl((*crawl)->path); });
    if (!recorded) spdlog::warn("could not record recent crawl: {}", recorded.error().message);
    return (*crawl)->id;
  };
  auto id = co_await on_blocking_pool(blocking(), std::move(enter));
  if (!id) co_return core::fail(std::move(id).error());
  emit(event::CrawlOpened{*id});
  co_return std::move(*id);
}

Awaitable<ServiceResult<core::CrawlConfig>> Service::crawl_config(std::string crawl_id) const {
  auto crawl = co_await find_crawl(crawl_id);
  if (!crawl) co_return core::fail(std::move(crawl).error());
  auto copy = [crawl = *crawl]() -> ServiceResult<core::CrawlConfig> {
    // Handed out to show or pass on: no password, cookie or token in the clear.
    return core::redact_secrets(crawl->file->config());
  };
  co_return co_await on_blocking_pool(blocking(), std::move(copy));
}

Awaitable<ServiceResult<CrawlSummary>> Service::summarize_open_crawl(std::shared_ptr<OpenCrawl> crawl) const {
  auto snapshot = co_await job_snapshot(crawl);
  if (!snapshot) co_return core::fail(std::move(snapshot).error());
  auto measure = [crawl]() -> ServiceResult<std::uint64_t> {
    std::error_code ec;
    const auto size = fs::file_size(crawl->path, ec);
    return ec ? std::uint64_t{0} : static_cast<std::uint64_t>(size);
  };
  auto size = co_await on_blocking_pool(blocking(), std::move(measure));
  CrawlSummary summary;
  summary.crawl_id = crawl->id;
  summary.name = crawl->id;
  summary.open = true;
  summary.state = shown_state(*snapshot);
  summary.stopped = stopped_short(*snapshot);
  summary.pages = snapshot->progress.crawled;
  const std::shared_ptr<const core::CrawlConfig> config = crawl->file->shared_config();
  summary.start_url = config->start_urls.empty() ? std::string() : core::mask_url_password(config->start_urls.front());
  summary.created = snapshot->created.value_or(core::Timestamp{});
  summary.path = crawl->path;
  summary.size_bytes = std::max(size ? *size : 0, snapshot->progress.db_bytes);
  if (auto elapsed = crawl->file->elapsed_secs()) summary.elapsed_secs = *elapsed;
  // A run under way has stored its time only at its last change of state.
  if (const double running = snapshot->progress.elapsed_secs; running >= 1.0) {
    const auto whole = static_cast<std::uint64_t>(std::min(running, 1.8e19));
    summary.elapsed_secs = std::max(summary.elapsed_secs.value_or(0), whole);
  }
  if (auto health = crawl->file->health_score(); health && *health) summary.health_score = (*health)->score;
  if (auto problem = crawl->file->start_problem(); problem) summary.start_problem = std::move(*problem);
  summary.told = snapshot->told;
  summary.pages = summary.told.pages;
  // A score the analysis has not made for what the file holds now is none.
  if (summary.told.analysis_pending()) summary.health_score.reset();
  co_return summary;
}

Awaitable<ServiceResult<std::vector<CrawlSummary>>> Service::list_crawls() const {
  auto scan = [folder = crawls_dir()]() -> ServiceResult<std::vector<store::CrawlSummary>> {
    auto files = store::list_crawl_files(folder);
    if (!files) return core::fail(ServiceError::from_core(files.error()));
    return std::move(*files);
  };
  auto files = co_await on_blocking_pool(blocking(), std::move(scan));
  if (!files) co_return core::fail(std::move(files).error());
  // An open crawl whose file has left its name is no stored crawl there:
  // it claims no file of the folder and is not listed.
  auto open = open_crawls();
  std::erase_if(open, [](const auto& crawl) { return !crawl->holds_its_path(); });
  std::vector<CrawlSummary> list;
  // Closed files that may be failed starts saying nothing of it.
  std::vector<std::pair<std::size_t, fs::path>> unsaid;
  std::vector<ToldFacts> unsaid_facts;
  for (const store::CrawlSummary& found : *files) {
    std::error_code ec;
    fs::path canonical = fs::canonical(found.path, ec);
    if (ec) canonical = found.path;
    if (std::any_of(open.begin(), open.end(), [&](const auto& c) { return same_path(c->path, canonical); })) continue;
    CrawlSummary row;
    std::string stem = found.path.stem().string();
    row.name = core::is_valid_utf8(stem) ? stem : std::string();
    // A crawl another process runs shows what it stored, not paused.
    const bool active = found.state == CrawlState::running || found.state == CrawlState::paused ||
                        found.state == CrawlState::analysing;
    const bool elsewhere = active && store::run_lock_holder(found.path);
    row.state = elsewhere ? found.state : shown_stored_state(found);
    // Nothing runs for a file no program holds: paused means stopped.
    row.stopped = !elsewhere && row.state == CrawlState::paused;
    row.pages = found.page_count;
    row.start_url = core::mask_url_password(found.start_url);  // files written before secrets were masked
    row.path = found.path;
    row.size_bytes = found.size_bytes;
    row.elapsed_secs = found.elapsed_secs;
    row.health_score = found.health_score;
    row.start_problem = found.start_problem;
    // A crawl let go while idle is still open to its callers, under its id.
    if (auto id = find_open_by_path(*this, canonical);
        id && std::none_of(open.begin(), open.end(), [&](const auto& c) { return c->id == *id; })) {
      row.name = *id;
      row.crawl_id = std::move(*id);
      row.open = true;
    }
    ToldFacts facts = stored_facts(found, row.state, elsewhere);
    row.told = told_state(facts);
    row.created = row.told.created.value_or(core::Timestamp{});
    if (row.told.analysis_pending()) row.health_score.reset();
    if (may_hide_start_problem(found)) {
      unsaid.emplace_back(list.size(), found.path);
      unsaid_facts.push_back(std::move(facts));
    }
    list.push_back(std::move(row));
  }
  if (!unsaid.empty()) {
    auto read = [unsaid]() -> ServiceResult<std::vector<std::optional<core::StartProblem>>> {
      std::vector<std::optional<core::StartProblem>> problems;
      for (const auto& [index, path] : unsaid) problems.push_back(read_start_problem(path));
      return problems;
    };
    auto problems = co_await on_blocking_pool(blocking(), std::move(read));
    if (problems) {
      for (std::size_t i = 0; i < unsaid.size(); ++i) {
        CrawlSummary& row = list[unsaid[i].first];
        row.start_problem = (*problems)[i];
        unsaid_facts[i].start_problem = (*problems)[i];
        row.told = told_state(unsaid_facts[i]);
      }
    }
  }
  for (const auto& crawl : open) {
    auto summary = co_await summarize_open_crawl(crawl);
    if (summary) list.push_back(std::move(*summary));
  }
  std::stable_sort(list.begin(), list.end(), [](const CrawlSummary& a, const CrawlSummary& b) {
    return a.created > b.created;
  });
  co_return list;
}

Awaitable<ServiceResult<CrawlSummary>> Service::rename_crawl(CrawlTarget target, std::string new_name) const {
  const std::string slug = slugify_crawl_name(new_name);
  if (slug.empty()) {
    co_return core::fail(ServiceError::invalid_input("the new name is empty").with_reason(ServiceErrorReason::name_unusable));
  }
  if (is_reserved_file_name(slug)) {
    co_return core::fail(ServiceError::invalid_input("'" + slug + "' is a name the system keeps for a device")
                             .with_reason(ServiceErrorReason::name_reserved, fs::path(slug + std::string(kCrawlExtension))));
  }
  fs::path old_path;
  bool was_open = false;
  std::string subject;
  if (const auto* id = std::get_if<CrawlId>(&target)) {
    subject = crawl_subject(id->id);
    if (auto crawl = co_await find_crawl(id->id)) {
      // The file under its name now is not the crawl's: it is not renamed.
      if (auto lost = lost_reason(**crawl)) co_return core::fail(ServiceError::conflict(*lost + ": nothing renamed"));
      if (auto refused = refuse_running_elsewhere(*this, (*crawl)->path, subject); !refused) co_return core::fail(refused.error());
    }
    auto closed = co_await close_crawl(id->id);
    if (!closed) co_return core::fail(std::move(closed).error());
    old_path = *closed;
    was_open = true;
  } else {
    const fs::path& given = std::get<CrawlPath>(target).path;
    std::error_code ec;
    const fs::path canonical = fs::canonical(given, ec);
    if (ec) co_return core::fail(missing_file(given));
    subject = given.string();
    if (auto refused = refuse_running_elsewhere(*this, canonical, subject); !refused) co_return core::fail(refused.error());
    if (auto open = find_open_by_path(*this, canonical)) {
      auto closed = co_await close_crawl(*open);
      if (!closed) co_return core::fail(std::move(closed).error());
      old_path = *closed;
      was_open = true;
    } else {
      auto check = [canonical]() { return check_crawl_file_path(canonical); };
      auto checked = co_await on_blocking_pool(blocking(), std::move(check));
      if (!checked) co_return core::fail(std::move(checked).error());
      old_path = canonical;
    }
  }
  const fs::path new_path = old_path.parent_path() / (slug + std::string(kCrawlExtension));
  // Both names the rename gives are checked before anything moves: a store
  // left under the new name (its crawl file deleted by hand) would be paired
  // with this crawl, and this crawl's own store orphaned.
  for (const fs::path& target : {new_path, with_suffix(new_path, "-plugins.db")}) {
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(target, ec))) continue;
    if (was_open) (void)co_await open_crawl(old_path);
    co_return core::fail(
        ServiceError::conflict(target.string() + " already exists").with_reason(ServiceErrorReason::name_taken, target));
  }
  auto move = [old_path, new_path, subject]() -> ServiceResult<std::monostate> {
    auto lock = lock_for_change(old_path, subject);
    if (!lock) return core::fail(std::move(lock).error());
    const fs::path old_store = with_suffix(old_path, "-plugins.db");
    QUARNEL_TRY_SERVICE(checkpoint(old_path));
    QUARNEL_TRY_SERVICE(fold_plugin_store_log(old_store));
    std::vector<FileMove> moves = {{old_path, new_path, "the crawl file"}};
    std::error_code ec;
    if (fs::exists(fs::symlink_status(old_store, ec))) {
      moves.push_back({old_store, with_suffix(new_path, "-plugins.db"), "its plug-in store"});
    }
    QUARNEL_TRY_SERVICE(move_files_together(moves));
    // The logs stay under the old names: a write of another program between
    // the fold and the move would be left there, apart from its file. Its
    // files go back, and the rename is refused.
    for (const FileMove& m : moves) {
      if (!log_holds_writes(m.from)) continue;
      std::vector<FileMove> back;
      for (auto it = moves.rbegin(); it != moves.rend(); ++it) back.push_back({it->to, it->from, it->what});
      QUARNEL_TRY_SERVICE(move_files_together(back));
      return core::fail(ServiceError::conflict(m.from.string() + " is being written by another program; try again"));
    }
    if (*lock) (*lock)->remove_file();
    return std::monostate{};
  };
  auto moved = co_await on_blocking_pool(blocking(), std::move(move));
  if (!moved) {
    // Nothing moved: the crawl is open again as it was.
    if (was_open) (void)co_await open_crawl(old_path);
    co_return core::fail(std::move(moved).error());
  }
  auto replace = [self = *this, old_path, new_path]() -> ServiceResult<std::monostate> {
    (void)self.modify_settings([&](Settings& s) {
      for (std::string& entry : s.recent_crawls) {
        if (same_path(entry, old_path)) entry = new_path.string();
      }
    });
    return std::monostate{};
  };
  (void)co_await on_blocking_pool(blocking(), std::move(replace));
  auto id = co_await open_crawl(new_path);
  if (!id) co_return core::fail(std::move(id).error());
  auto crawl = co_await find_crawl(*id);
  if (!crawl) co_return core::fail(std::move(crawl).error());
  co_return co_await summarize_open_crawl(*crawl);
}

Awaitable<ServiceResult<void>> Service::delete_crawl(CrawlTarget target, Caller caller) const {
  fs::path path;
  std::string subject;
  bool keep_what_is_there = false;
  // The file that is removed: the one the name held when it was checked,
  // or the open crawl's own.
  std::optional<store::FileIdentity> held;
  bool open_file_held = false;  // `held` is an open crawl's, when it has one
  const auto hold_open_file = [&](const OpenCrawl& crawl) {
    held = crawl.file->identity();
    open_file_held = true;
  };
  if (const auto* id = std::get_if<CrawlId>(&target)) {
    subject = crawl_subject(id->id);
    std::optional<std::string> lost;
    bool unlinked = false;
    if (auto crawl = co_await find_crawl(id->id)) {
      if (caller == Caller::remote) {
        if (auto allowed = check_remote_crawl_file((*crawl)->path); !allowed) co_return core::fail(allowed.error());
      }
      lost = lost_reason(**crawl);
      unlinked = lost && (*crawl)->file->whereabouts().unlinked;
      hold_open_file(**crawl);
      if (!lost) {
        if (auto refused = refuse_running_elsewhere(*this, (*crawl)->path, subject); !refused) co_return core::fail(refused.error());
      }
    } else if (caller == Caller::remote) {
      co_return core::fail(std::move(crawl).error());
    }
    auto closed = co_await close_crawl(id->id);
    if (!closed) co_return core::fail(std::move(closed).error());
    // Closing took away what was the crawl's under its name; the file there
    // now, if any, is another, and stays. A file with no name left is gone.
    if (lost && !unlinked) co_return core::fail(ServiceError::conflict(*lost + ": nothing deleted under its name"));
    path = *closed;
    keep_what_is_there = lost.has_value();
  } else {
    const fs::path& given = std::get<CrawlPath>(target).path;
    fs::path named = given;
    if (caller == Caller::remote) {
      if (auto allowed = check_remote_crawl_file(given); !allowed) co_return core::fail(allowed.error());
      named = in_crawls_folder_as_named(given, crawls_dir());
    }
    std::error_code ec;
    fs::path canonical = fs::canonical(named, ec);
    if (ec && caller == Caller::remote) co_return core::fail(missing_file(given));
    const bool resolved = !ec;
    path = ec ? named : canonical;
    subject = given.string();
    if (auto refused = refuse_running_elsewhere(*this, path, subject); !refused) co_return core::fail(refused.error());
    const auto open = find_open_by_path(*this, path);
    if (caller == Caller::remote && !in_crawls_folder(path, crawls_dir())) {
      co_return core::fail(ServiceError::invalid_input(given.string() + " is not a crawl file in the crawls folder " +
                                                       crawls_dir().string() + ": remote callers reach only those"));
    }
    if (open) {
      if (auto crawl = co_await find_crawl(*open)) hold_open_file(**crawl);
      auto closed = co_await close_crawl(*open);
      if (!closed) co_return core::fail(std::move(closed).error());
      path = *closed;
    } else if (const auto at_name = fs::symlink_status(path, ec); fs::exists(at_name)) {
      // The file the name holds itself, found once: the check, the lock and
      // the removal are of that file. A canonical name holds no link; one
      // found there now leads elsewhere.
      held = store::regular_file_at(path);
      if (!held && fs::is_symlink(at_name) && resolved) {
        co_return core::fail(ServiceError::from_core(store::StoreError::io(store::replaced_at_open_message(path))));
      }
      auto check = [path, held]() { return check_crawl_file_path(path, held); };
      auto checked = co_await on_blocking_pool(blocking(), std::move(check));
      if (!checked) co_return core::fail(std::move(checked).error());
    } else if (path.extension() != kCrawlExtension) {
      co_return core::fail(
          ServiceError::invalid_input(path.string() + " is not a crawl file: crawl files end in .quarnel"));
    }
  }
  std::vector<fs::path> known;
  for (const std::string& recent : settings().recent_crawls) known.emplace_back(recent);
  auto remove = [path, subject, data = data_dir(), keep_what_is_there, held, open_file_held,
                 known = std::move(known)]() mutable -> ServiceResult<std::monostate> {
    if (keep_what_is_there) return std::monostate{};
    // An open crawl's file known by no identity is the one its name holds.
    if (open_file_held && !held) held = store::regular_file_at(path);
    auto lock = lock_for_change(path, subject, held);
    if (!lock) return core::fail(std::move(lock).error());
    const std::optional<std::string> secrets = crawl_secrets_ref(path, held);
    QUARNEL_TRY_SERVICE(remove_crawl_files(path, held));
    if (*lock) (*lock)->remove_file();
    // Let go before the look at every other crawl file.
    lock->reset();
    // A copy left elsewhere may name the same credentials: they go with the last.
    std::erase_if(known, [&](const fs::path& p) { return same_path(p, path); });
    if (secrets) delete_crawl_secrets(data, *secrets, known);
    return std::monostate{};
  };
  auto removed = co_await on_blocking_pool(blocking(), std::move(remove));
  if (!removed) co_return core::fail(std::move(removed).error());
  std::error_code ec;
  if (keep_what_is_there && fs::exists(fs::symlink_status(path, ec))) co_return ServiceResult<void>{};
  auto forget = [self = *this, path]() -> ServiceResult<std::monostate> {
    (void)self.modify_settings(
        [&](Settings& s) { std::erase_if(s.recent_crawls, [&](const std::string& e) { return same_path(e, path); }); });
    return std::monostate{};
  };
  (void)co_await on_blocking_pool(blocking(), std::move(forget));
  co_return ServiceResult<void>{};
}

}  // namespace quarnel::service
