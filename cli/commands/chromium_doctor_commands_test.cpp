/*
 * Runs the console program against a fresh data directory and compares its exit code, standard
 * output and standard error with the exact words expected. The commands go through data.run, which
 * supplies the directory, while the unwritable case calls run_cli with a path of its own and the
 * progress lines are checked by a direct call. The same command is often run twice, once for text
 * and once with --json, because the two forms are separate promises to the reader.
 */
#include "cli/commands/chromium_doctor_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "cli/testing/cli_run.h"
#include "core/config/crawl_config.h"
#include "core/json/json.h"
#include "core/text/dictionary_words.h"

namespace quarnel::cli {
namespace {

using testing::DataDir;

TEST(ChromiumCommand, StatusOfTheManagedBrowser) {
  const DataDir data;
  const auto text = data.run({"chromium", "status"});
  ASSERT_EQ(text.exit_code, 0) << text.err;
  EXPECT_TRUE(text.out.starts_with("managed Chromium   ")) << text.out;
  // The line breaks at both ends pin a whole line, so a longer path or an indented label would not
  // pass.
  EXPECT_NE(text.out.find("\ninstall directory  " + (data.dir / "chromium").string() + "\n"), std::string::npos)
      << text.out;
  EXPECT_NE(text.out.find("\nsystem browser     "), std::string::npos);
  auto json = core::json::parse(data.run({"--json", "chromium", "status"}).out);
  ASSERT_TRUE(json.ok() && json->is_object());
  std::vector<std::string> keys;
  for (const auto& m : json->as_object()) keys.push_back(m.key);
  // Comparing vectors checks the order of the keys as well as their names; adding a key to the
  // answer means adding it here too.
  EXPECT_EQ(keys, (std::vector<std::string>{"installed", "version", "target_version", "executable", "install_dir",
                                            "system_chrome", "platform_unsupported", "installing", "progress"}));
  // Whether a browser is installed depends on the machine, so the hint is required only where the
  // JSON says there is none.
  if (!json->as_object().find("installed")->as_bool()) {
    EXPECT_TRUE(text.out.ends_with("install it with    quarnel-cli chromium install\n")) << text.out;
  }
}

// Percentages are rounded to the nearest whole: 2 of 3 bytes is 66.67 and reads 67%. A total of 0
// counts as unknown, like an absent one, and then the byte count is printed raw, without a unit.
TEST(ChromiumCommand, InstallProgressLines) {
  const struct {
    service::DownloadStatus progress;
    const char* line;
  } kCases[] = {
      {{true, 2048ull * 1024, 1024ull * 1024, "downloading"}, "Downloading: 1.0 MB / 2.0 MB (50%)"},
      {{true, 3, 2, "verifying"}, "Verifying: 2 B / 3 B (67%)"},
      {{true, std::nullopt, 123456, "downloading"}, "Downloading: 123456"},  // no total: no percentage
      {{true, 0, 10, "extracting"}, "Extracting: 10"},
      {{false, 10, 10, "done"}, "Done: 10 B / 10 B (100%)"},
  };
  for (const auto& c : kCases) EXPECT_EQ(install_progress_line(c.progress), c.line) << c.line;
}

TEST(DoctorCommand, AWritableDataDirectory) {
  const DataDir data;
  const auto run = data.run({"doctor"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const std::string version(core::program_version());
  // One prefix fixes the first four lines and their order. The platform is spelled out, so this
  // holds only on 64-bit x86 Linux.
  EXPECT_TRUE(run.out.starts_with("quarnel-cli     " + version + " (linux x86_64)\ndata dir       " +
                                  data.dir.path().string() + "\nwritable       yes\ncrawls         0\n"))
      << run.out;
  EXPECT_NE(run.out.find("\nmcp            off in settings (port 8765)\n"), std::string::npos) << run.out;
  // Which segmenter cuts each language's words, installed or not.
  for (const auto& [label, language] : {std::pair{"japanese words ", core::text::WordLanguage::japanese},
                                        std::pair{"chinese words  ", core::text::WordLanguage::chinese}}) {
    EXPECT_NE(run.out.find("\n" + std::string(label) + core::text::segmenter_in_use(language) + "\n"), std::string::npos)
        << run.out;
  }
  // The write test must clean up after itself: none of its probe files may remain in the
  // directory.
  for (const auto& e : std::filesystem::directory_iterator(data.dir.path())) {
    EXPECT_FALSE(e.path().filename().string().starts_with(".quarnel-doctor-")) << e.path();
  }
  auto json = core::json::parse(data.run({"--json", "doctor"}).out);
  ASSERT_TRUE(json.ok() && json->is_object());
  EXPECT_TRUE(json->as_object().find("data_dir_writable")->as_bool());
  // The key stays in the answer with a null value when nothing failed.
  EXPECT_TRUE(json->as_object().find("write_error")->is_null());
  EXPECT_TRUE(json->as_object().find("chromium")->is_object());
}

// What was set aside beside the crawls (a log or a plug-in store that was
// not its crawl's) is listed, in text and JSON, for the user to look at.
TEST(DoctorCommand, FilesSetAsideBesideTheCrawlsAreListed) {
  const DataDir data;
  const std::filesystem::path crawls = data.dir / "crawls";
  std::filesystem::create_directories(crawls);
  // The last name lacks the .foreign mark and must not be listed, hence the count of 2 further
  // down.
  for (const char* name : {"a.quarnel-wal.foreign", "a.quarnel-plugins.db.foreign.1", "a.quarnel-wal"}) {
    std::ofstream(crawls / name) << "x";
  }
  const auto run = data.run({"doctor"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // The plug-in store was created second but is expected first: the listing goes by name, and
  // these lines close the report.
  EXPECT_TRUE(run.out.ends_with("set aside      " + (crawls / "a.quarnel-plugins.db.foreign.1").string() +
                                "\nset aside      " + (crawls / "a.quarnel-wal.foreign").string() + "\n"))
      << run.out;
  auto json = core::json::parse(data.run({"--json", "doctor"}).out);
  ASSERT_TRUE(json.ok() && json->is_object());
  const auto* listed = json->as_object().find("set_aside");
  ASSERT_TRUE(listed && listed->is_array());
  EXPECT_EQ(listed->as_array().size(), 2u);
}

TEST(DoctorCommand, AnUnwritableDataDirectory) {
  quarnel::testing::TempDir dir;
  // The data directory is asked for beneath a regular file, so creating it fails even for root,
  // whom permission bits would not stop.
  const auto file = dir.write("file", "x");
  const auto run = testing::run_cli({"--data-dir", (file / "data").string(), "doctor"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_TRUE(run.err.starts_with("warning: the switch in Quarnel > Settings > CLI was not checked")) << run.err;
  EXPECT_TRUE(run.out.starts_with("quarnel-cli     " + std::string(core::program_version()) + " ")) << run.out;
  EXPECT_NE(run.out.find("\nwritable       NO ("), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("crawls"), std::string::npos) << run.out;
  // Only the version, data directory and writable lines remain, so the reason for the failure has
  // to fit on one line.
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 3);
  const auto json = testing::run_cli({"--json", "--data-dir", (file / "data").string(), "doctor"});
  EXPECT_EQ(json.exit_code, 1);
  EXPECT_NE(json.out.find("\"crawls\": null"), std::string::npos) << json.out;
}

}  // namespace
}  // namespace quarnel::cli
