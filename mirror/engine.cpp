// The engine's construction and its run loop. The loop, its downloads and
// its events share one strand: downloads are spawned there and race nothing
// but each other's waits, so the loop sees each end, checkpoints after it,
// and at the wind-down abandons what still runs (terminal cancellation: a
// download resumes once, at the point it waited, and records nothing).
#include "mirror/engine.h"

#include <spdlog/spdlog.h>

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/bind_executor.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <span>

#include "core/async/blocking_pool.h"
#include "core/text/ascii.h"
#include "core/text/quoted.h"
#include "core/text/unicode.h"
#include "fetch/header_text.h"
#include "mirror/mirror_client.h"
#include "mirror/run_state.h"

namespace quarnel::mirror {

namespace asio = boost::asio;

bool ends_the_run(const std::error_code& code) {
  if (code.category() != std::generic_category() && code.category() != std::system_category()) return false;
  switch (code.value()) {
    case ENOSPC:
    case EDQUOT:
    case EROFS:
    case EIO:
      return true;
    default:
      return false;
  }
}

namespace {

constexpr int kRootLookups = 25;

core::Result<std::vector<std::pair<std::string, std::string>>, core::CoreError> parse_headers(
    const std::vector<std::string>& entries) {
  std::vector<std::pair<std::string, std::string>> headers;
  for (const std::string& entry : entries) {
    const std::size_t colon = entry.find(':');
    if (colon == std::string::npos) {
      return core::fail(core::CoreError::config("invalid header " + core::text::quoted_form(entry) +
                                                " (expected \"Name: value\")"));
    }
    const std::string name(core::text::trim_white_space(std::string_view(entry).substr(0, colon)));
    if (auto reason = fetch::invalid_header_name_reason(name)) {
      return core::fail(core::CoreError::config("invalid header name " +
                                                core::text::quoted_form(name) + ": " + *reason));
    }
    const std::string value(core::text::trim_white_space(std::string_view(entry).substr(colon + 1)));
    if (auto reason = fetch::invalid_header_value_reason(value)) {
      return core::fail(core::CoreError::config("invalid header value for " +
                                                core::text::quoted_form(name) + ": " + *reason));
    }
    auto same = std::find_if(headers.begin(), headers.end(), [&](const auto& h) {
      return core::text::ascii_iequals(h.first, name);
    });
    if (same != headers.end()) {
      same->second = value;
    } else {
      headers.emplace_back(name, value);
    }
  }
  return headers;
}

}  // namespace

core::Result<MirrorEngine, core::CoreError> new_mirror_engine(MirrorOptions given) {
  // The engine works on the normalised copy: `mirror` means recursion and
  // time-stamping, and no concurrency means one download.
  MirrorOptions options = normalize_mirror_options(given);
  if (options.no_clobber) options.timestamping = false;
  auto seeds = parse_seed_urls(options.urls);
  if (!seeds) return core::fail(std::move(seeds).error());
  if (seeds->empty()) return core::fail(core::CoreError::config("no URL given"));
  auto headers = parse_headers(options.headers);
  if (!headers) return core::fail(std::move(headers).error());
  auto client = MirrorClient::create(options);
  if (!client) return core::fail(std::move(client).error());
  auto filter = LinkFilter::create(options, *seeds);
  if (!filter) return core::fail(std::move(filter).error());
  PathConfig paths = PathConfig::from_options(options);
  TagFilter tags = TagFilter::create(options.follow_tags, options.ignore_tags);
  return MirrorEngine{std::move(*headers), std::move(options), std::move(*filter), std::move(paths),
                      std::move(*seeds),   std::move(*client),  std::move(tags),    nullptr,
                      nullptr};
}

void set_renderer(MirrorEngine& engine, std::shared_ptr<PageRenderer> renderer) {
  engine.renderer = std::move(renderer);
}

void set_output_folder(MirrorEngine& engine, core::fs::ConfinedFolder folder) {
  engine.output_folder = std::make_shared<const core::fs::ConfinedFolder>(std::move(folder));
}

void set_output_lock(MirrorEngine& engine, std::unique_ptr<core::fs::FolderLock> lock) {
  engine.output_lock = std::move(lock);
}

std::string output_in_use_message(const std::filesystem::path& folder, std::int64_t pid) {
  std::string text = "the folder " + folder.string() + " is in use by another mirror";
  if (pid > 0) text += " (pid " + std::to_string(pid) + ")";
  return text;
}

core::Result<std::unique_ptr<core::fs::FolderLock>, core::fs::FolderLockHolder> take_output_lock(
    const core::fs::ConfinedFolder& folder) {
  auto taken = core::fs::FolderLock::acquire(folder);
  if (!taken) {
    spdlog::warn("cannot lock the output folder ({}); mirroring without the lock", taken.error().message);
    return std::unique_ptr<core::fs::FolderLock>();
  }
  if (const auto* holder = std::get_if<core::fs::FolderLockHolder>(&*taken)) return core::fail(*holder);
  return std::move(std::get<std::unique_ptr<core::fs::FolderLock>>(*taken));
}

core::Result<std::unique_ptr<core::fs::FolderLock>, core::CoreError> lock_output_folder(
    const core::fs::ConfinedFolder& folder, const std::filesystem::path& shown) {
  auto taken = take_output_lock(folder);
  if (!taken) return core::fail(core::CoreError::other(output_in_use_message(shown, taken.error().pid)));
  return std::move(*taken);
}

RunState::RunState(const MirrorEngine& e, MirrorEventSink& s, std::shared_ptr<CancelSignal> c,
                   core::async::BlockingPool& b, asio::any_io_executor st,
                   std::unique_ptr<fetch::HttpTransport> t, core::fs::ConfinedFolder f)
    : engine(e),
      sink(s),
      cancel(std::move(c)),
      blocking(b),
      strand(std::move(st)),
      transport(std::move(t)),
      output_dir(e.options.directory_prefix),
      folder(std::move(f)),
      start_time(SteadyClock::now()),
      pacer(e.options.wait, e.options.random_wait),
      limiter(e.options.limit_rate),
      agent(robots_agent_name(e.options.user_agent)),
      last_checkpoint(start_time) {}

namespace {

std::optional<std::filesystem::path> root_index_path(RunState& run) {
  if (run.engine.seeds.empty()) return std::nullopt;
  const EngineState& s = run.state;
  std::string key = url_key(run.engine.seeds.front());
  for (int i = 0; i < kRootLookups; ++i) {
    auto file = s.files.find(key);
    if (file != s.files.end()) return join_relative_path(run.output_dir, file->second->path);
    auto redirect = s.redirects.find(key);
    if (redirect == s.redirects.end()) return std::nullopt;
    key = redirect->second;
  }
  return std::nullopt;
}

void record_outcome(RunState& run, std::uint64_t seq, const Item& item, DownloadOutcome outcome) {
  using Kind = DownloadOutcome::Kind;
  if (outcome.kind == Kind::cancelled) return;  // the item stays in flight
  std::optional<MirrorEvent> event;
  {
    std::lock_guard lock(run.lock);
    EngineState& s = run.state;
    switch (outcome.kind) {
      case Kind::skipped:
        ++s.files_skipped;
        // A start URL the run never got to (robots.txt, a redirect off the
        // site) is why a run that saved nothing reached nothing. The first
        // few are kept, with their cause for a front end to word; the
        // skipped count has them among every other skip.
        if (item.seed && !outcome.read_for_links && s.start_skipped.size() < kKeptStartSkips) {
          s.start_skipped.push_back(failure_record(item.url, outcome));
        }
        event = event::Skipped{item.url, outcome.message};
        break;
      case Kind::unchanged:
        ++s.files_unchanged;
        event = event::Skipped{item.url, outcome.message};
        break;
      case Kind::failed:
        ++s.files_failed;
        s.failures.push_back(failure_record(item.url, outcome));
        event = event::Failed{item.url, outcome.message};
        break;
      default:
        break;
    }
  }
  if (event) run.sink.emit(std::move(*event));
  std::lock_guard lock(run.lock);
  run.state.in_flight.erase(seq);
  run.state.dirty = true;
}

asio::awaitable<void> download_task(RunState& run, std::uint64_t seq, Item item) {
  DownloadOutcome outcome = DownloadOutcome::cancelled();
  try {
    outcome = co_await download_file(run, item);
  } catch (const std::exception& e) {
    if (run.abandoned) co_return;
    outcome = DownloadOutcome::failed(e.what());
  }
  if (run.abandoned) co_return;
  record_outcome(run, seq, item, std::move(outcome));
}

// The running downloads of the loop, each with the signal that abandons it.
struct TaskSet {
  std::map<std::uint64_t, std::unique_ptr<asio::cancellation_signal>> running;
  std::vector<std::uint64_t> ended;
  core::async::Notifier changed;
};

void spawn_download(RunState& run, TaskSet& tasks, std::uint64_t seq, Item item) {
  auto signal = std::make_unique<asio::cancellation_signal>();
  auto slot = signal->slot();
  tasks.running.emplace(seq, std::move(signal));
  asio::co_spawn(run.strand, download_task(run, seq, std::move(item)),
                 asio::bind_cancellation_slot(
                     slot, asio::bind_executor(run.strand, [&tasks, seq](std::exception_ptr) {
                       tasks.ended.push_back(seq);
                       tasks.changed.notify_all();
                     })));
}

// Takes the ended downloads out of the set; their signals go with them.
std::size_t collect_ended(TaskSet& tasks) {
  const std::size_t n = tasks.ended.size();
  for (std::uint64_t seq : tasks.ended) tasks.running.erase(seq);
  tasks.ended.clear();
  return n;
}

// Documents per pool job of the convert-links pass, and jobs at once.
constexpr std::size_t kConvertBatch = 64;
constexpr std::size_t kConvertJobs = 4;

// The convert-links pass: batches of documents rewritten by several pool
// jobs at once (documents are independent), each batch's results merged
// under the engine lock as it ends. At most every checkpoint period the
// state is saved, which records the batches done so far as converted, and
// only then do their undo logs go. Returns the number of documents
// converted; `pending_undo` keeps the undo logs the final save must record
// first.
asio::awaitable<std::uint64_t> convert_pass(RunState& run, StateSaver& saver, std::vector<std::string>& pending_undo) {
  auto input = std::make_shared<ConvertInput>();
  input->backup_converted = run.options().backup_converted;
  {
    std::lock_guard lock(run.lock);
    for (const auto& [key, entry] : run.state.files) {
      input->targets.local_paths.emplace(key, entry->path);
      if (entry->kind == FileKind::html || entry->kind == FileKind::css) input->documents.push_back(entry);
    }
    input->targets.redirects.insert(run.state.redirects.begin(), run.state.redirects.end());
  }
  // One rewrite per local name (a folder and its directory index share
  // one), in name order.
  std::sort(input->documents.begin(), input->documents.end(), [](const FilePtr& a, const FilePtr& b) {
    return a->path != b->path ? a->path < b->path : a->url < b->url;
  });
  input->documents.erase(std::unique(input->documents.begin(), input->documents.end(),
                                     [](const FilePtr& a, const FilePtr& b) { return a->path == b->path; }),
                         input->documents.end());
  run.sink.emit(event::Converting{input->documents.size()});
  const auto started = SteadyClock::now();

  const std::size_t batches = (input->documents.size() + kConvertBatch - 1) / kConvertBatch;
  std::size_t next = 0;
  std::size_t running = 0;
  std::uint64_t converted = 0;
  bool saving = false;
  core::async::Notifier done;
  const auto worker = [&]() -> asio::awaitable<void> {
    while (next < batches && !run.output_failed()) {
      const std::size_t first = next++ * kConvertBatch;
      const std::size_t last = std::min(first + kConvertBatch, input->documents.size());
      auto job = [&folder = run.folder, input, first, last, log = undo_log_path(first / kConvertBatch)]() {
        return convert_documents(folder, std::span<const FilePtr>(input->documents).subspan(first, last - first),
                                 input->targets, input->backup_converted, log);
      };
      auto result = co_await in_pool(run, std::move(job));
      if (!result) {
        spdlog::warn("converting links failed: {}", result.error());
        continue;
      }
      if (result->output_failure) run.fail_output(*result->output_failure);
      {
        std::lock_guard lock(run.lock);
        const auto mark = [&run](const std::string& key, const std::string* path, std::uint64_t size) {
          auto found = run.state.files.find(key);
          if (found == run.state.files.end() || (path && found->second->path != *path)) return;
          FileEntry entry = *found->second;
          entry.converted = true;
          entry.size = size;
          run.state.put_file(std::move(entry));
        };
        for (const ConvertedDocument& doc : result->converted) {
          auto found = run.state.files.find(doc.url);
          if (found == run.state.files.end()) continue;
          const std::string path = found->second->path;
          mark(doc.url, nullptr, doc.size);
          // The directory-index twin shares the document.
          if (auto twin = directory_index_twin(doc.url, run.engine.paths.default_page)) mark(*twin, &path, doc.size);
        }
      }
      converted += result->converted.size();
      if (result->undo) pending_undo.push_back(std::move(*result->undo));
      if (saving || pending_undo.empty() || !checkpoint_due(run)) continue;
      // The undo logs go only after a state that records their documents.
      saving = true;
      std::vector<std::string> recorded;
      recorded.swap(pending_undo);
      if (co_await save_mirror_state(run, saver, false)) {
        auto drop = [&folder = run.folder, recorded = std::move(recorded)]() {
          for (const std::string& undo : recorded) (void)folder.remove_file(undo);
        };
        (void)co_await in_pool(run, std::move(drop));
      } else {
        pending_undo.insert(pending_undo.end(), recorded.begin(), recorded.end());
      }
      saving = false;
    }
  };
  const asio::any_io_executor strand = co_await asio::this_coro::executor;
  for (std::size_t i = 0; i < std::min(kConvertJobs, batches); ++i) {
    ++running;
    asio::co_spawn(strand, worker(), [&](std::exception_ptr) {
      --running;
      done.notify_all();
    });
  }
  while (running > 0) {
    const auto ticket = done.ticket();
    if (running > 0) co_await done.wait(ticket);
  }
  run.stats.convert_time = std::chrono::duration_cast<std::chrono::nanoseconds>(SteadyClock::now() - started);
  co_return converted;
}

asio::awaitable<MirrorReport> run_body(RunState& run) {
  const MirrorOptions& options = run.options();
  load_mirror_state(run);
  {
    event::Started started;
    for (const core::Url& seed : run.engine.seeds) started.urls.emplace_back(seed.href());
    started.output_dir = run.output_dir;
    run.sink.emit(std::move(started));
  }
  if (options.use_sitemaps) co_await seed_from_sitemaps(run);

  std::vector<std::string> seed_texts;
  for (const core::Url& seed : run.engine.seeds) seed_texts.emplace_back(seed.href());
  StateSaver saver(std::move(seed_texts));

  TaskSet tasks;
  // The cancel signal wakes the loop through the same notifier as an ended
  // download, so the loop waits on one thing and no wait is cancelled (and
  // thrown out of) at every download's end.
  asio::cancellation_signal stop_watching;
  bool watching = true;
  asio::co_spawn(
      run.strand,
      [&run, &tasks]() -> asio::awaitable<void> {
        co_await run.cancel->wait_cancelled();
        tasks.changed.notify_all();
      },
      asio::bind_cancellation_slot(stop_watching.slot(), asio::bind_executor(run.strand, [&](std::exception_ptr) {
                                     watching = false;
                                     tasks.changed.notify_all();
                                   })));
  std::uint64_t sequence = 0;
  std::optional<StopReason> stop;
  for (;;) {
    // A failed output folder ends the run as a cancel does: what runs is
    // abandoned and goes back to the queue for the next run.
    if (run.cancel->is_cancelled() || run.output_failed()) {
      stop = StopReason::cancelled;
      break;
    }
    while (tasks.running.size() < options.concurrency) {
      Item item;
      {
        std::lock_guard lock(run.lock);
        EngineState& s = run.state;
        if (s.quota_reached || s.queue.empty()) break;
        item = s.pop_front();
        s.in_flight.emplace(++sequence, item);
      }
      spawn_download(run, tasks, sequence, std::move(item));
    }
    if (tasks.running.empty()) break;
    const auto ticket = tasks.changed.ticket();
    if (tasks.ended.empty() && !run.cancel->is_cancelled()) co_await tasks.changed.wait(ticket);
    for (std::size_t n = collect_ended(tasks); n > 0; --n) co_await checkpoint_mirror_state(run, saver);
  }
  if (watching) stop_watching.emit(asio::cancellation_type::terminal);
  while (watching) {
    const auto ticket = tasks.changed.ticket();
    if (watching) co_await tasks.changed.wait(ticket);
  }

  // Wind-down: what still runs is abandoned where it waits.
  run.abandoned = true;
  for (auto& [seq, signal] : tasks.running) signal->emit(asio::cancellation_type::terminal);
  while (!tasks.running.empty()) {
    const auto ticket = tasks.changed.ticket();
    if (tasks.ended.empty()) co_await tasks.changed.wait(ticket);
    collect_ended(tasks);
  }
  co_await run.pool_jobs->idle();
  std::vector<std::string> dropped;
  {
    std::lock_guard lock(run.dropped_lock);
    dropped.swap(run.dropped_parts);
  }
  if (!dropped.empty()) {
    auto drop = [&folder = run.folder, dropped = std::move(dropped)]() {
      for (const std::string& part : dropped) (void)folder.remove_file(part);
    };
    (void)co_await in_pool(run, std::move(drop));
  }
  {
    std::lock_guard lock(run.lock);
    EngineState& s = run.state;
    if (!stop) stop = s.quota_reached && !s.queue.empty() ? StopReason::quota_reached : StopReason::completed;
    std::vector<Item> interrupted;
    for (auto& [seq, item] : s.in_flight) interrupted.push_back(std::move(item));
    s.in_flight.clear();
    std::stable_sort(interrupted.begin(), interrupted.end(),
                     [](const Item& a, const Item& b) { return a.url < b.url; });
    s.push_front_all(std::move(interrupted));
  }

  std::uint64_t converted_count = 0;
  std::vector<std::string> pending_undo;
  if (*stop == StopReason::completed && options.convert_links) {
    // Every file is recorded before the first document changes, so a run
    // stopped during the pass finds each document in the state file.
    (void)co_await save_mirror_state(run, saver, false);
    converted_count = co_await convert_pass(run, saver, pending_undo);
  }
  // A pass stopped by a failed output folder leaves the mirror unfinished.
  if (run.output_failed()) stop = StopReason::cancelled;
  const bool saved = co_await save_mirror_state(run, saver, *stop == StopReason::completed);
  if (saved && !pending_undo.empty()) {
    auto drop = [&folder = run.folder, undo = std::move(pending_undo)]() {
      for (const std::string& path : undo) (void)folder.remove_file(path);
    };
    (void)co_await in_pool(run, std::move(drop));
  }
  // Only an empty folder goes: one still holding partial downloads stays.
  // Those of an earlier, stopped run serve no resume unless downloads are
  // continued, and are never moved into place: they go first.
  {
    auto tidy = [&folder = run.folder, keep = options.continue_download]() {
      remove_stale_part_files(folder, keep);
    };
    (void)co_await in_pool(run, std::move(tidy));
  }
  (void)::rmdir(run.folder.path_of(kPartsFolderName).c_str());
  run.sink.emit(event::Finished{*stop});

  MirrorReport report;
  std::lock_guard lock(run.lock);
  const EngineState& s = run.state;
  report.stop_reason = *stop;
  report.files_saved = s.files_saved;
  report.files_skipped = s.files_skipped;
  report.files_unchanged = s.files_unchanged;
  report.files_failed = s.files_failed;
  report.bytes_downloaded = s.bytes_downloaded;
  report.documents_converted = converted_count;
  const auto elapsed = SteadyClock::now() - run.start_time;
  report.duration_secs = elapsed.count() < 0 ? 0.0 : std::chrono::duration<double>(elapsed).count();
  report.failures = s.failures;
  report.links_cut = s.links_cut;
  report.start_skipped = s.start_skipped;
  report.output_dir = run.output_dir;
  report.root_index_path = root_index_path(run);
  report.state_file = run.output_dir / std::string(kStateFileName);
  co_return report;
}

}  // namespace

asio::awaitable<core::Result<MirrorReport, core::CoreError>> run_mirror(
    const MirrorEngine& engine, MirrorEventSink& sink, std::shared_ptr<CancelSignal> cancel,
    core::async::BlockingPool& blocking, MirrorRunStats* stats) {
  using Out = core::Result<MirrorReport, core::CoreError>;
  if (engine.options.use_renderer && !engine.renderer) {
    co_return Out(core::fail(core::CoreError::config(std::string(kNoRendererMessage))));
  }
  struct Output {
    core::fs::ConfinedFolder folder;
    std::unique_ptr<core::fs::FolderLock> lock;  // none when the starter holds it
    bool empty = false;  // held none of a mirror's saved files when the lock was taken
  };
  auto make_folder = [&engine]() -> core::Result<Output, core::CoreError> {
    const std::filesystem::path& dir = engine.options.directory_prefix;
    // A held folder is opened again: a second descriptor of the same folder.
    auto folder = engine.output_folder ? engine.output_folder->subfolder("") : core::fs::ConfinedFolder::create(dir);
    if (!folder) return core::fail(std::move(folder).error());
    Output out{std::move(*folder), nullptr};
    if (!engine.output_lock) {
      auto lock = lock_output_folder(out.folder, dir);
      if (!lock) return core::fail(std::move(lock).error());
      out.lock = std::move(*lock);
    }
    out.empty = holds_no_saved_files(out.folder);
    return out;
  };
  auto output = co_await core::async::run_blocking(blocking, std::move(make_folder));
  if (!output) co_return Out(core::fail(core::CoreError::io(output.error())));
  if (!*output) co_return Out(core::fail(std::move(*output).error()));
  const asio::any_io_executor executor = co_await asio::this_coro::executor;
  auto transport = fetch::HttpTransport::create(executor, engine.client->settings());
  if (!transport) co_return Out(core::fail(http_client_error(transport.error())));
  RunState run(engine, sink, cancel ? std::move(cancel) : std::make_shared<CancelSignal>(), blocking,
               asio::make_strand(executor), std::move(*transport), std::move((*output)->folder));
  run.unrecorded_files = !(*output)->empty;
  MirrorReport report = co_await asio::co_spawn(run.strand, run_body(run), asio::use_awaitable);
  // The folder is free before the caller hears of the end.
  (*output)->lock.reset();
  if (stats) *stats = run.stats;
  if (auto failure = run.output_failure()) {
    co_return Out(core::fail(core::CoreError::io(std::string(kOutputFailedPrefix) + failure->message,
                                                 failure->system_error)));
  }
  co_return Out(std::move(report));
}

}  // namespace quarnel::mirror
