/*
 * Decides at start-up whether this copy can update itself, hands over to an installer staged
 * earlier if that one can be started, and otherwise runs checks on background threads. Timed and
 * manual checks both go through run_check, which puts the outcome in the guarded fields, saves it
 * and then tells the listener. Its caller must first move the state to checking, since that keeps
 * a second check out. Saving and notifying lock mutex_ themselves, so they are called with it
 * released.
 */
#include "updater/updater.h"

#include <system_error>

#include <spdlog/spdlog.h>

#include "core/async/thread_start.h"
#include "core/text/ascii.h"
#include "updater/apply_update.h"
#include "updater/update_state_file.h"
#include "updater/version.h"

namespace quarnel::updater {
namespace fs = std::filesystem;
namespace {

// Past the year 9999 a stored time shows as that year's last second, so a
// corrupt number cannot break the formatting of the status.
constexpr std::uint64_t kLastShownSecond = 253402300799;
// What the updater's threads are named by when they cannot start.
constexpr std::string_view kLoopThread = "the daily update check";
constexpr std::string_view kCheckThread = "the update check";

bool same_file_name(std::string_view a, std::string_view b, const UpdatePlatform& platform) {
  return platform.case_insensitive_names ? core::text::ascii_iequals(a, b) : a == b;
}

}  // namespace

bool automatic_check_due(bool auto_check, std::uint8_t failed_attempts, bool busy,
                         std::optional<std::uint64_t> last_check, std::optional<std::uint64_t> now_unix) {
  // The failure count is saved with the state, so a restart does not lift this stop. A check that
  // ends without a failure, such as a manual one, sets it back to 0.
  if (!auto_check || failed_attempts >= kMaxFailedInARow || busy) return false;
  if (!last_check) return true;
  if (!now_unix) return false;
  // The comparison keeps the unsigned subtraction from wrapping when the clock was set back. With
  // a last check at 1700000000, the time 1700086399 gives 86399 and is not due; one second later
  // is.
  const std::uint64_t elapsed = *now_unix >= *last_check ? *now_unix - *last_check : 0;
  return elapsed >= kCheckEverySeconds;
}

std::optional<fs::path> installed_update_dir(const fs::path& data_dir, const UpdatePlatform& platform,
                                             const std::optional<fs::path>& program) {
  if (!program) return std::nullopt;
  if (!same_file_name(program->filename().string(), platform.program_file, platform)) return std::nullopt;
  std::error_code ec;
  // With the error code overload, a path that cannot be examined counts as absent instead of
  // throwing.
  if (!fs::is_regular_file(program->parent_path() / platform.console_file, ec)) return std::nullopt;
  return data_dir / "update";
}

StartedUpdater start_updater(UpdaterSettings settings) {
  if (settings.feed_url.empty() || settings.key_text.empty()) return {nullptr, UpdaterAbsence::feed_not_configured};
  const auto key = parse_update_key(settings.key_text);
  if (!key) return {nullptr, UpdaterAbsence::key_invalid};
  const auto program = settings.program_path ? settings.program_path : running_program_path();
  const auto update_dir = installed_update_dir(settings.data_dir, *settings.platform, program);
  if (!update_dir) return {nullptr, UpdaterAbsence::not_installed};
  // Loading can move a broken state file aside, so it comes after the test that turns away a copy
  // that is not installed.
  const Persisted stored = load_update_state(settings.data_dir);
  // A staged version that is not newer was installed meanwhile (or is
  // junk); one recorded without its length and digest cannot be verified.
  std::optional<StagedInstaller> staged = staged_installer(stored);
  if (staged) {
    const auto version = parse_version(staged->version);
    const auto running = parse_version(settings.running_version);
    if (!version || !running || !is_newer_version(*version, *running)) staged.reset();
  }
  if (apply_pending_update(*update_dir, *settings.platform, settings.start_process, staged,
                           settings.running_version)) {
    // The installer installs the new version and starts the program again.
    settings.end_process();
    // Reached only when end_process returns, which the default, std::exit, does not.
    return {nullptr, UpdaterAbsence::installer_started};
  }
  // What start-up removed is no longer staged.
  std::error_code ec;
  if (staged && !fs::is_regular_file(*update_dir / installer_file_name(*settings.platform, staged->version), ec)) {
    staged.reset();
  }
  auto client = HttpClient::build("Quarnel/" + settings.running_version);
  if (!client) return {nullptr, UpdaterAbsence::no_http_client};
  // Takes its copies before the next statement moves the settings away.
  FeedSource feed{settings.feed_url, *key, settings.running_version, settings.platform};
  // The constructor is private, so make_shared could not call it. Shared ownership is required
  // because check_now uses shared_from_this.
  std::shared_ptr<Updater> updater(new Updater(std::move(settings), *update_dir, std::move(feed), std::move(*client),
                                               stored, std::move(staged)));
  (void)updater->save();
  // The loop holds the updater: it lives as long as the program. Without
  // it there are no automatic checks, but checks asked for still run.
  auto loop = core::async::start_thread(kLoopThread, [self = updater] { self->check_loop(); });
  if (loop) {
    updater->loop_ = std::move(*loop);
  } else {
    spdlog::warn("{}", loop.error());
  }
  return {std::move(updater), std::nullopt};
}

Updater::Updater(UpdaterSettings settings, fs::path update_dir, FeedSource feed, HttpClient client,
                 const Persisted& stored, std::optional<StagedInstaller> staged)
    : settings_(std::move(settings)), update_dir_(std::move(update_dir)), feed_(std::move(feed)),
      client_(std::move(client)) {
  auto_ = stored.auto_check;
  if (stored.last_check_unix != 0) last_check_ = stored.last_check_unix;
  staged_ = std::move(staged);
  failed_attempts_ = stored.failed_attempts;
  unknown_keys_ = stored.unknown_keys;
  // This keeps the record as the file had it, while staged_ may have been cleared by
  // start_updater. The first save sees the difference and removes the outdated installer from the
  // file.
  saved_ = stored;
}

Updater::~Updater() {
  // The loop thread owns a reference to the updater, so the last one may be dropped on that very
  // thread, which cannot join itself. Destroying a std::thread that is still joinable would
  // terminate the program.
  if (loop_.joinable()) loop_.detach();
}

std::optional<std::uint64_t> Updater::now_unix() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  if (seconds < 0) return std::nullopt;
  return static_cast<std::uint64_t>(seconds);
}

