// The screens on the service backend over a real data directory: two crawls
// of a loopback site, the second after the site changed, compared in the
// window beside what `quarnel-cli compare` says of the same crawl files; a
// crawl deleted from the history leaves none of its files; a plug-in
// switched off on the plug-ins screen is not run by the next crawl.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDialog>
#include <QPushButton>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "app/backend/service/service_backend_fixture.h"
#include "app/screens/compare/compare_screen.h"
#include "app/screens/history/history_screen.h"
#include "app/screens/plugins/plugins_screen.h"
#include "app/screens/screen_test_support.h"
#include "core/json/json.h"
#include "service/plugins/plugin_host.h"
#include "testing/program_run.h"

namespace quarnel::app::screens {
namespace {

namespace fs = std::filesystem;
using app::testing::BackendSite;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void write_file(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// The files of a crawl in the crawls folder: the crawl file and every side file named after it.
std::vector<fs::path> files_of(const fs::path& crawl_file) {
  std::vector<fs::path> out;
  for (const auto& entry : fs::directory_iterator(crawl_file.parent_path())) {
    if (entry.path().filename().string().starts_with(crawl_file.filename().string()))
      out.push_back(entry.path());
  }
  return out;
}

class ServiceScreens : public ::testing::Test {
 protected:
  void SetUp() override { use_english(); }
  void TearDown() override { settle(); }

  // Starts a crawl of the site and waits until that crawl has finished.
  std::string crawl() {
    auto id = site_.backend->start_crawl(site_.config(4));
    if (!id) throw std::runtime_error("the crawl did not start: " + id.error());
    const bool finished = quarnel::testing::eventually(
        [&] {
          return site_.backend->current_crawl_id() == *id &&
                 site_.backend->crawl_state() == CrawlState::finished;
        },
        std::chrono::seconds(120), std::chrono::milliseconds(10));
    if (!finished) throw std::runtime_error("the crawl did not finish");
    return *id;
  }

  // The plug-ins that recorded columns for some page of the crawl.
  std::set<std::string> plugins_that_ran(const StoredCrawlRow& crawl) {
    std::set<std::string> ran;
    auto data = service::PluginData::open(crawl.file_text + "-plugins.db");
    if (!data) return ran;
    for (const std::string& page : site_.site.pages) {
      auto columns = (*data)->columns_for_url(site_.server.url(page));
      if (!columns) continue;
      for (const auto& [plugin, values] : *columns) ran.insert(plugin);
    }
    return ran;
  }

  BackendSite site_{30};
  ScreenRecorder recorder_;
};

TEST_F(ServiceScreens, TheWindowComparesTwoCrawlsAsTheConsoleProgramDoes) {
  crawl();
  // The site changes: the home page gets another title and a link to a new
  // page, and one page is gone.
  const fs::path www = site_.site.document_root;
  std::string home = read_file(www / "index.html");
  const auto title = home.find("<title>");
  ASSERT_NE(title, std::string::npos);
  home.insert(title + 7, "Changed ");
  const auto body_end = home.rfind("</body>");
  ASSERT_NE(body_end, std::string::npos);
  home.insert(body_end, "<a href=\"/fresh-page.html\">fresh</a>");
  write_file(www / "index.html", home);
  write_file(www / "fresh-page.html",
             "<html><head><title>Fresh</title></head><body><p>new</p></body></html>");
  const std::string gone = site_.site.pages.back();
  fs::remove(www / (gone.substr(1) + (gone.back() == '/' ? "index.html" : "")));
  std::this_thread::sleep_for(
      std::chrono::milliseconds(1100));  // crawls are named by their start second
  crawl();

  CompareScreen screen(recorder_.context(site_.backend));
  ASSERT_TRUE(wait_until([&] { return screen.crawls().size() == 2; }, 60000));
  ASSERT_TRUE(screen.baseline() && screen.current());
  screen.start_compare();
  ASSERT_TRUE(wait_until([&] { return !screen.comparing(); }, 60000));
  ASSERT_TRUE(screen.result()) << (recorder_.texts().empty() ? "" : recorder_.texts().front());
  const CrawlComparison& shown = *screen.result();

  DesktopSettings settings = site_.backend->settings();
  settings.cli_enabled = true;
  ASSERT_TRUE(site_.backend->save_settings(settings));
  const std::string older = screen.crawls()[*screen.baseline()].path_text;
  const std::string newer = screen.crawls()[*screen.current()].path_text;
  auto cli =
      quarnel::testing::run_program({QUARNEL_CLI_BINARY, "--data-dir", site_.data_dir().string(),
                                     "--json", "compare", older, newer});
  ASSERT_TRUE(static_cast<bool>(cli));
  ASSERT_EQ(cli->exit_code, 0) << cli->output;
  auto parsed = core::json::parse(cli->output);
  ASSERT_TRUE(parsed && parsed->is_object()) << cli->output;
  const core::json::Object& json = parsed->as_object();
  const std::uint64_t added = json.find("new_urls")->as_array().size();
  const std::uint64_t removed = json.find("removed_urls")->as_array().size();
  const std::uint64_t changed = json.find("changed")->as_array().size();
  const auto unchanged = static_cast<std::uint64_t>(json.find("unchanged")->to_float());

  EXPECT_GE(added, 1u);
  EXPECT_GE(changed, 1u);
  EXPECT_EQ(shown.new_urls, added);
  EXPECT_EQ(shown.removed_urls, removed);
  EXPECT_EQ(shown.total_changes, added + removed + changed);
  EXPECT_EQ(shown.baseline_urls, unchanged + changed + removed);
  EXPECT_EQ(shown.current_urls, unchanged + changed + added);
  // Every listed change names its address as the console program does.
  std::size_t titles = 0;
  for (const core::json::Value& url : json.find("changed")->as_array()) {
    for (const core::json::Value& change : url.as_object().find("changes")->as_array()) {
      titles += change.as_object().find("field")->as_string() == "title_changed";
    }
  }
  EXPECT_EQ(shown.titles_changed, titles);
}

TEST_F(ServiceScreens, ACrawlDeletedFromTheHistoryLeavesNoFile) {
  crawl();
  HistoryScreen screen(recorder_.context(site_.backend));
  ASSERT_TRUE(wait_until([&] { return !screen.loading() && screen.rows().size() == 1; }, 60000));
  const fs::path crawl_file = screen.rows()[0].file_text;
  ASSERT_TRUE(fs::exists(crawl_file));
  ASSERT_TRUE(fs::exists(crawl_file.string() + "-plugins.db"));  // the example plug-ins ran
  screen.findChild<QPushButton*>("h-del-0")->click();
  ASSERT_NE(screen.open_dialog(), nullptr);
  screen.open_dialog()->findChild<QPushButton*>("confirm-ok")->click();
  ASSERT_TRUE(wait_until([&] { return !recorder_.notes.empty() && !screen.loading(); }, 60000));
  EXPECT_EQ(recorder_.texts(), std::vector<std::string>{"Crawl deleted"});
  EXPECT_TRUE(screen.rows().empty());
  EXPECT_TRUE(files_of(crawl_file).empty()) << files_of(crawl_file).front();
}

TEST_F(ServiceScreens, APluginSwitchedOffIsNotRunByTheNextCrawl) {
  const std::string off = "heading_structure";
  crawl();
  const std::vector<StoredCrawlRow> before = site_.backend->list_crawls();
  ASSERT_EQ(before.size(), 1u);
  const std::set<std::string> all = plugins_that_ran(before[0]);
  ASSERT_EQ(all.count(off), 1u);  // while it is on, the plug-in records its columns

  PluginsScreen screen(recorder_.context(site_.backend));
  auto* toggle = screen.findChild<QAbstractButton*>(QString::fromStdString("pl-" + off));
  ASSERT_NE(toggle, nullptr);
  ASSERT_TRUE(toggle->isChecked());
  toggle->click();
  settle();
  for (const PluginRow& plugin : screen.plugins())
    EXPECT_EQ(plugin.enabled, plugin.id != off) << plugin.id;

  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  const std::string second = crawl();
  std::optional<StoredCrawlRow> after;
  for (const StoredCrawlRow& row : site_.backend->list_crawls()) {
    if (row.path_text != before[0].path_text) after = row;
  }
  ASSERT_TRUE(after) << second;
  std::set<std::string> expected = all;
  expected.erase(off);
  EXPECT_EQ(plugins_that_ran(*after), expected);
}

}  // namespace
}  // namespace quarnel::app::screens
