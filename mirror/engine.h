// MirrorEngine: the download engine of one mirror, built once from
// MirrorOptions and only read while it runs. A run restores the state file,
// optionally seeds from sitemaps, hands queued URLs to at most
// `concurrency` downloads, checkpoints, winds down on its cancel signal, an
// empty queue or the quota, converts links, saves the state a last time and
// returns its report. Once the run has started it always ends with a report:
// failures of single files live in the report and the events.
//
// A run is one task: its downloads run on the run's own strand, so they
// interleave at their waiting points and all events come from that strand,
// one at a time. The engine lock guards the shared state and is held only
// for short in-memory work and file-existence look-ups, never across a wait
// or an event.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/async/wait_list.h"
#include "core/config/sitemap_bounds.h"
#include "core/core_error.h"
#include "mirror/failure_cause.h"
#include "core/fs/confined_folder.h"
#include "core/fs/folder_lock.h"
#include "core/result.h"
#include "core/url/url.h"
#include "fetch/http_transport.h"
#include "mirror/cancel_signal.h"
#include "mirror/events.h"
#include "mirror/filter.h"
#include "mirror/html.h"
#include "mirror/options.h"
#include "mirror/page_renderer.h"
#include "mirror/paths.h"

namespace quarnel::core::async {
class BlockingPool;
}

namespace quarnel::mirror {

class MirrorClient;

struct MirrorEngine {
  // Extra request headers in first-seen order; a later entry of the same
  // name (ignoring case) replaced the earlier value.
  std::vector<std::pair<std::string, std::string>> headers;
  MirrorOptions options;  // normalised; no_clobber turns timestamping off
  LinkFilter filter;
  PathConfig paths;
  std::vector<core::Url> seeds;
  std::shared_ptr<MirrorClient> client;
  TagFilter tags;
  std::shared_ptr<PageRenderer> renderer;
  // The output folder opened already (for someone else's job, where it was
  // checked): the run writes beneath it instead of opening
  // options.directory_prefix again, which stays the name shown.
  std::shared_ptr<const core::fs::ConfinedFolder> output_folder;
  // The output folder's lock, taken by whoever started the run before it
  // said the run had started; without it the run takes the lock itself.
  std::shared_ptr<const core::fs::FolderLock> output_lock;
  // The most page URLs taken from the start sites' sitemaps: the crawl's
  // bound (core/config/sitemap_bounds.h), smaller only in tests.
  std::size_t sitemap_url_cap = core::kMaxSitemapUrls;
};

// Touches no file and no network, except reading the cookies file.
core::Result<MirrorEngine, core::CoreError> new_mirror_engine(MirrorOptions options);

void set_renderer(MirrorEngine& engine, std::shared_ptr<PageRenderer> renderer);
void set_output_folder(MirrorEngine& engine, core::fs::ConfinedFolder folder);
void set_output_lock(MirrorEngine& engine, std::unique_ptr<core::fs::FolderLock> lock);

// One mirror per output folder, and none in a folder inside or around a
// running mirror's: the lock a run holds from its start to its end, or the
// error naming the mirror that stands in the way (the message names the
// folder asked for). A file system that cannot lock gives no lock (logged)
// and the run goes ahead.
core::Result<std::unique_ptr<core::fs::FolderLock>, core::CoreError> lock_output_folder(
    const core::fs::ConfinedFolder& folder, const std::filesystem::path& shown);
// The same, with the holder as a value for a front end that says it in its
// own words.
core::Result<std::unique_ptr<core::fs::FolderLock>, core::fs::FolderLockHolder> take_output_lock(
    const core::fs::ConfinedFolder& folder);
std::string output_in_use_message(const std::filesystem::path& folder, std::int64_t pid);

// Figures of a run beyond its report, for benchmarks.
struct MirrorRunStats {
  std::chrono::nanoseconds longest_checkpoint_lock{0};
  std::chrono::nanoseconds convert_time{0};
  // URLs without a record whose names were looked for on disk.
  std::uint64_t unrecorded_looks = 0;
};

// The errors of the start: a renderer asked for and not given, an output
// folder that cannot be made or that another mirror holds, an HTTP client
// that cannot be set up. Once started, a run ends with its report, except
// when the output folder fails it (a full disk, a read-only or failing file
// system): the run then stops at once, saves what it can, and returns the
// error (kOutputFailedPrefix and the failure, naming the path).
core::async::Awaitable<core::Result<MirrorReport, core::CoreError>> run_mirror(
    const MirrorEngine& engine, MirrorEventSink& sink, std::shared_ptr<CancelSignal> cancel,
    core::async::BlockingPool& blocking, MirrorRunStats* stats = nullptr);

// The cause of run_mirror's error: every error of a run that carries the
// system's code is its output folder's (it could not be made, or a write
// into it failed the run), so output_unwritable; else other.
FailureCause run_failure_cause(const core::CoreError& error);

inline constexpr std::string_view kOutputFailedPrefix = "the mirror stopped: cannot write to the output folder: ";

inline constexpr std::string_view kNoRendererMessage =
    "use_renderer is set but no PageRenderer was provided";

}  // namespace quarnel::mirror
