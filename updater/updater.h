// Updater: the one object through which the desktop program updates itself.
// It exists only in an installed copy of a build that names a feed. At
// creation it starts an installer an earlier run staged, when it is still
// the recorded one and newer than the running version; afterwards a
// thread of its own checks the feed about once a day while automatic checks
// are on, and a manual check runs on a thread of its own. Every check's
// outcome is kept in memory and in "update-state.json", and a listener hears
// of every visible change.
//
// One mutex guards the mutable fields; it is held only to read or change
// them, never during network, disk or process work, and never while the
// listener runs. At most one check runs at a time: the busy test and the
// move to `checking` happen under one holding of the lock.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "updater/feed_signature.h"
#include "updater/http_client.h"
#include "updater/platform.h"
#include "updater/staged_installer.h"
#include "updater/update_check.h"
#include "updater/update_state_file.h"

namespace quarnel::updater {

enum class UpdatePhase : std::uint8_t { idle, checking, downloading, ready, failed };

struct UpdateState {
  UpdatePhase phase = UpdatePhase::idle;
  std::string failure;  // the code of a failed check
  bool busy() const { return phase == UpdatePhase::checking || phase == UpdatePhase::downloading; }
  friend bool operator==(const UpdateState&, const UpdateState&) = default;
};

// The snapshot the window reads.
struct UpdateStatus {
  std::optional<AvailableUpdate> available;
  std::optional<std::string> failure;
  UpdateState state;
  std::optional<std::chrono::sys_seconds> last_check;
  bool auto_check = true;
  friend bool operator==(const UpdateStatus&, const UpdateStatus&) = default;
};

// Why a program runs without an updater.
enum class UpdaterAbsence : std::uint8_t {
  feed_not_configured,  // the build names no feed or no key
  key_invalid,
  not_installed,
  no_http_client,
  installer_started,  // start-up handed over to a staged installer
};

struct UpdaterSettings {
  std::filesystem::path data_dir;
  std::string feed_url;
  std::string key_text;
  std::string running_version;
  const UpdatePlatform* platform = &native_platform();
  // None: the running program's own file.
  std::optional<std::filesystem::path> program_path;
  ProcessStarter start_process = &start_detached_process;
  // What follows when start-up started a staged installer: the process ends.
  std::function<void()> end_process = [] { std::exit(0); };
  std::chrono::seconds loop_interval{900};
};

inline constexpr std::uint64_t kCheckEverySeconds = 86400;
inline constexpr std::uint8_t kMaxFailedInARow = 3;

// Whether the loop starts a check now. `now_unix` is none when the clock
// stands before 1970; a clock behind `last_check` counts as no time passed.
bool automatic_check_due(bool auto_check, std::uint8_t failed_attempts, bool busy,
                         std::optional<std::uint64_t> last_check, std::optional<std::uint64_t> now_unix);

// The data directory's update folder, when the program file is the
// platform's desktop program with the console program beside it.
std::optional<std::filesystem::path> installed_update_dir(const std::filesystem::path& data_dir,
                                                          const UpdatePlatform& platform,
                                                          const std::optional<std::filesystem::path>& program);

class Updater;

struct StartedUpdater {
  std::shared_ptr<Updater> updater;
  std::optional<UpdaterAbsence> absence;  // set exactly when there is no updater
};

StartedUpdater start_updater(UpdaterSettings settings);

class Updater : public std::enable_shared_from_this<Updater> {
 public:
  Updater(const Updater&) = delete;
  Updater& operator=(const Updater&) = delete;
  ~Updater();

  UpdateStatus update_status() const;
  // The automatic flag alone, under the lock.
  bool auto_check() const;
  // False when a check or download is already running.
  bool check_now();
  // Stores, saves and announces a change; the same value does nothing. A
  // change that cannot be saved is not kept: the system's error then.
  std::error_code set_auto(bool value);
  // The file that keeps the automatic flag and the check state.
  std::filesystem::path state_file() const;
  // True when the staged installer was started; the caller must then end
  // the program at once. False in any state but ready.
  bool apply_staged_update();
  // May be called on any thread; runs on whichever thread changed the state.
  void set_listener(std::function<void()> listener);
  const std::string& feed_url() const { return feed_.manifest_url; }
  const std::filesystem::path& update_dir() const { return update_dir_; }

  // Ends the check loop and waits for every running check. The program
  // never calls it (the updater lives as long as the program); tests do.
  void stop();

 private:
  friend StartedUpdater start_updater(UpdaterSettings settings);
  Updater(UpdaterSettings settings, std::filesystem::path update_dir, FeedSource feed, HttpClient client,
          const Persisted& stored, std::optional<StagedInstaller> staged);

  void check_loop();
  void run_check();
  void notify_listener();
  std::error_code save();
  static std::optional<std::uint64_t> now_unix();

  const UpdaterSettings settings_;
  const std::filesystem::path update_dir_;
  const FeedSource feed_;
  const HttpClient client_;

  mutable std::mutex mutex_;
  std::optional<std::uint64_t> last_check_;
  std::optional<StagedInstaller> staged_;  // the version, length and digest staged
  std::optional<AvailableUpdate> available_;
  UpdateState state_;
  std::shared_ptr<const std::function<void()>> listener_;
  bool auto_ = true;
  std::uint8_t failed_attempts_ = 0;
  // The state file's keys this version does not know, written back.
  core::json::Object unknown_keys_;
  // The state file as last read or written: a save writes only what changed
  // since, so what another program saved meanwhile stays.
  Persisted saved_;
  std::mutex save_mutex_;

  // The loop's wake-up and the running checks, for stop().
  std::condition_variable wake_;
  bool stopping_ = false;
  int running_checks_ = 0;
  std::thread loop_;
};

}  // namespace quarnel::updater
