#include "service/settings/settings_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>
#include <thread>

#include "service/data_dir/atomic_file.h"
#include "service/service.h"
#include "service/settings/gui_settings.h"
#include "service/service_testing.h"
#include "testing/program_run.h"

namespace quarnel::service {
namespace {

using quarnel::testing::TempDir;
using testing::open_or_die;
using testing::slurp;
using testing::small_options;

TEST(SettingsFile, MissingFileGivesDefaultsAndWritesNothing) {
  TempDir dir;
  Settings s = load_settings(dir.path());
  EXPECT_EQ(s.data_dir, dir.path().string());
  EXPECT_EQ(s.issue_exclude_patterns, Settings{}.issue_exclude_patterns);
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(SettingsFile, UnparsableFileIsMovedAsideKeepingOlderOnes) {
  for (std::string text : {std::string("not json"), std::string("{\"language\": \"\xff\"}")}) {
    TempDir dir;
    dir.write("settings.json.broken", "older");
    dir.write("settings.json", text);
    Settings s = load_settings(dir.path());
    EXPECT_EQ(s.recent_crawls, std::vector<std::string>{});
    EXPECT_FALSE(std::filesystem::exists(dir / "settings.json"));
    EXPECT_EQ(slurp(dir / "settings.json.broken"), text);
    EXPECT_EQ(slurp(dir / "settings.json.broken.1"), "older");
    // A third broken file: the newest keeps the plain name, none is lost.
    dir.write("settings.json", "{");
    (void)load_settings(dir.path());
    EXPECT_EQ(slurp(dir / "settings.json.broken"), "{");
    EXPECT_EQ(slurp(dir / "settings.json.broken.1"), "older");
    EXPECT_EQ(slurp(dir / "settings.json.broken.2"), text);
  }
}

TEST(SettingsFile, AFileThatCannotBeReadIsNamed) {
  TempDir dir;
  EXPECT_FALSE(settings_file_problem(dir.path()));
  dir.write("settings.json", "{}");
  EXPECT_FALSE(settings_file_problem(dir.path()));
  std::filesystem::remove(dir / "settings.json");
  std::filesystem::create_directory(dir / "settings.json");
  EXPECT_EQ(settings_file_problem(dir.path()), (dir / "settings.json").string() + " is a folder, not a file");
  EXPECT_FALSE(load_settings(dir.path()).cli.enabled);
  EXPECT_TRUE(std::filesystem::is_directory(dir / "settings.json"));
  // A link to a FIFO is named at once, not waited on, and stays.
  std::filesystem::remove(dir / "settings.json");
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  std::filesystem::create_symlink(dir / "pipe", dir / "settings.json");
  EXPECT_EQ(settings_file_problem(dir.path()),
            (dir / "settings.json").string() + " is not a regular file (a device or a FIFO)");
  EXPECT_FALSE(load_settings(dir.path()).cli.enabled);
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "settings.json"));
  // A link that leads nowhere.
  std::filesystem::remove(dir / "pipe");
  EXPECT_EQ(settings_file_problem(dir.path()),
            (dir / "settings.json").string() + " cannot be read: No such file or directory");
}

TEST(SettingsFile, UnreadableFileIsLeftInPlace) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
  TempDir dir;
  auto path = dir.write("settings.json", R"({"language": "de"})");
  ::chmod(path.c_str(), 0);
  Settings s = load_settings(dir.path());
  EXPECT_FALSE(s.language);
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_FALSE(std::filesystem::exists(dir / "settings.json.broken"));
}

