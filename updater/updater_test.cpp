/*
 * Runs the updater against a local feed server and a temporary directory, and tests two helpers
 * directly: where the update directory lies and when an automatic check is due. An updater test
 * builds an Installed fixture, prepares the feed or state file it needs before start_updater, then
 * reads the outcome from the status, the state file and the files on disk. Checks run on a thread
 * of their own, so their results are polled with eventually. Running is declared after Installed,
 * so stop() comes before the feed, directory and counters are destroyed.
 */
#include "updater/updater.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "core/async/thread_start.h"
#include "testing/eventually.h"
#include "testing/temp_dir.h"
#include "updater/test_feed.h"
#include "updater/update_state_file.h"

namespace quarnel::updater {
namespace {

namespace fs = std::filesystem;
using testing::eventually;

// An installed copy: the desktop program with the console program beside it.
struct Installed {
  test::TestFeed feed;
  testing::TempDir dir;
  // Initialised from dir, so it must stay declared after it. The directory itself is not created
  // here, which lets a test prove that nothing was written.
  fs::path data_dir = dir.path() / "data";
  std::atomic<int> started{0};
  std::atomic<int> ended{0};

  // Both files must stand side by side under these names, or start_updater answers not_installed.
  // Their contents don't matter.
  Installed() {
    dir.write("bin/quarnel", "program");
    dir.write("bin/quarnel-cli", "console");
  }
  UpdaterSettings settings() {
    UpdaterSettings s;
    s.data_dir = data_dir;
    s.feed_url = feed.manifest_url();
    s.key_text = feed.key.public_text();
    s.running_version = "1.0.2";
    s.platform = &linux_platform();
    s.program_path = dir.path() / "bin/quarnel";
    // Both callbacks capture this, so the fixture must outlive any updater made from these
    // settings. They only count: no installer runs, and the test process goes on after
    // end_process.
    s.start_process = [this](const fs::path&, std::span<const std::string_view>) {
      ++started;
      return true;
    };
    s.end_process = [this] { ++ended; };
    return s;
  }
  // Reads the file anew on each call, so it shows what was saved and not what the updater holds in
  // memory.
  Persisted state_file() const { return load_update_state(data_dir); }
};

// Stops the updater's threads at the end of a test.
struct Running {
  std::shared_ptr<Updater> updater;
  // The updater is null when start_updater declines to run; a failed ASSERT_TRUE(u.updater) leaves
  // the test through here as well.
  ~Running() {
    if (updater) updater->stop();
  }
  Updater* operator->() const { return updater.get(); }
};

TEST(StartUpdater, RunsOnlyInAnInstalledCopyOfABuildWithAFeed) {
  Installed f;
  const struct {
    const char* name;
    // Spoils settings that would otherwise start an updater. Each case gets a fresh copy, so the
    // changes don't add up.
    std::function<void(UpdaterSettings&)> change;
    UpdaterAbsence absence;
  } cases[] = {
      {"no feed", [](UpdaterSettings& s) { s.feed_url.clear(); }, UpdaterAbsence::feed_not_configured},
      {"no key", [](UpdaterSettings& s) { s.key_text.clear(); }, UpdaterAbsence::feed_not_configured},
      {"bad key", [](UpdaterSettings& s) { s.key_text = "AAAA"; }, UpdaterAbsence::key_invalid},
      {"other name", [&](UpdaterSettings& s) { s.program_path = f.dir.path() / "bin/quarnel-copy"; },
       UpdaterAbsence::not_installed},
      {"no console beside", [&](UpdaterSettings& s) { s.program_path = f.dir.path() / "quarnel"; },
       UpdaterAbsence::not_installed},
      {"no program file", [](UpdaterSettings& s) { s.program_path.reset(); s.platform = &windows_platform(); },
       UpdaterAbsence::not_installed},
  };
  for (const auto& c : cases) {
    UpdaterSettings s = f.settings();
    c.change(s);
    const StartedUpdater started = start_updater(std::move(s));
    EXPECT_EQ(started.updater, nullptr) << c.name;
    EXPECT_EQ(started.absence, c.absence) << c.name;
  }
  // Looked at after all the cases, so a single one that wrote its state or asked the feed would
  // show.
  EXPECT_FALSE(fs::exists(f.data_dir)) << "an updater that does not run touches nothing";
  EXPECT_EQ(f.feed.server.request_count(), 0u);
}

TEST(InstalledUpdateDir, TheWindowsProgramIsNamedWithoutRegardToCase) {
  testing::TempDir dir;
  dir.write("QUARNEL.EXE", "");
  dir.write("quarnel-cli.exe", "");
  // The file on disk is in capitals and still matches for Windows. The answer is the given data
  // directory plus "update", which need not exist.
  EXPECT_EQ(installed_update_dir("/data", windows_platform(), dir.path() / "QUARNEL.EXE"), fs::path("/data/update"));
  EXPECT_EQ(installed_update_dir("/data", linux_platform(), dir.path() / "QUARNEL.EXE"), std::nullopt);
}

TEST(AutomaticCheckDue, ChecksDailyWhileOnAndNotFailingRepeatedly) {
  constexpr std::uint64_t t = 1767225600;
  const struct {
    bool auto_check;
    std::uint8_t failed;
    bool busy;
    // Times are unsigned seconds. With last = t + 3600 and now = t, a plain now - last would wrap
    // to a huge number and look long overdue, so a last check in the future has to count as not
    // due.
    std::optional<std::uint64_t> last;
    std::optional<std::uint64_t> now;
    bool due;
  } cases[] = {
      {true, 0, false, std::nullopt, t, true},          // never checked
      {true, 0, false, t - 3600, t, false},            // an hour ago
      {true, 0, false, t - 86400, t, true},            // a day ago
      {true, 0, false, t + 3600, t, false},            // the clock went back
      {true, 0, false, t + 3600, t + 3600 + 86399, false},
      {true, 0, false, t + 3600, t + 3600 + 86400, true},
      {true, 2, false, t - 86400, t, true},
      {true, 3, false, std::nullopt, t, false},        // three failures in a row
      {false, 0, false, std::nullopt, t, false},       // automatic checks off
      {true, 0, true, std::nullopt, t, false},         // a check runs
      {true, 0, false, t, std::nullopt, false},        // a clock before 1970
  };
  for (const auto& c : cases) {
    // The failure count is cast because a uint8_t would print as a character. A missing time
    // prints as 0.
    EXPECT_EQ(automatic_check_due(c.auto_check, c.failed, c.busy, c.last, c.now), c.due)
        << c.auto_check << " " << int(c.failed) << " " << c.busy << " " << c.last.value_or(0) << " " << c.now.value_or(0);
  }
}

TEST(Updater, AFirstStartWritesItsStateAndChecksAtOnce) {
  Installed f;
  const std::string bytes = test::installer_bytes("1.0.3");
  // Must be published before the updater starts: with no state file, automatic checks are on and
  // no check is recorded, so the first one begins at once.
  f.feed.release("1.0.3", bytes);
  Running u{start_updater(f.settings()).updater};
  ASSERT_TRUE(u.updater);
  // The state file is saved after the state changes, before the listener hears.
  ASSERT_TRUE(eventually([&] { return f.state_file().staged_version.has_value(); }));
  const UpdateStatus status = u->update_status();
  EXPECT_EQ(status.state.phase, UpdatePhase::ready);
  EXPECT_EQ(status.available, (AvailableUpdate{"1.0.3", "Faster crawls.\nNew AI pages."}));
  EXPECT_EQ(status.failure, std::nullopt);
  EXPECT_TRUE(status.last_check.has_value());
  EXPECT_TRUE(status.auto_check);
  const Persisted stored = f.state_file();
  EXPECT_TRUE(stored.auto_check);
  EXPECT_EQ(stored.staged_version, "1.0.3");
  // What start-up checks the installer by before it runs it.
  EXPECT_EQ(stored.staged_size, bytes.size());
  EXPECT_EQ(stored.staged_sha256, render::sha256_hex(bytes));
  EXPECT_EQ(stored.failed_attempts, 0);
  EXPECT_NE(stored.last_check_unix, 0u);
  EXPECT_TRUE(fs::exists(f.data_dir / "update/Quarnel-1.0.3-x64-setup.run"));

  // Ready: the staged installer can be applied, once.
  EXPECT_TRUE(u->apply_staged_update());
  EXPECT_EQ(f.started.load(), 1);
  EXPECT_FALSE(u->apply_staged_update()) << "the lock file stands until the next start";
}

TEST(Updater, RecordsFailuresAndAManualCheckClearsThem) {
  Installed f;
  fs::create_directories(f.data_dir);
  // Three failures in a row: no automatic check runs, also after a restart.
  save_update_state(f.data_dir, Persisted{true, 0, std::nullopt, 3});
  f.feed.publish(R"({"version": "1.0.3", "platforms": {"linux": null}})");
  Running u{start_updater(f.settings()).updater};
  ASSERT_TRUE(u.updater);
  EXPECT_EQ(u->update_status().state.phase, UpdatePhase::idle);
  // A manual check ignores the limit. The feed has no Linux build, so this one fails too and the
  // count goes from 3 to 4.
  ASSERT_TRUE(u->check_now());
  ASSERT_TRUE(eventually([&] { return f.state_file().failed_attempts == 4; }));
  EXPECT_EQ(u->update_status().state.phase, UpdatePhase::failed);
  EXPECT_EQ(u->update_status().failure, "no_build");
  EXPECT_FALSE(u->apply_staged_update());

  // The same version as the running one: the check succeeds with nothing to offer, which is enough
  // to reset the count from 4 to 0.
  f.feed.release("1.0.2", test::installer_bytes("1.0.2"));
  ASSERT_TRUE(u->check_now());
  ASSERT_TRUE(eventually([&] { return f.state_file().failed_attempts == 0; }));
  EXPECT_EQ(u->update_status().state.phase, UpdatePhase::idle);
  EXPECT_EQ(u->update_status().available, std::nullopt);
}

TEST(Updater, AManualCheckIsRefusedWhileOneRuns) {
  Installed f;
  save_update_state(f.data_dir, Persisted{false, 0, std::nullopt, 0});  // no automatic check
  f.feed.release("1.0.3", test::installer_bytes("1.0.3"));
  // Keeps the check in its first request until the test lets it go.
  std::mutex gate;
  gate.lock();
  f.feed.server.on("/latest.json", [&](const testing::Request&) {
    std::lock_guard wait(gate);
    return testing::Response::text(404, "later");
  });
  Running u{start_updater(f.settings()).updater};
  ASSERT_TRUE(u->check_now());
  EXPECT_EQ(u->update_status().state.phase, UpdatePhase::checking);
  EXPECT_FALSE(u->check_now());
  ASSERT_TRUE(eventually([&] { return f.feed.server.requests_for("/latest.json").size() == 1; }));
  gate.unlock();
  ASSERT_TRUE(eventually([&] { return u->update_status().state.phase == UpdatePhase::failed; }));
  EXPECT_EQ(u->update_status().failure, "network");
  // Still one request: the refused call sent none, and the failed check was not repeated.
  EXPECT_EQ(f.feed.server.requests_for("/latest.json").size(), 1u);
}

// The program at its limit of threads: a check that cannot start is not
// counted as running (stop() then waits for nothing), the state stays as
// it was and the next check is not refused for it; without its daily loop
// the updater still checks when asked.
TEST(Updater, AThreadThatCannotStartLeavesNothingToWaitFor) {
  Installed f;
  save_update_state(f.data_dir, Persisted{false, 0, std::nullopt, 0});  // no automatic check
  f.feed.release("1.0.3", test::installer_bytes("1.0.3"));
  std::shared_ptr<Updater> updater;
  {
    // Thread starts fail while this object lives. The two counted are the daily loop's, in
    // start_updater, and the check's, in check_now.
    core::async::FailedThreadStarts refused;
    updater = start_updater(f.settings()).updater;
    ASSERT_TRUE(updater);
    EXPECT_FALSE(updater->check_now());
    EXPECT_EQ(refused.failed(), 2u);
  }
  EXPECT_EQ(updater->update_status().state.phase, UpdatePhase::idle);
  // Called on another thread so that a stop() that hangs is reported after ten seconds, before the
  // plain wait below would block on it.
  auto stopped = std::async(std::launch::async, [&] { updater->stop(); });
  EXPECT_EQ(stopped.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "stop() waits for a check that never ran";
  stopped.wait();
  Running u{start_updater(f.settings()).updater};
  ASSERT_TRUE(u->check_now());
  ASSERT_TRUE(eventually([&] { return u->update_status().state.phase == UpdatePhase::ready; }));
}

TEST(Updater, DropsAStagedVersionThatIsNotNewer) {
  Installed f;
  // Version 1.0.2 is also the running one, and equal is not newer. Only the staged version goes:
  // the last check and the one failure stay. The file is read without polling, so this must be
  // saved before start_updater returns.
  save_update_state(f.data_dir, Persisted{false, 1767225600, "1.0.2", 1});
  Running u{start_updater(f.settings()).updater};
  ASSERT_TRUE(u.updater);
  EXPECT_EQ(f.state_file(), (Persisted{false, 1767225600, std::nullopt, 1}));
  const UpdateStatus status = u->update_status();
  EXPECT_EQ(status.last_check, std::chrono::sys_seconds(std::chrono::seconds(1767225600)));
  EXPECT_FALSE(status.auto_check);
}

// Two programs on one data directory: a save brings in only what this one
// changed, under the file's lock, so what the other saved meanwhile stays.
TEST(Updater, ASaveKeepsWhatAnotherProgramSavedMeanwhile) {
  Installed f;
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
  // A last check of just now keeps set_auto(true) from starting a check, whose result would change
  // the failure count too.
  save_update_state(f.data_dir, Persisted{false, static_cast<std::uint64_t>(now.count()), std::nullopt, 0});
  Running u{start_updater(f.settings()).updater};
  ASSERT_TRUE(u.updater);
  Persisted other = f.state_file();
  // The running updater still holds 0 failures from its start. Writing out its whole state would
  // turn the 2 back into 0 and lose the unknown key; only auto_check may change.
  other.failed_attempts = 2;
  other.unknown_keys = core::json::Object{{"channel", core::json::Value("beta")}};
  ASSERT_FALSE(save_update_state(f.data_dir, other));
  ASSERT_FALSE(u->set_auto(true));
  const Persisted saved = f.state_file();
  EXPECT_TRUE(saved.auto_check);
  EXPECT_EQ(saved.failed_attempts, 2u);
  EXPECT_EQ(saved.unknown_keys, other.unknown_keys);
}

TEST(Updater, SetAutoSavesAndAnnouncesOnlyAChange) {
  Installed f;
  // Checked a moment ago: switching automatic checks on starts none.
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
  save_update_state(f.data_dir, Persisted{false, static_cast<std::uint64_t>(now.count()), std::nullopt, 0});
  Running u{start_updater(f.settings()).updater};
  std::atomic<int> heard{0};
  u->set_listener([&] { ++heard; });
  // With the file gone, any save shows as a new file. Setting false again must not bring it back;
  // setting true must, and the listener is heard before set_auto returns.
  fs::remove(f.data_dir / "update-state.json");
  u->set_auto(false);
  EXPECT_FALSE(fs::exists(f.data_dir / "update-state.json"));
  EXPECT_EQ(heard.load(), 0);
  u->set_auto(true);
  EXPECT_TRUE(f.state_file().auto_check);
  EXPECT_EQ(heard.load(), 1);
  EXPECT_TRUE(u->auto_check());
}

TEST(Updater, StartUpHandsOverToAStagedInstaller) {
  Installed f;
  // What an earlier handover left behind: its lock, which must not stop this one, and the
  // installer it ran, which start-up clears away.
  f.dir.write("data/update/apply.lock", "");
  f.dir.write("data/update/Quarnel-1.0.1-x64-setup.run.applying", "ran last time");
  f.dir.write("data/update/Quarnel-1.0.3-x64-setup.run", "staged");
  Persisted state{false, 1767225600, "1.0.3", 0};
  // Records the size and hash that start-up compares with the file; "staged" is 6 bytes long, so
  // both agree.
  record_staged_installer(state, StagedInstaller{"1.0.3", 6, render::sha256_hex("staged")});
  save_update_state(f.data_dir, state);
  const StartedUpdater started = start_updater(f.settings());
  EXPECT_EQ(started.updater, nullptr);
  // A real end_process would end the program here. The callback returns, so start_updater reports
  // the handover and gives no updater.
  EXPECT_EQ(started.absence, UpdaterAbsence::installer_started);
  EXPECT_EQ(f.started.load(), 1);
  EXPECT_EQ(f.ended.load(), 1);
  EXPECT_FALSE(fs::exists(f.data_dir / "update/Quarnel-1.0.1-x64-setup.run.applying"));
  EXPECT_TRUE(fs::exists(f.data_dir / "update/Quarnel-1.0.3-x64-setup.run.applying"));
}

// An installer that fails its check at start-up is removed, and with it the
// staged version: the next check downloads the release again.
TEST(Updater, StartUpDropsAStagedInstallerThatFailsItsCheck) {
  Installed f;
  // Four bytes against a recorded size of 6. Automatic checks are off below, so no new download
  // can put the file back before the test looks for it.
  f.dir.write("data/update/Quarnel-1.0.3-x64-setup.run", "stag");  // cut short by a crash
  Persisted state{false, 1767225600, "1.0.3", 0};
  record_staged_installer(state, StagedInstaller{"1.0.3", 6, render::sha256_hex("staged")});
  save_update_state(f.data_dir, state);
  Running u{start_updater(f.settings()).updater};
  ASSERT_TRUE(u.updater);
  EXPECT_EQ(f.started.load(), 0);
  EXPECT_FALSE(fs::exists(f.data_dir / "update/Quarnel-1.0.3-x64-setup.run"));
  EXPECT_EQ(f.state_file(), (Persisted{false, 1767225600, std::nullopt, 0}));
}

}  // namespace
}  // namespace quarnel::updater

