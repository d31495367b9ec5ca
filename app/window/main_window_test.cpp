#include "app/window/main_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QTest>
#include <algorithm>
#include <filesystem>

#include "app/backend/demo/demo_backend.h"
#include "app/dialogs/export_format_dialog.h"
#include "app/i18n/translate.h"
#include "app/i18n/translation_store.h"
#include "app/window/root_view.h"
#include "app/ui/background_executor.h"
#include "testing/temp_dir.h"

namespace quarnel::app {
namespace {

class MainWindowExports : public ::testing::Test {
 protected:
  void SetUp() override {
    register_translations();
    set_current_locale("en");
    window_ = std::make_unique<MainWindow>(
        std::make_shared<demo::DemoBackend>(std::make_shared<demo::InstantDemoClock>()), std::string());
    window_->resize(1480, 920);
  }

  template <typename T>
  T* open_dialog(const char* name = nullptr) {
    for (QDialog* dialog : window_->findChildren<QDialog*>()) {
      if (!dialog->isVisible()) continue;
      auto* typed = dynamic_cast<T*>(dialog);
      if (typed && (!name || typed->objectName() == QLatin1String(name))) return typed;
    }
    return nullptr;
  }
  bool toast_shown(const std::string& needle) const {
    const std::vector<std::string> toasts = window_->root()->visible_toasts();
    return std::any_of(toasts.begin(), toasts.end(), [&](const std::string& t) { return t.find(needle) != std::string::npos; });
  }

  std::unique_ptr<MainWindow> window_;
};

TEST_F(MainWindowExports, AFilterExportAsksTheFormatThenTheFileAndWritesItThroughTheBackend) {
  testing::TempDir dir;
  window_->dispatch(Action::BulkInternal);
  auto* format = open_dialog<ExportFormatDialog>();
  ASSERT_NE(format, nullptr) << "the export-format question did not open";
  EXPECT_EQ(open_dialog<QFileDialog>(), nullptr);
  format->set_export_format(static_cast<int>(Format::json));
  format->press_continue();

  auto* save = open_dialog<QFileDialog>("save-prompt");
  ASSERT_NE(save, nullptr) << "the save prompt did not follow the format question";
  ASSERT_EQ(save->selectedFiles().size(), 1);
  EXPECT_TRUE(save->selectedFiles()[0].endsWith(QStringLiteral("quarnel-internal-all.json")));
  save->selectFile(QString::fromStdString((dir / "crawl").string()));
  QMetaObject::invokeMethod(save, "accept");

  EXPECT_TRUE(toast_shown(translate("app.job.export_running").str()));
  QTRY_VERIFY(std::filesystem::exists(dir / "crawl.json"));
  QTRY_VERIFY(toast_shown((dir / "crawl.json").string()));

  // The next export starts from the format picked last.
  window_->dispatch(Action::ExportAllTabs);
  auto* again = open_dialog<ExportFormatDialog>();
  ASSERT_NE(again, nullptr);
  again->press_continue();
  EXPECT_NE(open_dialog<QFileDialog>("folder-prompt"), nullptr);
}

TEST_F(MainWindowExports, ASitemapGoesStraightToTheFolderPromptAndReportsTheBackendsAnswer) {
  testing::TempDir dir;
  window_->dispatch(Action::SitemapXml);
  EXPECT_EQ(open_dialog<ExportFormatDialog>(), nullptr);
  auto* folder = open_dialog<QFileDialog>("folder-prompt");
  ASSERT_NE(folder, nullptr);
  Q_EMIT folder->filesSelected({QString::fromStdString(dir.path().string())});
  EXPECT_TRUE(toast_shown(translate("app.job.sitemap_running").str()));
  // The demo backend writes no sitemaps; its refusal is the job's error toast.
  QTRY_VERIFY(toast_shown("Sitemaps need the live backend"));
}

TEST_F(MainWindowExports, CancellingThePromptStartsNothing) {
  window_->dispatch(Action::ReportCrawlOverview);
  auto* format = open_dialog<ExportFormatDialog>();
  ASSERT_NE(format, nullptr);
  format->press_continue();
  auto* folder = open_dialog<QFileDialog>("folder-prompt");
  ASSERT_NE(folder, nullptr);
  folder->reject();
  QApplication::processEvents();
  EXPECT_TRUE(window_->root()->visible_toasts().empty());
}

}  // namespace
}  // namespace quarnel::app