// A folder or a program inside the data directory is kept in full (as
// older versions read it) beside the data directory, and read back as the
// full path it was: never set aside as one kept relative. So is one an
// earlier version kept from "{data_dir}".
TEST(SettingsFile, AChromiumFolderAndAProgramInsideTheDataDirectoryReadBackWhole) {
  TempDir dir;
  Settings settings;
  settings.chromium_dir = (dir / "chrome").string();
  settings.cli_path = (dir / "bin" / "quarnel-cli").string();
  ASSERT_TRUE(save_settings(dir.path(), settings));
  const std::string text = slurp(dir / "settings.json");
  EXPECT_NE(text.find("\"" + (dir / "chrome").string() + "\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"saved_in_data_dir\""), std::string::npos) << text;
  TempDir earlier;
  earlier.write("settings.json", R"({"chromium_dir": "{data_dir}/chrome", "cli_path": "{data_dir}/bin/quarnel-cli"})");
  const Settings read_earlier = load_settings(earlier.path());
  EXPECT_EQ(read_earlier.chromium_dir, (earlier / "chrome").string());
  EXPECT_EQ(read_earlier.cli_path, (earlier / "bin" / "quarnel-cli").string());
  EXPECT_TRUE(read_earlier.kept_fields.empty());
  // A data directory whose name no file of records can hold keeps them so.
  const std::filesystem::path odd = dir / "d\xff";
  std::filesystem::create_directories(odd);
  Settings inside_odd;
  inside_odd.chromium_dir = (odd / "chrome").string();
  ASSERT_TRUE(save_settings(odd, inside_odd));
  EXPECT_NE(slurp(odd / "settings.json").find("\"{data_dir}/chrome\""), std::string::npos);
  EXPECT_EQ(load_settings(odd).chromium_dir, inside_odd.chromium_dir);
  const Settings loaded = load_settings(dir.path());
  EXPECT_EQ(loaded.chromium_dir, settings.chromium_dir);
  EXPECT_EQ(loaded.cli_path, settings.cli_path);
  EXPECT_TRUE(loaded.kept_fields.empty());
  const auto tried = try_read_settings(dir.path());
  ASSERT_TRUE(tried);
  EXPECT_EQ(tried->chromium_dir, settings.chromium_dir);
  EXPECT_EQ(tried->cli_path, settings.cli_path);
}

