/*
 * Checks the start-up helpers by direct calls and the program itself as a child process. The
 * process tests hand NAME=value settings to run_quarnel, which starts the binary offscreen and
 * gives back the exit code and the output cut into lines. The tests then search those lines and
 * look at the pictures and folders left in a TempDir. As the settings travel through env, the test
 * process keeps its own environment.
 */
#include "app/desktop_start.h"

#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>
#include <string>
#include <vector>

#include "testing/program_run.h"
#include "testing/temp_dir.h"

namespace quarnel::app {
namespace {

TEST(DesktopStart, MockInAnyCaseSelectsTheDemoBackend) {
  const std::pair<std::optional<std::string_view>, bool> cases[] = {
      {"mock", true}, {"MOCK", true}, {"MoCk", true}, {" mock", false}, {"mock ", false},
      {"mocked", false}, {"moc", false}, {"", false}, {std::nullopt, false}, {"m0ck", false},
  };
  for (auto [value, demo] : cases) EXPECT_EQ(selects_demo_backend(value), demo) << value.value_or("(unset)");
}

TEST(DesktopStart, TheServiceErrorIsSetOnce) {
  set_startup_service_error("first");
  // The text lives in a static of the process, so the first value also stays for tests that run
  // later in the same process.
  set_startup_service_error("second");
  EXPECT_EQ(startup_service_error(), "first");
  EXPECT_EQ(service_fallback_line("no data dir"),
            "quarnel: could not start the service (no data dir); falling back to demo data\n");
}

// The program itself, offscreen, as a user starts it.
struct ProgramLines {
  int exit_code;
  std::vector<std::string> lines;
};

ProgramLines run_quarnel(const std::vector<std::string>& env) {
  // env removes the names after -u first, so values from the surrounding shell cannot change a
  // run. The caller's settings are appended after these and win, as env applies assignments from
  // left to right.
  std::vector<std::string> argv = {"env", "-u", "QUARNEL_SCRIPT", "-u", "QUARNEL_SHOT_SIZE", "-u",
                                   "QUARNEL_SHOT_MAXIMIZED", "-u", "QUARNEL_BACKEND", "-u", "QUARNEL_DATA_DIR",
                                   "QT_QPA_PLATFORM=offscreen",
                                   "QT_SCALE_FACTOR=1", "QUARNEL_LANG=en"};
  argv.insert(argv.end(), env.begin(), env.end());
  argv.push_back(QUARNEL_BINARY);
  auto run = testing::run_program(argv);
  // ASSERT_TRUE cannot be used in a function that returns a value. A failed start is recorded here
  // and then returned as exit code -1 with no lines.
  EXPECT_TRUE(static_cast<bool>(run));
  ProgramLines result{run ? run->exit_code : -1, {}};
  if (!run) return result;
  std::size_t start = 0;
  const std::string& out = run->output;
  // For "a\nb" the pairs of start and end are 0,1 and 2,3; start 4 is past the size 3 and ends the
  // loop. A newline at the very end adds no empty line.
  while (start < out.size()) {
    std::size_t end = out.find('\n', start);
    if (end == std::string::npos) end = out.size();
    const std::string line = out.substr(start, end - start);
    // Qt's own warnings about the offscreen platform are not the program's.
    if (!line.starts_with("QStandardPaths") && !line.starts_with("This plugin does not support")) {
      result.lines.push_back(line);
    }
    start = end + 1;
  }
  return result;
}

bool has_line(const ProgramLines& run, const std::string& line) {
  return std::find(run.lines.begin(), run.lines.end(), line) != run.lines.end();
}

// A user's own folders, all in a scratch folder: the data directory the
// service resolves lies below it.
std::vector<std::string> scratch_home(const std::filesystem::path& home) {
  // The child takes its home and XDG folders from these four, so the user's real ones stay out of
  // the run.
  return {"HOME=" + home.string(), "XDG_CONFIG_HOME=" + (home / "config").string(),
          "XDG_DATA_HOME=" + (home / "data").string(), "XDG_CACHE_HOME=" + (home / "cache").string()};
}

std::size_t fallback_lines(const ProgramLines& run) {
  std::size_t fallbacks = 0;
  // A match adds 1 and a miss 0, as the bool converts to a number.
  for (const std::string& line : run.lines) fallbacks += line.starts_with("quarnel: could not start the service (");
  return fallbacks;
}

TEST(ScreenshotMode, TheDefaultScriptPhotographsTheWindowAndQuits) {
  testing::TempDir dir;
  // Neither folder exists yet, so the saved picture also shows that the program creates the whole
  // path.
  const std::string out = (dir.path() / "out" / "nested").string();
  std::vector<std::string> env = scratch_home(dir.path() / "home");
  env.push_back("QUARNEL_SCREENSHOT=" + out);
  const ProgramLines run = run_quarnel(env);
  EXPECT_EQ(run.exit_code, 0);
  // Without QUARNEL_BACKEND the service opens the user's data directory.
  EXPECT_EQ(fallback_lines(run), 0u);
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "home" / "config" / "Quarnel" / "crawls"));
  EXPECT_TRUE(has_line(run, "[shot shot] screen=Crawl"));
  EXPECT_TRUE(has_line(run, "saved " + out + "/shot.png"));
  const QImage image(QString::fromStdString(out + "/shot.png"));
  // QUARNEL_SHOT_SIZE is unset and the scale factor is 1, so this is the default size. A picture
  // that failed to load would give 0.
  EXPECT_EQ(image.width(), 1480);
  EXPECT_EQ(image.height(), 920);
}

