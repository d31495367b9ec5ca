/*
 * Runs the two apply functions over temporary folders, mostly with a starter that records its
 * calls and starts no process. The tests look at the returned value, the recorded calls and the
 * names left in the folder, because the lock and the .applying name are what one call leaves for
 * the next. One test starts a real script through start_detached_process(), and the last checks
 * how a Windows command line is quoted.
 */
#include "updater/apply_update.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <thread>

#include "render/test_support.h"
#include "testing/temp_dir.h"
#include "updater/test_feed.h"

namespace quarnel::updater {
namespace {

namespace fs = std::filesystem;

// Stands in for the process starter: calls keeps programs and arguments in order, succeed is the
// answer given. The lambda holds this, so the object must outlive any starter made from it. The
// arguments are copied into strings because the views belong to the caller.
struct Started {
  std::vector<std::pair<fs::path, std::vector<std::string>>> calls;
  bool succeed = true;
  ProcessStarter starter() {
    return [this](const fs::path& program, std::span<const std::string_view> arguments) {
      calls.push_back({program, std::vector<std::string>(arguments.begin(), arguments.end())});
      return succeed;
    };
  }
};

// The file names in a folder, sorted because directory order is unspecified. A missing folder
// gives an empty list. Sorting is by bytes, so a name in Q comes before apply.lock: capitals
// precede small letters.
std::vector<std::string> names(const fs::path& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    out.push_back(it->path().filename().string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

TEST(ApplyUpdate, StartsTheInstallerUnderItsApplyingNameWithTheFourArguments) {
  testing::TempDir dir;
  dir.write("Quarnel-1.0.3-x64-setup.exe", "installer");
  Started started;
  ASSERT_TRUE(apply_update(dir.path(), windows_platform(), started.starter()));
  ASSERT_EQ(started.calls.size(), 1u);
  EXPECT_EQ(started.calls[0].first, dir.path() / "Quarnel-1.0.3-x64-setup.exe.applying");
  EXPECT_EQ(started.calls[0].second,
            (std::vector<std::string>{"/VERYSILENT", "/SUPPRESSMSGBOXES", "/NORESTART", "/RELAUNCH=1"}));
  EXPECT_EQ(names(dir.path()), (std::vector<std::string>{"Quarnel-1.0.3-x64-setup.exe.applying", "apply.lock"}));
  // The lock keeps a second apply from starting anything.
  dir.write("Quarnel-1.0.4-x64-setup.exe", "another");
  // Fails at create_lock(), before the rename, so the new installer keeps its name.
  EXPECT_FALSE(apply_update(dir.path(), windows_platform(), started.starter()));
  EXPECT_EQ(started.calls.size(), 1u);
  EXPECT_TRUE(fs::exists(dir.path() / "Quarnel-1.0.4-x64-setup.exe"));
}

TEST(ApplyUpdate, FindsNothingToStartWhereNoInstallerIs) {
  testing::TempDir dir;
  Started started;
  EXPECT_FALSE(apply_update(dir.path() / "missing", windows_platform(), started.starter()));
  EXPECT_FALSE(apply_update(dir.path(), windows_platform(), started.starter()));
  // A directory with an installer's ending and a partial download are both passed over. With
  // nothing chosen no lock is made either, which the list of names confirms.
  fs::create_directories(dir.path() / "folder.exe");
  dir.write("Quarnel-1.0.3-x64-setup.exe.part", "partial");
  EXPECT_FALSE(apply_update(dir.path(), windows_platform(), started.starter()));
  EXPECT_TRUE(started.calls.empty());
  EXPECT_EQ(names(dir.path()), (std::vector<std::string>{"Quarnel-1.0.3-x64-setup.exe.part", "folder.exe"}));
}

TEST(ApplyUpdate, StartsTheNameThatSortsLastAndIgnoresCase) {
  testing::TempDir dir;
  dir.write("Quarnel-1.0.10-x64-setup.exe", "ten");
  dir.write("Quarnel-1.0.9-x64-setup.exe", "nine");
  Started started;
  ASSERT_TRUE(apply_update(dir.path(), windows_platform(), started.starter()));
  // The names are equal up to "Quarnel-1.0." and then differ in 9 against 1; the byte for 9 is
  // larger, so 1.0.9 is started and not 1.0.10.
  EXPECT_EQ(started.calls[0].first.filename(), "Quarnel-1.0.9-x64-setup.exe.applying");
  testing::TempDir upper;
  upper.write("SETUP.EXE", "x");
  EXPECT_TRUE(apply_update(upper.path(), windows_platform(), started.starter()));
}

TEST(ApplyUpdate, AnInstallerThatCannotStartGetsItsNameBackAndNoLock) {
  testing::TempDir dir;
  dir.write("Quarnel-1.0.3-x64-setup.exe", "installer");
  Started started;
  started.succeed = false;
  EXPECT_FALSE(apply_update(dir.path(), windows_platform(), started.starter()));
  EXPECT_EQ(names(dir.path()), std::vector<std::string>{"Quarnel-1.0.3-x64-setup.exe"});
  // With the rename undone and the lock removed, a second call on the same folder can go through.
  started.succeed = true;
  EXPECT_TRUE(apply_update(dir.path(), windows_platform(), started.starter()));
}

TEST(ApplyPendingUpdate, ClearsWhatAnEarlierApplyLeft) {
  testing::TempDir dir;
  dir.write("apply.lock", "");
  dir.write("Quarnel-1.0.3-x64-setup.exe.applying", "ran");
  dir.write("OLD.EXE.APPLYING", "ran");
  Started started;
  // Without a record nothing may run, so the call only clears. One leftover is named in capitals,
  // since the ending is matched without regard to case.
  EXPECT_FALSE(apply_pending_update(dir.path(), windows_platform(), started.starter(), std::nullopt, "1.0.2"));
  EXPECT_TRUE(names(dir.path()).empty());
  dir.write("apply.lock", "");
  dir.write("Quarnel-1.0.4-x64-setup.exe", "staged");
  // Matches the file: its content is 6 bytes long. The true result also shows that the lock was
  // cleared first, as create_lock() would fail on the one written above.
  const StagedInstaller record{"1.0.4", 6, render::sha256_hex("staged")};
  EXPECT_TRUE(apply_pending_update(dir.path(), windows_platform(), started.starter(), record, "1.0.2"));
}

// Start-up runs only the installer the state file records, newer than the
// running program and still of its recorded length and digest; any other
// goes, and the log says why.
TEST(ApplyPendingUpdate, RunsOnlyTheRecordedInstallerIntact) {
  const std::string bytes = test::installer_bytes("1.0.3");
  const std::string digest = render::sha256_hex(bytes);
  const StagedInstaller recorded{"1.0.3", bytes.size(), digest};
  // Every row after the first breaks a rule the installer must meet to run. The "changed since"
  // row swaps one byte and keeps the length, so only the digest can tell. The "cut short" row
  // expects 4096 in the log, so installer_bytes() has to return more than that.
  const struct {
    const char* name;
    const char* file;
    std::string content;
    std::optional<StagedInstaller> record;
    const char* running;
    std::string logged;  // empty: the installer runs
  } cases[] = {
      {"the recorded one", "Quarnel-1.0.3-x64-setup.run", bytes, recorded, "1.0.2", ""},
      {"older than the running one", "Quarnel-0.9.0-x64-setup.run", bytes,
       StagedInstaller{"0.9.0", bytes.size(), digest}, "1.0.2", "its version 0.9.0 is not newer than the running 1.0.2"},
      {"installed by hand meanwhile", "Quarnel-1.0.3-x64-setup.run", bytes, recorded, "1.0.4",
       "its version 1.0.3 is not newer than the running 1.0.4"},
      {"of the running version", "Quarnel-1.0.3-x64-setup.run", bytes, recorded, "1.0.3",
       "its version 1.0.3 is not newer than the running 1.0.3"},
      {"cut short", "Quarnel-1.0.3-x64-setup.run", bytes.substr(0, 4096), recorded, "1.0.2",
       "it holds 4096 bytes instead of the recorded " + std::to_string(bytes.size())},
      {"changed since", "Quarnel-1.0.3-x64-setup.run", std::string(bytes).replace(100, 1, "X"), recorded, "1.0.2",
       "is not the recorded one"},
      {"not recorded", "Quarnel-1.0.3-x64-setup.run", bytes, std::nullopt, "1.0.2", "no staged installer is recorded"},
      {"another file", "Quarnel-1.0.5-x64-setup.run", bytes, recorded, "1.0.2",
       "it is not the recorded installer Quarnel-1.0.3-x64-setup.run"},
  };
  for (const auto& c : cases) {
    testing::TempDir dir;
    dir.write(c.file, c.content);
    Started started;
    render::testing::LogCapture log;
    const bool ran = apply_pending_update(dir.path(), linux_platform(), started.starter(), c.record, c.running);
    if (c.logged.empty()) {
      EXPECT_TRUE(ran) << c.name;
      EXPECT_EQ(started.calls.size(), 1u) << c.name;
      continue;
    }
    EXPECT_FALSE(ran) << c.name;
    EXPECT_TRUE(started.calls.empty()) << c.name;
    EXPECT_TRUE(names(dir.path()).empty()) << c.name << ": the installer is removed";
    // One line names the removed file by its full path and one gives the reason; the count of 1
    // also rules out a second report.
    EXPECT_EQ(log.lines_with(std::string("removed the installer ") + (dir.path() / c.file).string()).size(), 1u)
        << c.name;
    EXPECT_EQ(log.lines_with(c.logged).size(), 1u) << c.name;
  }
}

TEST(ApplyUpdate, TheLinuxVariantRunsTheStagedInstallerForReal) {
  testing::TempDir dir;
  const fs::path installer = dir.write("Quarnel-1.0.3-x64-setup.run", test::installer_bytes("1.0.3", 10));
  fs::permissions(installer, fs::perms::owner_all);
  ASSERT_TRUE(apply_update(dir.path(), linux_platform(), &start_detached_process));
  // The script writes its arguments beside itself; it runs on its own.
  const fs::path args = dir.path() / "Quarnel-1.0.3-x64-setup.run.applying.args";
  // The starter does not wait for the script, so its output is polled: 500 rounds of 10 ms, about
  // five seconds at most.
  for (int i = 0; i < 500 && test::read_file(args).size() < 40; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(test::read_file(args), "/VERYSILENT\n/SUPPRESSMSGBOXES\n/NORESTART\n/RELAUNCH=1\n");
  // Reaps children that have already ended. WNOHANG gives 0 while the rest still run and -1 when
  // there are none, and both end the loop.
  while (::waitpid(-1, nullptr, WNOHANG) > 0) {
  }
  // A file that cannot run is not started.
  testing::TempDir other;
  other.write("Quarnel-1.0.3-x64-setup.run", "no shebang, no exec bit");
  EXPECT_FALSE(apply_update(other.path(), linux_platform(), &start_detached_process));
  EXPECT_EQ(names(other.path()), std::vector<std::string>{"Quarnel-1.0.3-x64-setup.run"});
}

TEST(WindowsCommandLine, QuotesWhatTheRuntimeWouldSplit) {
  const std::string_view args[] = {"/VERYSILENT", "/SUPPRESSMSGBOXES", "/NORESTART", "/RELAUNCH=1"};
  EXPECT_EQ(windows_command_line(R"(C:\Users\Ann Lee\AppData\Roaming\Quarnel\update\Quarnel-1.0.3-x64-setup.exe.applying)", args),
            R"("C:\Users\Ann Lee\AppData\Roaming\Quarnel\update\Quarnel-1.0.3-x64-setup.exe.applying" /VERYSILENT /SUPPRESSMSGBOXES /NORESTART /RELAUNCH=1)");
  // Backslashes count only before a quote, also before the closing one.
  const std::string_view odd[] = {"", "a b", R"(say "hi")", R"(C:\dir\)", R"(a\\b)"};
  const std::string_view spaced[] = {R"(C:\my dir\)"};
  // The argument has a space and is quoted, so its last backslash is doubled; a single one would
  // escape the closing quote.
  EXPECT_EQ(windows_command_line(R"(C:\x.exe)", spaced), R"("C:\x.exe" "C:\my dir\\")");
  EXPECT_EQ(windows_command_line(R"(C:\x.exe)", odd), R"("C:\x.exe" "" "a b" "say \"hi\"" C:\dir\ a\\b)");
}

}  // namespace
}  // namespace quarnel::updater