TEST(AtomicFile, WritesPrivatelyThroughANamedTemporaryFile) {
  TempDir dir;
  const auto temporary = temporary_path_for(dir / "settings.json");
  const std::string name = temporary.filename().string();
  EXPECT_EQ(name.size(), 51u);
  EXPECT_THAT(name, ::testing::MatchesRegex("\\.settings\\.json\\.[0-9a-f]{32}\\.tmp"));
  EXPECT_EQ(name[27], '4');  // a version-4 UUID

  ::umask(022);
  ASSERT_TRUE(write_file_atomic(dir / "sub" / "settings.json", "{}"));
  EXPECT_EQ(slurp(dir / "sub" / "settings.json"), "{}");
  struct stat st{};
  ASSERT_EQ(::stat((dir / "sub" / "settings.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(testing::tree_listing(dir / "sub"), "settings.json\n");

  auto no_parent = write_file_atomic("settings.json", "{}");
  ASSERT_FALSE(no_parent);
  EXPECT_EQ(no_parent.error().message, "path has no parent");
}

TEST(AtomicFile, AFailedRenameRemovesTheTemporaryFile) {
  TempDir dir;
  std::filesystem::create_directories(dir / "target" / "occupied");
  auto written = write_file_atomic(dir / "target", "x");  // a folder with content cannot be replaced
  ASSERT_FALSE(written);
  EXPECT_EQ(testing::tree_listing(dir.path()), "target/\ntarget/occupied/\n");
}

TEST(ModifySettings, ReReadsTheFileAdoptsAndRecordsTheTime) {
  TempDir dir;
  Service service = open_or_die(small_options(dir / "data"));
  // The other program saved a change this process has not seen.
  Settings other;
  other.language = "fr";
  ASSERT_TRUE(save_settings(dir / "data", other));
  auto saved = service.modify_settings([](Settings& s) { s.add_recent_crawl("/c/a.quarnel"); });
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->language, "fr");
  EXPECT_EQ(service.settings().recent_crawls, std::vector<std::string>{"/c/a.quarnel"});
  EXPECT_EQ(service.settings().data_dir, (dir / "data").string());
  EXPECT_FALSE(service.refresh_settings());  // its own save is already seen
}

// A settings file kept elsewhere under a symbolic link (a dotfiles folder)
// stays a link through every save: the file it leads to takes the change.
TEST(ModifySettings, ASettingsFileThatIsALinkStaysALink) {
  TempDir dir;
  namespace fs = std::filesystem;
  fs::create_directories(dir / "dotfiles");
  fs::create_directories(dir / "data");
  std::ofstream(dir / "dotfiles" / "settings.json") << R"({"language": "de"})";
  std::ofstream(dir / "dotfiles" / "gui.json") << R"({"autosave": false})";
  fs::create_symlink("../dotfiles/settings.json", dir / "data" / "settings.json");
  fs::create_symlink(dir / "dotfiles" / "gui.json", dir / "data" / "gui-settings.json");
  Service service = open_or_die(small_options(dir / "data"));
  ASSERT_TRUE(service.modify_settings([](Settings& s) { s.add_recent_crawl("/c/a.quarnel"); }));
  Settings plain = service.settings();
  plain.language = "fr";
  ASSERT_TRUE(save_settings(dir / "data", plain));
  GuiSettings gui = GuiSettings::load(dir / "data");
  GuiSettings changed = gui;
  changed.confirm_on_quit = false;
  ASSERT_TRUE(changed.save_changes(dir / "data", gui));

  EXPECT_TRUE(fs::is_symlink(dir / "data" / "settings.json"));
  EXPECT_TRUE(fs::is_symlink(dir / "data" / "gui-settings.json"));
  const auto stored = try_read_settings(dir / "dotfiles");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->language, "fr");
  EXPECT_EQ(stored->recent_crawls, std::vector<std::string>{"/c/a.quarnel"});
  const GuiSettings gui_stored = GuiSettings::load(dir / "data");
  EXPECT_FALSE(gui_stored.autosave);
  EXPECT_FALSE(gui_stored.confirm_on_quit);
}

// The link's other cases: a data folder reached through a link whose
// settings file is a relative link with "..", taken from the real folder as
// the kernel takes it; two data folders whose settings files link to one
// file, changed at once, every change kept (one lock for the one file).
TEST(ModifySettings, ALinkedSettingsFileKeepsEveryChangeWhereverItIsReachedFrom) {
  TempDir dir;
  namespace fs = std::filesystem;
  fs::create_directories(dir / "mnt" / "data");
  fs::create_directories(dir / "mnt" / "dot");
  fs::create_directories(dir / "home");
  std::ofstream(dir / "mnt" / "dot" / "settings.json") << R"({"language": "de"})";
  fs::create_symlink("../dot/settings.json", dir / "mnt" / "data" / "settings.json");
  fs::create_symlink(dir / "mnt" / "data", dir / "home" / "data");
  {
    Service service = open_or_die(small_options(dir / "home" / "data"));
    EXPECT_EQ(service.settings().language, "de");
    ASSERT_TRUE(service.modify_settings([](Settings& s) { s.language = "fr"; }));
  }
  EXPECT_FALSE(fs::exists(dir / "home" / "dot"));
  EXPECT_TRUE(fs::is_symlink(dir / "mnt" / "data" / "settings.json"));
  ASSERT_TRUE(try_read_settings(dir / "mnt" / "dot"));
  EXPECT_EQ(try_read_settings(dir / "mnt" / "dot")->language, "fr");

  for (const char* folder : {"a", "b"}) {
    fs::create_directories(dir / folder);
    fs::create_symlink("../mnt/dot/settings.json", dir / folder / "settings.json");
  }
  Service a = open_or_die(small_options(dir / "a"));
  Service b = open_or_die(small_options(dir / "b"));
  constexpr int kEach = 8;
  auto add = [](const Service& service, const std::string& tag) {
    for (int i = 0; i < kEach; ++i) {
      const std::string crawl = "/c/" + tag + std::to_string(i) + ".quarnel";
      ASSERT_TRUE(service.modify_settings([&](Settings& s) { s.recent_crawls.push_back(crawl); }));
    }
  };
  std::thread through_a([&] { add(a, "a"); });
  std::thread through_b([&] { add(b, "b"); });
  through_a.join();
  through_b.join();
  const auto stored = try_read_settings(dir / "mnt" / "dot");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->recent_crawls.size(), 2u * kEach);
  EXPECT_TRUE(fs::is_symlink(dir / "a" / "settings.json"));
  EXPECT_TRUE(fs::is_symlink(dir / "b" / "settings.json"));
}

