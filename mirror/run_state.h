// The state of one mirror run, created afresh at its start and dropped at
// its end, and the engine steps that work on it. Internal to the engine.
//
// Everything in EngineState is read and changed only under `lock`, a plain
// mutex held for short in-memory work and file-existence look-ups, never
// across a wait, a document read or an event. The robots lock, the pacers'
// locks, the sitemap list's lock and the checkpoint time's lock are separate
// and never taken while `lock` is held.
//
// The state journal records what changed since the state file was last
// written, so a checkpoint copies only the changes under the lock; the
// saver keeps its own copy of the rest.
#pragma once

#include <boost/asio/any_io_executor.hpp>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/async/blocking_pool.h"
#include "core/async/semaphore.h"
#include "core/async/wait_list.h"
#include "core/encoding/encoding.h"
#include "core/fs/confined_folder.h"
#include "core/robots/robots_rules.h"
#include "fetch/http_transport.h"
#include "mirror/engine.h"
#include "mirror/events.h"
#include "mirror/failure_cause.h"
#include "mirror/links.h"
#include "mirror/mirror_client.h"
#include "mirror/pacing.h"
#include "mirror/part_hash.h"
#include "mirror/paths.h"
#include "mirror/state.h"

namespace quarnel::mirror {

using FilePtr = std::shared_ptr<const FileEntry>;

// What changed in the engine state since the last snapshot for the state
// file. `full` asks for a complete copy (at the start and after the queue
// was reordered).
struct StateJournal {
  bool full = true;
  std::vector<std::string> changed_files;
  std::vector<std::string> changed_redirects;
  std::vector<std::string> new_seen;
  std::vector<Item> pushed_back;
  std::size_t popped_front = 0;
};

struct EngineState {
  std::deque<Item> queue;
  std::vector<FailureRecord> failures;
  std::vector<FailureRecord> links_cut;
  std::vector<FailureRecord> start_skipped;
  std::unordered_set<std::string> seen;
  std::set<std::pair<std::string, bool>> rejected;
  std::unordered_map<std::string, FilePtr> files;
  std::unordered_map<std::string, std::string> redirects;
  PathRegistry paths;
  std::map<std::uint64_t, Item> in_flight;
  std::uint64_t files_saved = 0;
  std::uint64_t files_skipped = 0;
  std::uint64_t files_unchanged = 0;
  std::uint64_t files_failed = 0;
  std::uint64_t bytes_downloaded = 0;
  bool quota_reached = false;
  bool dirty = false;
  StateJournal journal;

  // Every change to files, redirects, seen and the queue goes through these
  // so that the journal sees it.
  void put_file(FileEntry entry);
  void put_redirect(std::string from, std::string to);
  bool insert_seen(const std::string& key);
  void push_back(Item item);
  Item pop_front();
  // The interrupted items go first: the saver copies the queue again.
  void push_front_all(std::vector<Item> items);
};

// A snapshot of the changes, taken under the lock.
struct StateDelta {
  bool full = false;
  bool finished = false;
  std::vector<FilePtr> files;  // with `full`: every entry
  std::vector<std::pair<std::string, std::string>> redirects;
  std::vector<std::string> new_seen;
  std::vector<Item> pushed_back;  // with `full`: the whole queue
  std::size_t popped_front = 0;
  std::vector<Item> in_flight;
  std::uint64_t bytes_downloaded = 0;
};

// Builds the state file's text from successive deltas; owned by the run
// loop, which saves one snapshot at a time. It holds the files' records,
// shared with the engine state, and renders them as it writes, so the
// state costs no second copy in memory.
class StateSaver {
 public:
  explicit StateSaver(std::vector<std::string> seeds);
  void apply(StateDelta delta);
  // The whole text, in pieces of about `piece` bytes handed to `out` in
  // order; false as soon as `out` answers false.
  bool write(const std::function<bool(std::string_view)>& out, std::size_t piece = 1 << 20) const;
  std::string text() const;

