// The download screen on the service backend: a copy started from the form
// runs to its end against a loopback site, and its pages are on disk.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include "app/backend/service/service_backend_fixture.h"
#include "app/i18n/translate.h"
#include "app/i18n/translation_store.h"
#include "app/screens/download/download_screen.h"
#include "app/screens/form_screens_test_support.h"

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
    EXPECT_NE(activity.find("HTTP 500 Internal Server Error"), std::string::npos) << activity;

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
    EXPECT_EQ(job.failed_files[0].error, "HTTP 500 Internal Server Error");
    QWidget* list = find(&screen, "job-failed-0");
    ASSERT_NE(list, nullptr);
    std::string shown;
    for (QLabel* label : list->findChildren<QLabel*>()) shown += label->toolTip().toStdString() + label->text().toStdString();
    EXPECT_NE(shown.find("Failed files (1)"), std::string::npos) << shown;
    EXPECT_NE(shown.find(broken), std::string::npos) << shown;
  }
}

}  // namespace
}  // namespace quarnel::app::screens