// A settings.json kept aside while the program runs, by a change or by a
// refresh, is handed to the front end once, naming the file it was kept as.
TEST(ModifySettings, AFileKeptAsideWhileRunningIsToldOnce) {
  TempDir dir;
  Service service = open_or_die(small_options(dir / "data"));
  ASSERT_TRUE(service.modify_settings([](Settings& s) { s.language = "de"; }));
  EXPECT_TRUE(service.take_files_set_aside().empty());
  dir.write("data/settings.json", "garbage");
  EXPECT_FALSE(service.refresh_settings());
  std::vector<std::string> told = service.take_files_set_aside();
  ASSERT_EQ(told.size(), 1u);
  EXPECT_THAT(told[0], ::testing::HasSubstr("settings.json.broken"));
  EXPECT_TRUE(service.take_files_set_aside().empty()) << "told once";
  dir.write("data/settings.json", "{\"schedules\": [");
  ASSERT_TRUE(service.modify_settings([](Settings& s) { s.cli.enabled = true; }));
  told = service.take_files_set_aside();
  ASSERT_EQ(told.size(), 1u);
  // The newest copy takes the name; the one before moves to .broken.1.
  EXPECT_THAT(told[0], ::testing::HasSubstr("EOF while parsing a list"));
  EXPECT_EQ(slurp(dir / "data" / "settings.json.broken.1"), "garbage");
  EXPECT_EQ(service.settings().language, "de");
}

// A settings.json that cannot be read at all while the program runs (a
// folder in its place) keeps the settings in use and is told once for each
// version of it, by the same channel as a file kept aside.
TEST(ModifySettings, AFileThatCannotBeReadWhileRunningIsToldOncePerVersion) {
  TempDir dir;
  namespace fs = std::filesystem;
  Service service = open_or_die(small_options(dir / "data"));
  ASSERT_TRUE(service.modify_settings([](Settings& s) { s.language = "de"; }));
  const fs::path file = dir / "data" / "settings.json";
  fs::remove(file);
  fs::create_directory(file);
  EXPECT_FALSE(service.refresh_settings());
  std::vector<std::string> told = service.take_files_set_aside();
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0], file.string() + " is a folder, not a file; the settings in use are kept");
  EXPECT_FALSE(service.refresh_settings());
  EXPECT_TRUE(service.take_files_set_aside().empty()) << "told once for this version";
  EXPECT_EQ(service.settings().language, "de");
  // Another folder in its place is another version: told again.
  fs::remove(file);
  fs::create_directories(dir / "elsewhere");
  fs::create_directory(file);
  EXPECT_FALSE(service.refresh_settings());
  EXPECT_EQ(service.take_files_set_aside().size(), 1u);
}

// A running program that meets a file it cannot read (another program, or a
// hand, wrote it since) keeps it as settings.json.broken before it saves:
// what it held is not lost, and the change starts from memory. The same
// when a refresh meets it first.
TEST(ModifySettings, StartsFromMemoryWhenTheFileIsBadAndKeepsIt) {
  TempDir dir;
  Service service = open_or_die(small_options(dir / "data"));
  ASSERT_TRUE(service.modify_settings([](Settings& s) { s.language = "de"; }));
  dir.write("data/settings.json", "garbage");
  auto saved = service.modify_settings([](Settings& s) { s.cli.enabled = true; });
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->language, "de");
  EXPECT_EQ(slurp(dir / "data" / "settings.json.broken"), "garbage");
  EXPECT_TRUE(read_settings(slurp(dir / "data" / "settings.json")));
  dir.write("data/settings.json", "{\"schedules\": [");
  EXPECT_FALSE(service.refresh_settings());
  EXPECT_EQ(slurp(dir / "data" / "settings.json.broken"), "{\"schedules\": [");
  EXPECT_EQ(slurp(dir / "data" / "settings.json.broken.1"), "garbage");
  ASSERT_TRUE(service.modify_settings([](Settings& s) { s.language = "it"; }));
  EXPECT_EQ(read_settings(slurp(dir / "data" / "settings.json"))->cli.enabled, true);
}