 private:
  std::vector<std::string> seeds_;
  bool finished_ = false;
  std::unordered_map<std::string_view, FilePtr> files_;  // keyed by the record's own url
  std::map<std::string, std::string> redirects_;
  std::deque<std::string> queue_;  // item JSON
  std::string seen_;               // the seen array's members, comma-separated
  std::vector<std::string> in_flight_;
  std::uint64_t bytes_downloaded_ = 0;
};

// What one origin's robots.txt says for the run (core/robots/robots_answer.h).
struct RobotsEntry {
  std::optional<core::robots::RobotsRules> rules;  // none: everything allowed, unless disallow_all
  bool disallow_all = false;
  // With disallow_all: why, for the failed items ("robots.txt of
  // http://h answered 503").
  std::string why;
};

// One origin's robots.txt in a run: fetched by the first download that asks
// for it while the others of that origin wait on `fill_lock`; once set,
// `entry` never changes.
struct RobotsSlot {
  core::async::AsyncMutex fill_lock;
  std::optional<RobotsEntry> entry;  // set under fill_lock
};

// Whether one URL may be fetched, and when not and it is no rule of the
// file that refuses it, why.
struct RobotsCheck {
  bool allowed = true;
  std::string reason;  // "disallowed by robots.txt", or its answer when that disallows all
  // robots.txt gave no usable answer (none, a server error, a body broken
  // off): the item fails rather than being skipped.
  bool failed = false;
};

// The run's jobs on the blocking pool. A download abandoned at the
// wind-down stops waiting for its job at once while the job runs on, on the
// run's folder: the run ends only after the last of them.
class PoolJobs {
 public:
  void enter() {
    std::lock_guard lock(list_.mutex());
    ++count_;
  }
  void leave() {
    std::lock_guard lock(list_.mutex());
    if (--count_ == 0) list_.wake_all_locked();
  }
  core::async::Awaitable<void> idle() {
    std::function<bool()> ready = [this] { return count_ == 0; };
    co_await list_.wait(std::move(ready));
  }

 private:
  core::async::WaitList list_;
  std::size_t count_ = 0;
};

struct RunState {
  const MirrorEngine& engine;
  MirrorEventSink& sink;
  std::shared_ptr<CancelSignal> cancel;
  core::async::BlockingPool& blocking;
  boost::asio::any_io_executor strand;
  std::unique_ptr<fetch::HttpTransport> transport;
  std::filesystem::path output_dir;
  core::fs::ConfinedFolder folder;
  SteadyClock::time_point start_time;
  RequestPacer pacer;
  RateLimiter limiter;
  std::string agent;  // the robots agent name

  // Held around the map alone, never across a fetch: a slow robots.txt
  // holds only its own origin's downloads, in its slot.
  std::mutex robots_lock;
  std::unordered_map<std::string, std::shared_ptr<RobotsSlot>> robots;  // under robots_lock

  std::mutex sitemap_lock;
  std::vector<std::string> sitemap_list;

  std::mutex checkpoint_lock;
  SteadyClock::time_point last_checkpoint;
  // At least 3 s, and long enough that writing the state takes a small
  // share of the run however large the state grows.
  SteadyClock::duration checkpoint_period = std::chrono::seconds(3);

  // Set at the wind-down: a download that wakes afterwards records nothing.
  bool abandoned = false;

  // Shared with the jobs themselves, which leave after the run has woken.
  std::shared_ptr<PoolJobs> pool_jobs = std::make_shared<PoolJobs>();
  // Part files a download dropped; a job still running when it did so may
  // have made the file again, so the wind-down drops them once more.
  std::mutex dropped_lock;
  std::vector<std::string> dropped_parts;

  std::mutex lock;  // the engine lock
  EngineState state;
  // Whether the output folder may hold a file that no record describes.
  // Not when it held nothing but the engine's own files at the start:
  // every file in it is then this run's, recorded or registered, and a URL
  // without a record has no file to look for on disk.
  bool unrecorded_files = true;

  MirrorRunStats stats;

  // The first failure of the output folder that ends the run
  // (ends_the_run); from then on no work is handed out.
  void fail_output(const core::CoreError& error) {
    std::lock_guard guard(output_failure_lock_);
    if (!output_failure_) output_failure_ = error;
  }
  std::optional<core::CoreError> output_failure() const {
    std::lock_guard guard(output_failure_lock_);
    return output_failure_;
  }
  bool output_failed() const {
    std::lock_guard guard(output_failure_lock_);
    return output_failure_.has_value();
  }