UpdateStatus Updater::update_status() const {
  std::lock_guard lock(mutex_);
  UpdateStatus status;
  status.available = available_;
  if (state_.phase == UpdatePhase::failed) status.failure = state_.failure;
  status.state = state_;
  if (last_check_) {
    const std::uint64_t shown = std::min(*last_check_, kLastShownSecond);
    status.last_check = std::chrono::sys_seconds(std::chrono::seconds(static_cast<std::int64_t>(shown)));
  }
  status.auto_check = auto_;
  return status;
}

bool Updater::auto_check() const {
  std::lock_guard lock(mutex_);
  return auto_;
}

void Updater::notify_listener() {
  std::shared_ptr<const std::function<void()>> listener;
  {
    std::lock_guard lock(mutex_);
    // The shared pointer keeps the function alive while it runs, even if set_listener replaces it
    // meanwhile. With the lock released, the listener can call update_status without a deadlock.
    listener = listener_;
  }
  if (listener && *listener) (*listener)();
}

std::error_code Updater::save() {
  // One save at a time, so that each starts from what the last one wrote.
  std::lock_guard one(save_mutex_);
  Persisted copy;
  Persisted base;
  {
    std::lock_guard lock(mutex_);
    copy.auto_check = auto_;
    copy.last_check_unix = last_check_.value_or(0);
    record_staged_installer(copy, staged_);
    copy.failed_attempts = failed_attempts_;
    copy.unknown_keys = unknown_keys_;
    base = saved_;
  }
  auto written = save_update_state_changes(settings_.data_dir, base, copy);
  // saved_ stays as it was after a failure, so the next save still sees the same differences and
  // tries them again.
  if (!written) return written.error();
  std::lock_guard lock(mutex_);
  // What another program saved meanwhile is this one's from now on.
  if (copy.auto_check == auto_) auto_ = written->auto_check;
  if (copy.last_check_unix == last_check_.value_or(0) && written->last_check_unix != 0) {
    last_check_ = written->last_check_unix;
  }
  // A live field that no longer equals its copy was changed during the write and wins. If the
  // count was copied as 1 and a check raised it to 2 meanwhile, 2 stays, and the next save writes
  // it because saved_ holds 1.
  if (copy.failed_attempts == failed_attempts_) failed_attempts_ = written->failed_attempts;
  unknown_keys_ = written->unknown_keys;
  saved_ = std::move(*written);
  return {};
}

void Updater::set_listener(std::function<void()> listener) {
  auto shared = std::make_shared<const std::function<void()>>(std::move(listener));
  std::lock_guard lock(mutex_);
  listener_ = std::move(shared);
}

std::error_code Updater::set_auto(bool value) {
  {
    std::lock_guard lock(mutex_);
    if (auto_ == value) return {};
    auto_ = value;
  }
  const std::error_code saved = save();
  if (saved) {
    std::lock_guard lock(mutex_);
    // The early return ruled out an equal value, so the opposite is what the flag held before.
    auto_ = !value;
  }
  notify_listener();
  return saved;
}

std::filesystem::path Updater::state_file() const { return settings_.data_dir / kStateFileName; }