// A settings.json kept aside by a refresh is written again at once from the
// copy this program holds: a console command meanwhile reads what the user
// set, not the defaults; the broken file stays beside it, and it is told.
TEST(RefreshSettings, AFileKeptAsideIsWrittenAgainFromMemory) {
  TempDir dir;
  Service service = open_or_die(small_options(dir / "data"));
  ASSERT_TRUE(service.modify_settings([](Settings& s) {
    s.language = "de";
    s.cli.enabled = true;
  }));
  dir.write("data/settings.json", "garbage");
  EXPECT_FALSE(service.refresh_settings());
  EXPECT_EQ(slurp(dir / "data" / "settings.json.broken"), "garbage");
  auto written = read_settings(slurp(dir / "data" / "settings.json"));
  ASSERT_TRUE(written);
  EXPECT_EQ(written->language, "de");
  EXPECT_TRUE(written->cli.enabled);
  const std::vector<std::string> told = service.take_files_set_aside();
  ASSERT_EQ(told.size(), 1u);
  EXPECT_THAT(told[0], ::testing::HasSubstr("settings.json.broken"));
  Service console = open_or_die(small_options(dir / "data"));
  EXPECT_EQ(console.settings().language, "de");
  EXPECT_TRUE(console.take_files_set_aside().empty());
  EXPECT_FALSE(service.refresh_settings());  // its own write is seen
}

TEST(ModifySettings, AFailedSaveChangesNothing) {
  TempDir dir;
  Service service = open_or_die(small_options(dir / "data"));
  auto failed = service.modify_settings([](Settings& s) { s.cli_path = std::string("/\xfe"); });
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message, "json: path contains invalid UTF-8 characters");
  EXPECT_FALSE(service.settings().cli_path);
  EXPECT_FALSE(std::filesystem::exists(dir / "data" / "settings.json"));
}

TEST(ModifySettings, RemovedDataFolderIsCreatedAgain) {
  TempDir dir;
  Service service = open_or_die(small_options(dir / "data"));
  std::filesystem::remove_all(dir / "data");
  ASSERT_TRUE(service.modify_settings([](Settings& s) { s.language = "it"; }));
  EXPECT_TRUE(std::filesystem::exists(dir / "data" / "settings.json"));
}

TEST(RefreshSettings, AdoptsAChangeOfTheOtherProgramOnce) {
  TempDir dir;
  Service service = open_or_die(small_options(dir / "data"));
  EXPECT_FALSE(service.refresh_settings());  // no file at all
  Settings other;
  other.language = "nl";
  ASSERT_TRUE(save_settings(dir / "data", other));
  EXPECT_TRUE(service.refresh_settings());
  EXPECT_EQ(service.settings().language, "nl");
  EXPECT_FALSE(service.refresh_settings());
}