TEST(ScreenshotMode, AServiceThatCannotOpenFallsBackToTheDemoDataOnce) {
  testing::TempDir dir;
  // The data directory's place is taken by a file.
  dir.write("home/config/Quarnel", "not a folder");
  std::vector<std::string> env = scratch_home(dir.path() / "home");
  env.push_back("QUARNEL_SCREENSHOT=" + dir.path().string());
  env.push_back("QUARNEL_SCRIPT=quit");
  const ProgramLines run = run_quarnel(env);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(fallback_lines(run), 1u);
  for (const std::string& line : run.lines) {
    if (line.starts_with("quarnel: could not start the service (")) {
      EXPECT_TRUE(line.ends_with("); falling back to demo data")) << line;
    }
  }
}

TEST(ScreenshotMode, ScriptStepsSizesAndFailures) {
  testing::TempDir dir;
  const std::string out = dir.path().string();
  // The blanks around steps and the empty names are deliberate: "shot= " saves ".png", and "=x" is
  // reported as an unknown step with no name.
  const ProgramLines run = run_quarnel({"QUARNEL_BACKEND=mock", "QUARNEL_SCREENSHOT=" + out, "QUARNEL_SHOT_SIZE=1280x800",
                               "QUARNEL_SCRIPT= screen=history ; wait ; shot= ;shot=sub/a;bogus=1;=x;wait=+10;"
                               "screen=Settings;shot=b;quit;shot=after"});
  EXPECT_EQ(run.exit_code, 0);
  for (const std::string& line : run.lines) {
    EXPECT_FALSE(line.starts_with("quarnel: could not start the service")) << "mock builds no service";
  }
  EXPECT_TRUE(has_line(run, "[shot ] screen=History"));
  EXPECT_TRUE(has_line(run, "saved " + out + "/.png"));
  EXPECT_TRUE(std::filesystem::exists(dir.path() / ".png"));
  bool sub_failed = false;
  // The scratch folder has no "sub", so this save fails. The error text varies, so just the start
  // of the line is compared; the later shot=b shows that the script went on.
  for (const std::string& line : run.lines) sub_failed |= line.starts_with("save " + out + "/sub/a.png: ");
  EXPECT_TRUE(sub_failed);
  EXPECT_TRUE(has_line(run, "unknown script step bogus"));
  EXPECT_TRUE(has_line(run, "unknown script step "));
  // Screen words are case-sensitive: "Settings" means the crawl screen.
  EXPECT_TRUE(has_line(run, "[shot b] screen=Crawl"));
  const QImage image(QString::fromStdString(out + "/b.png"));
  EXPECT_EQ(image.width(), 1280);
  EXPECT_EQ(image.height(), 800);
  // Steps after quit do not run.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "after.png"));
  EXPECT_FALSE(has_line(run, "[shot after] screen=Crawl"));
}

TEST(ScreenshotMode, TheScrollBenchmarkReportsFramesAndJumps) {
  testing::TempDir dir;
  const ProgramLines run = run_quarnel({"QUARNEL_BACKEND=mock", "QUARNEL_SCREENSHOT=" + dir.path().string(),
                               "QUARNEL_SCRIPT=fps=0;quit"});
  EXPECT_EQ(run.exit_code, 0);
  // Without this flag a run that printed no benchmark line would pass, as the checks in the loop
  // would be skipped.
  bool reported = false;
  for (const std::string& line : run.lines) {
    if (line.starts_with("scroll benchmark: ") && line.ends_with(" jumps")) {
      reported = true;
      EXPECT_NE(line.find("s = "), std::string::npos);
      EXPECT_TRUE(line.ends_with(", 0 jumps")) << line;
    }
  }
  EXPECT_TRUE(reported);
}

}  // namespace
}  // namespace quarnel::app