bool Updater::check_now() {
  UpdateState before;
  {
    std::lock_guard lock(mutex_);
    if (state_.busy() || stopping_) return false;
    before = state_;
    state_ = UpdateState{UpdatePhase::checking, {}};
    // Counted under the same lock that tests stopping_: a stop() that came earlier keeps this
    // check out, and one that comes later waits for it.
    ++running_checks_;
  }
  notify_listener();
  // The captured pointer keeps the updater alive for the detached thread, whose end is seen only
  // through running_checks_.
  auto started = core::async::start_thread(kCheckThread, [self = shared_from_this()] {
    self->run_check();
    std::lock_guard lock(self->mutex_);
    --self->running_checks_;
    self->wake_.notify_all();
  });
  if (!started) {
    // No check runs: it is not counted, so that stop() does not wait for
    // it, and the state is the one before.
    spdlog::warn("{}", started.error());
    {
      std::lock_guard lock(mutex_);
      --running_checks_;
      state_ = before;
      wake_.notify_all();
    }
    notify_listener();
    return false;
  }
  started->detach();
  return true;
}

bool Updater::apply_staged_update() {
  std::optional<StagedInstaller> staged;
  {
    std::lock_guard lock(mutex_);
    if (state_.phase != UpdatePhase::ready) return false;
    // Works on a copy, so that verifying the file and starting the installer happen without the
    // lock.
    staged = staged_;
  }
  // The file may have changed since it was staged.
  if (!keep_only_verified_installer(update_dir_, *settings_.platform, staged, feed_.running_version)) return false;
  return apply_update(update_dir_, *settings_.platform, settings_.start_process);
}

void Updater::run_check() {
  CheckOutcome outcome = check_for_update(client_, feed_, update_dir_, [this] {
    {
      std::lock_guard lock(mutex_);
      state_ = UpdateState{UpdatePhase::downloading, {}};
    }
    notify_listener();
  });
  // The staged file's length and digest, for start-up to check it by.
  std::optional<StagedInstaller> staged;
  if (const auto* found = std::get_if<AvailableUpdate>(&outcome)) {
    const fs::path file = update_dir_ / installer_file_name(*settings_.platform, found->version);
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    const auto digest = ec ? std::nullopt : file_sha256(file);
    // An installer that cannot be read back turns the outcome into a failure, so the ready state
    // is not reached without a recorded digest.
    if (digest) staged = StagedInstaller{found->version, size, *digest};
    else outcome = Failure{UpdateFailure::network, file.string() + ": cannot be read back"};
  }
  {
    std::lock_guard lock(mutex_);
    last_check_ = now_unix();
    // The state file uses 0 for never checked, so a clock reading of exactly 0 is held as none.
    if (last_check_ == 0u) last_check_.reset();
    if (const auto* failed = std::get_if<Failure>(&outcome)) {
      // Wrapping from 255 to 0 would let timed checks start again. A failure leaves staged_ and
      // available_ from an earlier check in place.
      if (failed_attempts_ < 255) ++failed_attempts_;
      state_ = UpdateState{UpdatePhase::failed, std::string(failure_code(failed->kind))};
    } else if (const auto* found = std::get_if<AvailableUpdate>(&outcome)) {
      staged_ = std::move(staged);
      available_ = *found;
      failed_attempts_ = 0;
      state_ = UpdateState{UpdatePhase::ready, {}};
    } else {
      available_.reset();
      staged_.reset();
      failed_attempts_ = 0;
      state_ = UpdateState{UpdatePhase::idle, {}};
    }
  }
  (void)save();
  notify_listener();
}

void Updater::check_loop() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    if (automatic_check_due(auto_, failed_attempts_, state_.busy(), last_check_, now_unix())) {
      state_ = UpdateState{UpdatePhase::checking, {}};
      lock.unlock();
      notify_listener();
      run_check();
      lock.lock();
    }
    // A wake-up before stopping_ is set goes back to waiting. Turning automatic checks on
    // therefore takes effect when the interval ends, up to 900 seconds later by default.
    wake_.wait_for(lock, settings_.loop_interval, [this] { return stopping_; });
  }
}

void Updater::stop() {
  {
    std::unique_lock lock(mutex_);
    stopping_ = true;
    wake_.notify_all();
  }
  // The lock is released before joining because the loop needs it to finish. When stop() is called
  // on the loop's own thread, as from a listener, the join is skipped, since a thread cannot join
  // itself.
  if (loop_.joinable() && loop_.get_id() != std::this_thread::get_id()) loop_.join();
  std::unique_lock lock(mutex_);
  // The count covers checks started by check_now; one started by the loop is waited for by the
  // join above.
  wake_.wait(lock, [this] { return running_checks_ == 0; });
}

}  // namespace quarnel::updater