// Two saves of the other program within one tick of the file system's
// clock leave the same modification time and, here, the same size: the
// second is a new file all the same, and the refresh takes it.
TEST(RefreshSettings, TwoSavesInOneClockTickAreTwoChanges) {
  TempDir dir;
  Service service = open_or_die(small_options(dir / "data"));
  const auto path = dir / "data" / "settings.json";
  Settings other;
  other.language = "nl";
  ASSERT_TRUE(save_settings(dir / "data", other));
  struct stat first {};
  ASSERT_EQ(::stat(path.c_str(), &first), 0);
  EXPECT_TRUE(service.refresh_settings());
  other.language = "de";
  ASSERT_TRUE(save_settings(dir / "data", other));
  const struct timespec times[2] = {first.st_atim, first.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  struct stat second {};
  ASSERT_EQ(::stat(path.c_str(), &second), 0);
  ASSERT_EQ(second.st_size, first.st_size);
  EXPECT_TRUE(service.refresh_settings());
  EXPECT_EQ(service.settings().language, "de");
  EXPECT_FALSE(service.refresh_settings());
}

// --- Two processes on one data directory --------------------------------

constexpr const char* kChildDir = "QUARNEL_TEST_SETTINGS_DIR";
constexpr const char* kChildTag = "QUARNEL_TEST_SETTINGS_TAG";
constexpr int kChildChanges = 60;
// Written by the rewriting child once its first save is done.
constexpr const char* kFirstSave = "first-save";

std::string log_file(const TempDir& dir, const std::string& tag) { return (dir / (tag + ".log")).string(); }

pid_t spawn_child(const TempDir& dir, const std::string& test, const std::string& tag) {
  ::setenv(kChildDir, (dir / "data").c_str(), 1);
  ::setenv(kChildTag, tag.c_str(), 1);
  auto pid = quarnel::testing::spawn_logged({"/proc/self/exe", "--gtest_filter=" + test},
                                            log_file(dir, tag), false);
  ::unsetenv(kChildDir);
  ::unsetenv(kChildTag);
  if (!pid) throw std::runtime_error("spawn failed");
  return *pid;
}

int wait_exit(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Child side: each change appends one tagged name to the plug-in list.
TEST(SettingsChild, AppendsTaggedNames) {
  const char* dir = std::getenv(kChildDir);
  if (dir == nullptr) GTEST_SKIP() << "runs as a child of the race tests";
  const std::string tag = std::getenv(kChildTag);
  Service service = open_or_die(small_options(dir));
  for (int i = 0; i < kChildChanges; ++i) {
    ASSERT_TRUE(service.modify_settings(
        [&](Settings& s) { s.disabled_plugins.push_back(tag + "-" + std::to_string(i)); }));
  }
}

// Child side: rewrites a sizeable settings file as fast as it can until killed.
TEST(SettingsChild, RewritesUntilKilled) {
  const char* dir = std::getenv(kChildDir);
  if (dir == nullptr) GTEST_SKIP() << "runs as a child of the crash tests";
  Service service = open_or_die(small_options(dir));
  for (std::uint64_t i = 0;; ++i) {
    auto saved = service.modify_settings([&](Settings& s) {
      s.language = std::to_string(i);
      s.issue_exclude_patterns.assign(200, std::string(100, 'a' + i % 26));
    });
    if (saved && i == 0) std::ofstream(std::filesystem::path(dir) / kFirstSave) << "saved\n";
  }
}

TEST(SettingsProcesses, RacingChangesOfTwoProcessesAllSurvive) {
  TempDir dir;
  std::filesystem::create_directories(dir / "data");
  pid_t a = spawn_child(dir, "SettingsChild.AppendsTaggedNames", "a");
  pid_t b = spawn_child(dir, "SettingsChild.AppendsTaggedNames", "b");
  ASSERT_EQ(wait_exit(a), 0) << slurp(log_file(dir, "a"));
  ASSERT_EQ(wait_exit(b), 0) << slurp(log_file(dir, "b"));
  auto read = read_settings(slurp(dir / "data" / "settings.json"));
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->disabled_plugins.size(), 2u * kChildChanges);
  for (const char* tag : {"a", "b"}) {
    for (int i = 0; i < kChildChanges; ++i) {
      const std::string name = std::string(tag) + "-" + std::to_string(i);
      EXPECT_THAT(read->disabled_plugins, ::testing::Contains(name));
    }
  }
}

TEST(SettingsProcesses, AKilledWriterLeavesTheOldOrTheNewFileWhole) {
  TempDir dir;
  std::filesystem::create_directories(dir / "data");
  std::mt19937 random(12345);
  std::uniform_int_distribution<int> delay_ms(5, 60);
  const auto marker = dir / "data" / kFirstSave;
  for (int round = 0; round < 25; ++round) {
    std::filesystem::remove(marker);
    pid_t child = spawn_child(dir, "SettingsChild.RewritesUntilKilled", "w");
    // However long the child takes to start, the kill lands a while after
    // its first save, in the middle of a later rewrite.
    bool saved = false;
    for (int i = 0; i < 60000 && !saved; ++i) {
      saved = std::filesystem::exists(marker);
      if (!saved) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms(random)));
    ::kill(child, SIGKILL);
    wait_exit(child);
    ASSERT_TRUE(saved) << "round " << round << ": " << slurp(log_file(dir, "w"));
    const auto path = dir / "data" / "settings.json";
    ASSERT_TRUE(std::filesystem::exists(path)) << "round " << round;
    const std::string text = slurp(path);
    ASSERT_FALSE(text.empty()) << "round " << round;
    auto read = read_settings(text);
    ASSERT_TRUE(read) << "round " << round << ": " << read.error();
    EXPECT_EQ(read->issue_exclude_patterns.size(), 200u);
  }
}

}  // namespace
}  // namespace quarnel::service
