// The download screen on the service backend: a copy started from the form
// runs to its end against a loopback site, and its pages are on disk.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <atomic>
#include <fstream>
#include <unistd.h>

#include "app/backend/service/service_backend_fixture.h"
#include "app/i18n/translate.h"
#include "app/i18n/translation_store.h"
#include "app/screens/download/download_screen.h"
#include "app/screens/form_screens_test_support.h"
#include "app/backend/service/mirror_rows.h"
#include "app/ui/number_format.h"
#include "core/fs/confined_folder.h"
#include "core/fs/folder_lock.h"
#include "mirror/run_state.h"
#include "service/mirror/mirror_jobs.h"
#include "service/service_testing.h"

namespace quarnel::app::screens {
namespace {

namespace fs = std::filesystem;
using testing::find;
using testing::settle;
using testing::settle_until;

TEST(DownloadOnTheService, ACopyStartedFromTheFormRunsToItsEndAndIsOnDisk) {
  register_translations();
  set_current_locale("en");
  app::testing::BackendSite env(12);
  testing::Notices notices;
  {
    DownloadScreen screen(env.backend);
    screen.set_notice_sink(notices.sink());
    screen.resize(1400, 900);
    screen.show();
    settle();
    const fs::path folder = env.dir / "copies";
    find<QPlainTextEdit>(&screen, "urls_input")->setPlainText(QString::fromStdString(env.server.url("/")));
    find<QLineEdit>(&screen, "directory_prefix_input")->setText(QString::fromStdString(folder.string()));
    // The polite pause between files would only make the test slow.
    screen.run_shot_command("open");
    find<QLineEdit>(&screen, "wait_input")->setText("0");
    settle();
    QTest::mouseClick(find(&screen, "dl-start"), Qt::LeftButton);
    settle();
    ASSERT_EQ(notices.texts(ui::ToastKind::Error), std::vector<std::string>{});
    ASSERT_TRUE(settle_until(
        [&] {
          screen.refresh_jobs();
          return !screen.jobs().empty() && screen.jobs().front().state != 1;
        },
        std::chrono::seconds(90)));
    settle();
    const MirrorJobRow job = screen.jobs().front();
    EXPECT_EQ(job.state, 2) << job.error.value_or("");
    EXPECT_EQ(job.folder, folder.string());
    EXPECT_EQ(find<QLabel>(&screen, "job-percent-0")->text().toStdString(), "100%");

    // Every page of the site has its file in the copy.
    std::vector<std::string> written;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      if (entry.is_regular_file()) written.push_back(entry.path().generic_string());
    }
    EXPECT_GE(job.files, env.site.pages.size());
    for (const std::string& page : env.site.pages) {
      const std::string tail = page == "/" ? "/index.html" : page;
      const bool found = std::any_of(written.begin(), written.end(),
                                     [&](const std::string& path) { return path.ends_with(tail); });
      EXPECT_TRUE(found) << page;
    }

    screen.remove_job(job.id);
    EXPECT_TRUE(screen.jobs().empty());
    EXPECT_TRUE(env.backend->list_mirrors().empty());
  }
}

// A page that answers 500 on every try: while the job waits to try again
// its row says so, and once the job ends the page is among its failed files.
// A folder another download writes into: the refusal says so in the
// window's language and what to do, not the engine's "Conflict: ...".
TEST(DownloadOnTheService, AFolderInUseIsRefusedInTheWindowsLanguage) {
  register_translations();
  set_current_locale("de");
  app::testing::BackendSite env(4);
  const fs::path folder = env.dir / "copies";
  auto held = core::fs::ConfinedFolder::create(folder);
  ASSERT_TRUE(held) << held.error().message;
  auto lock = core::fs::FolderLock::acquire(*held);
  ASSERT_TRUE(lock && std::holds_alternative<std::unique_ptr<core::fs::FolderLock>>(*lock));
  testing::Notices notices;
  {
    DownloadScreen screen(env.backend);
    screen.set_notice_sink(notices.sink());
    screen.resize(1400, 900);
    screen.show();
    settle();
    find<QPlainTextEdit>(&screen, "urls_input")->setPlainText(QString::fromStdString(env.server.url("/")));
    find<QLineEdit>(&screen, "directory_prefix_input")->setText(QString::fromStdString(folder.string()));
    QTest::mouseClick(find(&screen, "dl-start"), Qt::LeftButton);
    ASSERT_TRUE(settle_until([&] { return !notices.texts(ui::ToastKind::Error).empty(); }));
    const std::string pid = std::to_string(::getpid());
    EXPECT_EQ(notices.texts(ui::ToastKind::Error),
              std::vector<std::string>{"Ein Download in " + folder.string() + " läuft bereits (Prozess " + pid +
                                       "). Warten Sie, bis er beendet ist, oder wählen Sie einen anderen Ordner."});
    EXPECT_TRUE(env.backend->list_mirrors().empty());
  }
  set_current_locale("en");
}

TEST(DownloadOnTheService, ARetriedPageShowsInTheActivityAndAFailedOneInTheFailedFiles) {
  register_translations();
  set_current_locale("en");
  app::testing::BackendSite env(3);
  env.server.serve("/broken", quarnel::testing::Response::text(500, "no"));
  {
    DownloadScreen screen(env.backend);
    screen.resize(1400, 900);
    screen.show();
    settle();
    MirrorOptions options = MirrorOptions::defaults();
    const std::string broken = env.server.url("/broken");
    options.urls = {broken};
    options.directory_prefix = env.dir / "copy";
    options.robots = false;
    options.tries = 3;
    options.waitretry = 1;  // one second before each further try
    ASSERT_TRUE(env.backend->start_mirror(options));
    std::string activity;
    ASSERT_TRUE(settle_until(
        [&] {
          screen.refresh_jobs();
          if (!screen.jobs().empty()) activity = screen.jobs().front().activity;
          return activity.find("Retrying") != std::string::npos;
        },
        std::chrono::seconds(30)));
    EXPECT_NE(activity.find(broken), std::string::npos) << activity;
    EXPECT_NE(activity.find("of 3"), std::string::npos) << activity;
    // The server's answer by its cause, as the window's language words it.
    EXPECT_NE(activity.find("the server answered with status 500"), std::string::npos) << activity;

    ASSERT_TRUE(settle_until(
        [&] {
          screen.refresh_jobs();
          return !screen.jobs().empty() && screen.jobs().front().state != 1;
        },
        std::chrono::seconds(60)));
    settle();
    const MirrorJobRow job = screen.jobs().front();
    EXPECT_TRUE(job.activity.empty()) << job.activity;
    ASSERT_EQ(job.failed_files.size(), 1u);
    EXPECT_EQ(job.failed_files[0].url, broken);
    EXPECT_EQ(job.failed_files[0].error, "the server answered with status 500");
    QWidget* list = find(&screen, "job-failed-0");
    ASSERT_NE(list, nullptr);
    std::string shown;
    for (QLabel* label : list->findChildren<QLabel*>()) shown += label->toolTip().toStdString() + label->text().toStdString();
    EXPECT_NE(shown.find("Failed files (1)"), std::string::npos) << shown;
    EXPECT_NE(shown.find(broken), std::string::npos) << shown;
    EXPECT_NE(shown.find("the server answered with status 500"), std::string::npos) << shown;
  }
}

// The engine's state file in a copy's folder, or none.
std::optional<mirror::State> state_in(const fs::path& folder) {
  auto opened = core::fs::ConfinedFolder::open(folder);
  if (!opened) return std::nullopt;
  return mirror::read_state_json(*opened);
}

// A download the program's end cut short: mirrors.json still says running,
// with the zeros of the job's start, while the folder holds what the job
// saved. After the restart its card shows those files and offers Resume,
// and Resume goes on from them: no saved page is fetched again.
TEST(DownloadOnTheService, AnInterruptedDownloadShowsWhatItSavedAndResumes) {
  register_translations();
  set_current_locale("en");
  app::testing::BackendSite env(20);
  // Every other page holds its answer while `hold` is set.
  std::atomic<bool> hold{true};
  std::vector<std::string> held;
  for (std::size_t i = 1; i < env.site.pages.size(); i += 2) {
    const std::string page = env.site.pages[i];
    std::string file = page;
    if (file.back() == '/') file += "index.html";
    const std::string body = service::testing::slurp(env.site.document_root / file.substr(1));
    env.server.on(page, [&hold, body](const quarnel::testing::Request&) {
      auto response = quarnel::testing::Response::html(body);
      if (hold) response.header_delay = std::chrono::seconds(120);
      return response;
    });
    held.push_back(page);
  }
  const fs::path folder = env.dir / "copy";
  MirrorOptions options = MirrorOptions::defaults();
  options.urls = {env.server.url("/")};
  options.directory_prefix = folder;
  options.recursive = true;
  options.concurrency = 4;
  options.robots = false;
  options.tries = 1;
  options.timeout = 600;  // a held page waits for the cancel, not for a time-out
  auto started = env.backend->start_mirror(options);
  ASSERT_TRUE(started) << started.error();
  // The pages that answer at once are saved; the held ones keep the
  // downloads busy until the cancel puts them back in the queue.
  ASSERT_TRUE(app::testing::eventually([&] { return env.backend->list_mirrors().front().files >= 3; },
                                       std::chrono::seconds(60), std::chrono::milliseconds(20)));
  env.backend->cancel_mirror(*started);
  ASSERT_TRUE(app::testing::eventually(
      [&] { return env.backend->list_mirrors().front().state != 1; }, std::chrono::seconds(60),
      std::chrono::milliseconds(20)));
  const std::optional<mirror::State> before = state_in(folder);
  ASSERT_TRUE(before);
  ASSERT_FALSE(before->finished);
  ASSERT_FALSE(before->queue.empty());
  std::uint64_t bytes = 0;
  for (const mirror::FileEntry& file : before->files) bytes += file.size;
  env.backend->shutdown();
  env.backend.reset();
  {
    // What a program killed while the download ran leaves behind.
    const fs::path registry = env.data_dir() / "mirrors.json";
    auto jobs = service::read_mirror_jobs(service::testing::slurp(registry));
    ASSERT_TRUE(jobs) << jobs.error();
    ASSERT_EQ(jobs->size(), 1u);
    service::MirrorJob& job = jobs->front();
    job.status = service::MirrorJobStatus::running;
    job.progress = {};
    job.finished_at.reset();
    job.report.reset();
    auto text = service::mirror_jobs_json(*jobs);
    ASSERT_TRUE(text);
    std::ofstream(registry, std::ios::trunc) << *text;
  }
  env.backend = app::testing::open_backend(env.data_dir());

  DownloadScreen screen(env.backend);
  screen.resize(1400, 900);
  screen.show();
  settle();
  ASSERT_TRUE(settle_until(
      [&] {
        screen.refresh_jobs();
        return !screen.jobs().empty() && screen.jobs().front().files > 0;
      },
      std::chrono::seconds(20)));
  settle();
  const MirrorJobRow interrupted = screen.jobs().front();
  EXPECT_EQ(interrupted.state, 3);
  EXPECT_TRUE(interrupted.resumable);
  EXPECT_EQ(interrupted.error, translate(app::kInterruptedDownload).str());
  EXPECT_EQ(interrupted.files, before->files.size());
  EXPECT_EQ(interrupted.bytes, bytes);
  EXPECT_GT(interrupted.percent, 0.0f);
  EXPECT_LT(interrupted.percent, 100.0f);
  const TextArg files[] = {arg("n", ui::format_count(interrupted.files))};
  std::vector<std::string> texts;
  for (QLabel* label : find(&screen, "job-0")->findChildren<QLabel*>()) texts.push_back(label->text().toStdString());
  EXPECT_NE(std::find(texts.begin(), texts.end(), translate_plural("download.job.files", interrupted.files, files).str()),
            texts.end());
  QWidget* resume = find(&screen, "job-resume-0");
  ASSERT_NE(resume, nullptr);
  ASSERT_TRUE(resume->isVisible());

  hold = false;
  env.server.clear_requests();
  QTest::mouseClick(resume, Qt::LeftButton);
  ASSERT_TRUE(settle_until(
      [&] {
        screen.refresh_jobs();
        return screen.jobs().size() == 1 && screen.jobs().front().state == 2;
      },
      std::chrono::seconds(90)));
  const MirrorJobRow done = screen.jobs().front();
  EXPECT_NE(done.id, interrupted.id) << "the resumed run stands in the old job's place";
  // The card counts on from the files the job had: it shows every file of the copy.
  const std::optional<mirror::State> after = state_in(folder);
  ASSERT_TRUE(after);
  EXPECT_TRUE(after->finished);
  EXPECT_GT(after->files.size(), before->files.size());
  EXPECT_EQ(done.files, after->files.size()) << "the files it had and the rest";
  const std::string base = env.server.base_url();
  for (const mirror::FileEntry& file : before->files) {
    ASSERT_TRUE(file.url.starts_with(base)) << file.url;
    EXPECT_TRUE(env.server.requests_for(file.url.substr(base.size())).empty()) << file.url << " fetched again";
  }
  // The held pages the cut left queued are fetched and saved now.
  std::size_t fetched_now = 0;
  for (const mirror::Item& item : before->queue) {
    const std::string page = item.url.substr(base.size());
    if (std::find(held.begin(), held.end(), page) == held.end()) continue;
    ++fetched_now;
    EXPECT_EQ(env.server.requests_for(page).size(), 1u) << page;
    bool on_disk = false;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      on_disk = on_disk || (entry.is_regular_file() && entry.path().generic_string().ends_with(page));
    }
    EXPECT_TRUE(on_disk) << page;
  }
  EXPECT_GT(fetched_now, 0u);
}

}  // namespace
}  // namespace quarnel::app::screens