  RunState(const MirrorEngine& engine, MirrorEventSink& sink, std::shared_ptr<CancelSignal> cancel,
           core::async::BlockingPool& blocking, boost::asio::any_io_executor strand,
           std::unique_ptr<fetch::HttpTransport> transport, core::fs::ConfinedFolder folder);

  const MirrorOptions& options() const { return engine.options; }

 private:
  mutable std::mutex output_failure_lock_;
  std::optional<core::CoreError> output_failure_;
};

// Whether a failure to write into the output folder ends the run rather
// than one file: no space or quota left, a read-only or failing file
// system. Every later write would fail the same way.
bool ends_the_run(const std::error_code& code);

// run_blocking for the run's own jobs, counted in pool_jobs until each has
// run (or was refused by the pool).
template <class F>
auto in_pool(RunState& run, F job) {
  struct Leave {
    std::shared_ptr<PoolJobs> jobs;
    ~Leave() { jobs->leave(); }
  };
  run.pool_jobs->enter();
  std::shared_ptr<Leave> leave(new Leave{run.pool_jobs});
  return core::async::run_blocking(run.blocking,
                                   [job = std::move(job), leave = std::move(leave)]() mutable { return job(); });
}

// --- State file (partial downloads, restore, checkpoints) -----------------

// ".quarnel-parts/<16 hex digits>.part" for the URL's key.
std::string part_file_path(const core::Url& url);
std::string part_file_name(std::string_view key);

// Which version of a file a part file holds a piece of: the validators of
// the answer its bytes came from, kept beside it so that a continuation
// asks for the rest of that version only (If-Range) and never joins two
// versions. A part file whose validators prove nothing is not continued
// but fetched afresh.
struct PartValidator {
  std::optional<std::string> etag;
  std::optional<std::string> last_modified;
  std::optional<std::uint64_t> total;  // the whole file's size
  // The Date of the answer that gave last_modified: whether that date can
  // tell one version from the next (a weak date cannot).
  std::optional<std::string> date;
  friend bool operator==(const PartValidator&, const PartValidator&) = default;
};
// Whether a Last-Modified received with `date` is a strong validator: at
// least one second before the Date of the same answer, so no later change
// can share it. Without a Date it is weak.
bool last_modified_is_strong(const std::optional<std::string>& last_modified,
                             const std::optional<std::string>& date);
// The If-Range value: a strong entity tag, else a strong modification
// date; none when the validators prove nothing (the part file cannot be
// continued, and no Range is sent).
std::optional<std::string> if_range_value(const PartValidator& validator);
// Whether an answer proves that it is the version `stored` names: no
// validator or size of the answer differs from the stored one, and a
// strong entity tag equal to the stored one, or a modification date equal
// to a stored strong one, ties them. Every decision to join an answer to a
// part file, or to take a local copy for the server's whole file, asks it.
bool is_part_version(const PartValidator& stored, const PartValidator& answer);
// The part file's name followed by ".validator".
std::string part_validator_path(std::string_view part);
// What the validator beside a part file says of it now: the version its
// bytes are of, and how many of its first bytes are known to be that
// version's.
struct PartDescription {
  // Proves nothing (no field set) when the part file is not the one the
  // validator was written beside.
  PartValidator version;
  std::uint64_t known_bytes = 0;
  // The hash of those bytes, to go on with as the part file grows.
  PartHash written;
};
// The validator beside `part`, as far as it describes the part file now:
// none when missing or unreadable; one that proves nothing when the part
// file is not the one it was last written beside. Writes after the
// validator only add to the part file and move its time on, so a part file
// that no longer holds, up to the size written in the validator, the bytes
// written to it then (the hash of all of them tells), that is smaller,
// larger than the whole file, or older, holds bytes put there by another
// hand; so does one whose validator an older version wrote, which vouched
// for its last bytes only. Bytes past that size are not known to be the
// version's.
std::optional<PartDescription> read_part_validator(const core::fs::ConfinedFolder& folder, std::string_view part);
// Writes `validator` beside `part`, with the part file's size, its
// modification time and `written`, the hash of every byte written to it,
// kept up as they were written (PartHash). A part file whose size is not
// the size `written` hashed gets a validator that proves nothing.
core::fs::FsStatus write_part_validator(const core::fs::ConfinedFolder& folder, std::string_view part,
                                        const PartValidator& validator, const PartHash& written);
// Whether `folder` holds nothing but a mirror's own files (its state file
// and parts folder): no file a mirror saved, nor anyone else's.
bool holds_no_saved_files(const core::fs::ConfinedFolder& folder);
// What a stopped run left in the parts folder that no later run reads: the
// temporaries of the convert-links pass and, unless downloads are to be
// continued, the partial downloads. Undo logs stay. Called when no
// download or pass of the run is at work; failures are ignored.
void remove_stale_part_files(const core::fs::ConfinedFolder& folder, bool keep_partial_downloads);
// The names in the parts folder whose ending is `ending`; none without the folder.
std::vector<std::string> part_folder_names(const core::fs::ConfinedFolder& folder, std::string_view ending);
// The state file of `folder`, or none (missing, unreadable, malformed, other
// version). Its file entries are read one by one: one that does not read
// (a newer version's kind, say) is left out and the others kept.
std::optional<State> read_state_json(const core::fs::ConfinedFolder& folder);
std::optional<State> read_state_text(std::string_view text);
void load_mirror_state(RunState& run);
// Takes what changed under the engine lock; `finished` for the file.
StateDelta take_state_delta(RunState& run, bool finished);
core::async::Awaitable<void> checkpoint_mirror_state(RunState& run, StateSaver& saver);
// True when the file was written.
core::async::Awaitable<bool> save_mirror_state(RunState& run, StateSaver& saver, bool finished);
// Whether the checkpoint period has passed (and restarts it when it has).
bool checkpoint_due(RunState& run);

// --- Queue, filter and path steps ---------------------------------------

// A link of a page: its absolute URL and the flag byte (kLinkRequisite,
// kLinkRelative).
struct QueueLink {
  core::Url url;
  std::uint8_t flags = 0;
  std::string key;  // url_key(url), when already known
};

// `charset`: the encoding `page_url` was read in (ExtractedLinks::charset),
// kept on each item it queues for a style sheet among them.
void update_mirror_queue(RunState& run, const Item& parent, const core::Url& page_url,
                         const std::vector<QueueLink>& links, bool nofollow,
                         std::string_view charset = {});

// The encoding of the page that queued `item` (Item::referer_charset), if
// known.
std::optional<core::Encoding> referer_encoding(const Item& item);

struct LocalCopy {
  enum class Kind : std::uint8_t { none, recorded, found } kind = Kind::none;
  std::string path;
  std::optional<FileEntry> entry;  // with `recorded`
  // With `found`: the kind its name was given for (the .html or .css that
  // adjust_extension appends), when the name tells.
  std::optional<FileKind> file_kind;
};
// A recorded copy is one whose file still has the recorded size; a file
// at the URL's name that no record describes (not recorded, or changed
// since) is `found`. A folder's directory index and the folder
// (directory_index_twin) share the record of either.
LocalCopy find_local_copy(RunState& run, const core::Url& url);
// Without an entry the file's kind comes from `found_kind`, else its name,
// else a look at its first bytes, and its links are read from it.
core::async::Awaitable<void> record_file_and_queue_links(RunState& run, const Item& item,
                                                         const core::Url& page_url,
                                                         const std::string& path,
                                                         std::optional<FileEntry> entry,
                                                         std::optional<FileKind> found_kind = std::nullopt);
void note_file_saved(RunState& run, const std::string& url, const std::string& path,
                     std::uint64_t bytes);
// A document of `size` bytes whose links were read to `limit` only: logged
// as a warning and listed in the run's report.
void note_links_cut(RunState& run, const std::string& url, std::uint64_t limit, std::uint64_t size);

// The links of a file as the state keeps them (URL key, flags), and back
// (texts that do not parse are dropped).
std::vector<std::pair<std::string, std::uint8_t>> link_pairs(const ExtractedLinks& links);
std::vector<QueueLink> queue_links(const ExtractedLinks& links);
// The same with the keys of `pairs` (link_pairs of the same links).
std::vector<QueueLink> queue_links(const ExtractedLinks& links,
                                   const std::vector<std::pair<std::string, std::uint8_t>>& pairs);
std::vector<QueueLink> queue_links(const std::vector<std::pair<std::string, std::uint8_t>>& pairs);

// --- Requests, robots, downloads -------------------------------------------

fetch::TransportRequest build_mirror_request(const RunState& run, const core::Url& url,
                                             const Item& item);
std::string robots_key(const core::Url& url);
std::string robots_agent_name(std::string_view user_agent);
core::async::Awaitable<RobotsCheck> load_robots(RunState& run, const core::Url& url);
// The robots file of the URL's origin, fetched once per run: the first
// caller fetches it, later callers for that origin wait for it, callers for
// other origins go on.
core::async::Awaitable<const RobotsEntry*> robots_entry(RunState& run, const core::Url& url);
// A bounded fetch's body: at most `limit` bytes, the start of a longer one
// kept and `cut` set, with its whole size when the server announced it.
struct LimitedBody {
  std::string bytes;
  bool cut = false;
  std::optional<std::uint64_t> size;
};
// The body, or why none came: the last answer's status (0 when no answer
// came) and what went wrong ("HTTP 500 Internal Server Error", the request's
// error, "more than 3 redirects").
struct LimitedFetch {
  std::optional<LimitedBody> body;
  std::uint16_t status = 0;
  std::string failure;
};
core::async::Awaitable<LimitedFetch> fetch_limited(RunState& run, const core::Url& url, std::uint64_t limit,
                                                   std::uint32_t redirect_limit);
core::async::Awaitable<void> seed_from_sitemaps(RunState& run);

struct AttemptError {
  AttemptError(std::string text, std::optional<std::chrono::milliseconds> after, bool retry,
               std::error_code code = {})
      : message(std::move(text)), retry_after(after), retryable(retry), system_error(code),
        cause(code ? FailureCause::file_error : FailureCause::other) {}
  std::string message;
  std::optional<std::chrono::milliseconds> retry_after;
  bool retryable = false;
  // The system's code of a file error, for ends_the_run.
  std::error_code system_error;
  // Why, for the failure record; a file error by default when the system
  // gave a code.
  FailureCause cause = FailureCause::other;
  std::uint16_t status = 0;  // the server's, for http_status
  AttemptError&& because(FailureCause why, std::uint16_t answered = 0) && {
    cause = why;
    status = answered;
    return std::move(*this);
  }
};

struct DownloadOutcome {
  enum class Kind : std::uint8_t { saved, skipped, unchanged, failed, cancelled } kind;
  std::string message;
  // A failure's cause and figures (AttemptError's).
  FailureCause cause = FailureCause::other;
  std::uint16_t status = 0;
  std::error_code system_error;
  // A failure whose error page was kept as the file (content on error).
  bool content_saved = false;
  // A skip of a document that was fetched and read for its links: it was
  // reached, though not kept.
  bool read_for_links = false;
  static DownloadOutcome saved() { return {Kind::saved, {}}; }
  static DownloadOutcome skipped(std::string m, FailureCause why = FailureCause::other) {
    return {Kind::skipped, std::move(m), why};
  }
  static DownloadOutcome unchanged(std::string m) { return {Kind::unchanged, std::move(m)}; }
  static DownloadOutcome failed(std::string m, FailureCause why = FailureCause::other, std::uint16_t answered = 0) {
    return {Kind::failed, std::move(m), why, answered, {}};
  }
  static DownloadOutcome failed(AttemptError error) {
    return {Kind::failed, std::move(error.message), error.cause, error.status, error.system_error};
  }
  static DownloadOutcome cancelled() { return {Kind::cancelled, {}}; }
  static DownloadOutcome read_only_for_links(std::string m) {
    DownloadOutcome out = skipped(std::move(m));
    out.read_for_links = true;
    return out;
  }
  // An error status whose page was kept as the file.
  static DownloadOutcome failed_content_saved(std::string m, std::uint16_t answered) {
    DownloadOutcome out = failed(std::move(m), FailureCause::http_status, answered);
    out.content_saved = true;
    return out;
  }
};

// The record of a failed file, with its cause's code and figures.
FailureRecord failure_record(const std::string& url, const DownloadOutcome& outcome);
// A request that brought no answer, as an attempt's error: its message
// (describe_request_error) and the cause its kind names.
AttemptError request_error(const fetch::SendError& error, bool retry);

core::async::Awaitable<DownloadOutcome> download_file(RunState& run, const Item& item);

// The answer handed to save_download.
struct SaveInput {
  const Item& item;
  const core::Url& page_url;
  fetch::StreamedResponse& response;
  std::optional<std::string> content_type;
  std::optional<std::string> etag;
  std::optional<std::string> last_modified;
  std::uint16_t status = 0;
  std::uint64_t resume_offset = 0;
  std::optional<std::uint64_t> expected_total;
  bool traversal_only = false;
  bool error_content = false;
  // A validator file lies beside the part file (of the version continued,
  // or of an older one to drop before the part file is written afresh).
  bool validator_on_disk = false;
  // A 206: the file's size its Content-Range names. The file is whole only
  // when the part file reaches it.
  std::optional<std::uint64_t> range_total;
  // The version the part file holds once written (the one continued, or
  // this answer's), kept beside it with -c; a piece short of the file is
  // continued only when it proves a version (if_range_value).
  std::optional<PartValidator> version;
  // With a resume offset and -c: the hash of the part file's bytes up to
  // it, which the writes go on with.
  std::optional<PartHash> written;
};

using AttemptResult = std::variant<DownloadOutcome, AttemptError>;
// A 206 short of the file: the part file holds the file's first `next`
// bytes, of a version that can be proven, and the rest is to be asked for.
struct PartialAnswer {
  std::uint64_t next = 0;
  // With -c: the hash of those bytes, for the next piece to go on with.
  std::optional<PartHash> written;
};
using SaveResult = std::variant<DownloadOutcome, AttemptError, PartialAnswer>;
core::async::Awaitable<SaveResult> save_download(RunState& run, SaveInput input);

// "incomplete partial content: 65536 of 4194304 bytes": a file that came
// in pieces stopped short of its size.
std::string incomplete_message(std::uint64_t have, std::uint64_t total);
// "HTTP 404 Not Found".
std::string http_status_text(std::uint16_t status);
std::string describe_request_error(const fetch::SendError& error);
std::optional<std::string> strip_bytes_unit(const std::optional<std::string>& value);
// "bytes first-last/total", the total "*" when unknown; none when malformed
// or when the range does not lie within the total.
struct ContentRange {
  std::uint64_t first = 0;
  std::uint64_t last = 0;
  std::optional<std::uint64_t> total;
  friend bool operator==(const ContentRange&, const ContentRange&) = default;
};
std::optional<ContentRange> parse_content_range(const std::optional<std::string>& value);
std::optional<std::uint64_t> parse_u64_decimal(std::string_view text);
bool is_local_copy_current(const core::fs::ConfinedFolder& folder, const std::string& path,
                           const std::optional<FileEntry>& entry,
                           const std::optional<std::string>& etag,
                           const std::optional<std::string>& last_modified,
                           std::optional<std::uint64_t> exact_length);
// A header value kept only when it is visible ASCII text (and tabs).
std::optional<std::string> visible_header(const fetch::HeaderPairs& headers,
                                          std::string_view name);
std::optional<std::uint64_t> exact_body_length(const fetch::HeaderPairs& headers);

// --- Convert-links pass --------------------------------------------------------

struct ConvertInput {
  std::vector<FilePtr> documents;
  LinkTargets targets;
  bool backup_converted = false;
};
struct ConvertedDocument {
  std::string url;
  std::uint64_t size = 0;
};
struct ConvertResult {
  std::vector<ConvertedDocument> converted;
  // The batch's undo log, to drop once the state file records these
  // documents as converted.
  std::optional<std::string> undo;
  // A failure of the output folder that ends the run; the batch stopped there.
  std::optional<core::CoreError> output_failure;
};
// ".quarnel-parts/convert-<batch>.undo".
std::string undo_log_path(std::size_t batch);
// The documents of one batch, whose downloaded texts go to `undo_log`.
ConvertResult convert_documents(const core::fs::ConfinedFolder& folder, std::span<const FilePtr> documents,
                                const LinkTargets& targets, bool backup_converted, const std::string& undo_log);
ConvertResult convert_documents(const core::fs::ConfinedFolder& folder, const ConvertInput& input);

// What a run stopped during the convert-links pass left: each document of
// `files` not recorded as converted whose downloaded text an undo log holds
// gets it back (its time kept), and every undo log goes. Without `files`
// (no state) the logs only go.
void restore_from_undo_logs(const core::fs::ConfinedFolder& folder, const std::vector<FileEntry>* files);

}  // namespace quarnel::mirror
