// The screens on the service backend over a real data directory: two crawls
// of a loopback site, the second after the site changed, compared in the
// window beside what `quarnel-cli compare` says of the same crawl files; a
// crawl deleted from the history leaves none of its files; a plug-in
// switched off on the plug-ins screen is not run by the next crawl; the
// URL list screen crawls exactly a pasted or imported list; the history
// renames, opens and resumes stored crawls.
#include <gtest/gtest.h>
#include <xlsxwriter.h>

#include <QAbstractButton>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "app/backend/service/service_backend_fixture.h"
#include "app/screens/compare/compare_screen.h"
#include "app/screens/history/history_screen.h"
#include "app/screens/list/list_screen.h"
#include "app/screens/plugins/plugins_screen.h"
#include "app/screens/screen_test_support.h"
#include "app/screens/serp/serp_screen.h"
#include "app/screens/text_table.h"
#include "app/screens/visualise/visualise_screen.h"
#include "core/json/json.h"
#include "service/plugins/plugin_host.h"
#include "testing/program_run.h"

namespace quarnel::app::screens {
namespace {

namespace fs = std::filesystem;
using app::testing::BackendSite;

// Reads in binary mode, so the bytes come back without newline translation. A file that can't be
// opened gives an empty string, not an error.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Replaces the whole file. The temporary stream is closed at the end of the statement, so the text
// is on disk before the next line runs; the parent folder has to exist.
void write_file(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// The files of a crawl in the crawls folder: the crawl file and every side file named after it.
std::vector<fs::path> files_of(const fs::path& crawl_file) {
  std::vector<fs::path> out;
  for (const auto& entry : fs::directory_iterator(crawl_file.parent_path())) {
    // A prefix match: for "x.quarnel" it takes the crawl file itself and "x.quarnel-plugins.db"
    // alike.
    if (entry.path().filename().string().starts_with(crawl_file.filename().string()))
      out.push_back(entry.path());
  }
  return out;
}

// Gives a test its own 30-page site with a service backend, and helpers that crawl it and read
// back what was stored. Work that the screens start is asynchronous, so the tests poll for a state
// before they check it.
class ServiceScreens : public ::testing::Test {
 protected:
  void SetUp() override { use_english(); }
  void TearDown() override { settle(); }

  // Starts a crawl of the site and waits until that crawl has finished.
  std::string crawl() {
    auto id = site_.backend->start_crawl(site_.config(4));
    // The ASSERT macros need a function that returns void; this one returns the crawl's id, so a
    // failure is thrown and ends the test that way.
    if (!id) throw std::runtime_error("the crawl did not start: " + id.error());
    const bool finished = quarnel::testing::eventually(
        [&] {
          // The id is compared as well as the state: when a test crawls twice, the state may still
          // read finished from the crawl before.
          return site_.backend->current_crawl_id() == *id &&
                 site_.backend->crawl_state() == CrawlState::finished;
        },
        std::chrono::seconds(120), std::chrono::milliseconds(10));
    if (!finished) throw std::runtime_error("the crawl did not finish");
    return *id;
  }

  // The plug-ins that recorded columns for some page of the crawl.
  std::set<std::string> plugins_that_ran(const StoredCrawlRow& crawl) {
    // Joins the plug-in names over the site's pages, so one page with columns is enough for a
    // plug-in to count. A side database that can't be opened gives an empty set, and a page whose
    // lookup fails is passed over.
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

  // The HTML pages of the crawl the backend has loaded.
  static std::set<std::string> loaded_pages(Backend& backend) {
    // The limit of 1000 is far above the page counts used here, so one query fetches the whole
    // list. As a set, the result compares without regard to the order of the rows.
    std::set<std::string> urls;
    for (const core::PageRecord& page :
         backend.query_urls({"internal.html", "", std::nullopt}, 0, 1000).rows)
      urls.insert(page.url);
    return urls;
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
  // The offset 7 is the length of "<title>", so the word lands at the start of the title's text.
  home.insert(title + 7, "Changed ");
  const auto body_end = home.rfind("</body>");
  ASSERT_NE(body_end, std::string::npos);
  // The link goes in before the last closing body tag; it gives the crawler a way from the home
  // page to the page written next.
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
  // No row has been picked yet: the screen chooses both sides of the comparison by itself once it
  // has two crawls.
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
  // The baseline goes first and the current crawl second; swapped, the added and the removed
  // addresses would change places. The program reads the same data directory as the backend.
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
  // Unlike the other three, which are lists to be counted, this entry is already a number.
  const auto unchanged = static_cast<std::uint64_t>(json.find("unchanged")->to_float());

  // These two lower bounds come from the edits above, the fresh page and the new title. They keep
  // the equalities below from passing on two empty comparisons.
  EXPECT_GE(added, 1u);
  EXPECT_GE(changed, 1u);
  EXPECT_EQ(shown.new_urls, added);
  EXPECT_EQ(shown.removed_urls, removed);
  EXPECT_EQ(shown.total_changes, added + removed + changed);
  // An address in both crawls is either unchanged or changed. With 24 unchanged, 3 changed, 2
  // removed and 1 added, the baseline has 24 + 3 + 2 = 29 addresses, the current crawl 24 + 3 + 1
  // = 28, and the total of changes is 6.
  EXPECT_EQ(shown.baseline_urls, unchanged + changed + removed);
  EXPECT_EQ(shown.current_urls, unchanged + changed + added);
  // Every listed change names its address as the console program does.
  std::size_t titles = 0;
  for (const core::json::Value& url : json.find("changed")->as_array()) {
    for (const core::json::Value& change : url.as_object().find("changes")->as_array()) {
      // The comparison is a bool, so it adds one for a title change and zero for another kind; one
      // address may carry several changes.
      titles += change.as_object().find("field")->as_string() == "title_changed";
    }
  }
  EXPECT_EQ(shown.titles_changed, titles);
}

TEST_F(ServiceScreens, ACrawlDeletedFromTheHistoryLeavesNoFile) {
  crawl();
  HistoryScreen screen(recorder_.context(site_.backend));
  ASSERT_TRUE(wait_until([&] { return !screen.loading() && screen.rows().size() == 1; }, 60000));
  // Copied before the click, since the row it comes from is gone after the deletion.
  const fs::path crawl_file = screen.rows()[0].file_text;
  ASSERT_TRUE(fs::exists(crawl_file));
  ASSERT_TRUE(fs::exists(crawl_file.string() + "-plugins.db"));  // the example plug-ins ran
  screen.findChild<QPushButton*>("h-del-0")->click();
  ASSERT_NE(screen.open_dialog(), nullptr);
  screen.open_dialog()->findChild<QPushButton*>("confirm-ok")->click();
  // The note alone is not enough: until the list has been loaded again, rows() may still hold the
  // deleted crawl.
  ASSERT_TRUE(wait_until([&] { return !recorder_.notes.empty() && !screen.loading(); }, 60000));
  EXPECT_EQ(recorder_.texts(), std::vector<std::string>{"Crawl deleted"});
  EXPECT_TRUE(screen.rows().empty());
  // The message after << is evaluated only when the check fails, so front() is never called on an
  // empty list.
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
  // The rule covers both sides: the plug-in switched off must read disabled, and the rest must
  // still read enabled.
  for (const PluginRow& plugin : screen.plugins())
    EXPECT_EQ(plugin.enabled, plugin.id != off) << plugin.id;

  // Lets the clock pass into another second, so that the second crawl gets a file name of its own.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  const std::string second = crawl();
  std::optional<StoredCrawlRow> after;
  for (const StoredCrawlRow& row : site_.backend->list_crawls()) {
    // The new crawl is known by its path differing from the first one's, so the order of the list
    // doesn't matter.
    if (row.path_text != before[0].path_text) after = row;
  }
  ASSERT_TRUE(after) << second;
  // Built from the first crawl's set, so the check also fails if switching one plug-in off stops
  // another.
  std::set<std::string> expected = all;
  expected.erase(off);
  EXPECT_EQ(plugins_that_ran(*after), expected);
}

TEST_F(ServiceScreens, TheUrlListScreenCrawlsExactlyAPastedOrImportedList) {
  const std::string a = site_.server.url(site_.site.pages[1]);
  const std::string b = site_.server.url(site_.site.pages[2]);
  const std::string c = site_.server.url(site_.site.pages[3]);
  const fs::path imports = site_.dir / "imports";
  fs::create_directories(imports);
  // The addresses stand in the second column, under a header, with b once quoted and once bare.
  // The repeat must collapse, which leaves b and c in that order.
  write_file(imports / "pages.csv",
             "Page,URL\nOne,\"" + b + "\"\nTwo," + c + "\nOne again," + b + "\n");
  // The second address is padded with spaces inside its loc element and has to come out trimmed.
  // The file's order, c before a, must survive.
  write_file(
      imports / "sitemap.xml",
      "<?xml version=\"1.0\"?>\n<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">"
      "<url><loc>" +
          c + "</loc></url><url><loc> " + a + " </loc></url></urlset>");
  const std::string book_path = (imports / "pages.xlsx").string();
  lxw_workbook* book = workbook_new(book_path.c_str());
  lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
  worksheet_write_string(sheet, 0, 0, "Address", nullptr);
  worksheet_write_string(sheet, 1, 0, a.c_str(), nullptr);
  worksheet_write_string(sheet, 2, 0, b.c_str(), nullptr);
  // Closing is what writes the workbook to disk, and it also frees it, so neither book nor sheet
  // may be used after this.
  ASSERT_EQ(workbook_close(book), LXW_NO_ERROR);

  struct Case {
    const char* what;
    std::string pasted;  // typed into the list, or empty: the file is imported
    const char* file;
    std::vector<std::string> urls;  // the list crawl's start addresses, in order
  };
  const std::vector<Case> cases = {
      {"pasted",
       a + "\n# later\nftp://" + site_.server.url("/").substr(7) + "\n" + b + "\n" + a + "\n",
       "",
       {a, b}},
      {"csv", "", "pages.csv", {b, c}},
      {"spreadsheet", "", "pages.xlsx", {a, b}},
      {"sitemap", "", "sitemap.xml", {c, a}},
  };
  ListScreen screen(recorder_.context(site_.backend));
  std::optional<std::string> previous;
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    recorder_.actions.clear();
    if (test.pasted.empty()) {
      screen.set_file_chooser([&](QWidget*, const QString&) {
        return std::optional<std::string>((imports / test.file).string());
      });
      // A marker for the import, which finishes later: the wait below ends when the text no longer
      // starts with "typed". It also shows that an import replaces what was in the box.
      screen.input()->setPlainText("typed before");
      screen.import_file();
      ASSERT_TRUE(
          wait_until([&] { return !screen.input()->toPlainText().startsWith("typed"); }, 60000))
          << screen.error().value_or("");
    } else {
      screen.input()->setPlainText(QString::fromStdString(test.pasted));
    }
    if (previous)
      std::this_thread::sleep_for(
          std::chrono::milliseconds(1100));  // crawls are named by their start second
    screen.findChild<QPushButton*>("l-start")->click();
    ASSERT_TRUE(wait_until([&] { return !screen.busy(); }, 60000));
    ASSERT_FALSE(screen.error()) << *screen.error();
    EXPECT_EQ(recorder_.actions, std::vector<Action>{Action::GoCrawl});
    const std::optional<std::string> id = site_.backend->current_crawl_id();
    // One backend serves all the cases, so a new id is needed here; with the old one, the wait for
    // the finished state could be met by the crawl before.
    ASSERT_TRUE(id && id != previous);
    previous = id;
    ASSERT_TRUE(
        wait_until([&] { return site_.backend->crawl_state() == CrawlState::finished; }, 120000));
    const auto loaded = site_.backend->loaded_crawl_config();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->second.mode, core::CrawlMode::list);
    // Compared as a list, so order and duplicates count. The set check that follows shows that
    // links found on these pages added nothing to the crawl.
    EXPECT_EQ(loaded->second.start_urls, test.urls);
    EXPECT_EQ(loaded_pages(*site_.backend),
              std::set<std::string>(test.urls.begin(), test.urls.end()));
  }
}

TEST_F(ServiceScreens, TheHistoryRenamesAndOpensAStoredCrawl) {
  crawl();
  const std::set<std::string> pages = loaded_pages(*site_.backend);
  // The pages are noted before the backend is emptied, so that finding them again at the end
  // proves that opening the stored crawl loaded it.
  site_.backend->clear_crawl();
  HistoryScreen screen(recorder_.context(site_.backend));
  ASSERT_TRUE(wait_until([&] { return !screen.loading() && screen.rows().size() == 1; }, 60000));
  const fs::path before = screen.rows()[0].file_text;
  screen.findChild<QPushButton*>("h-ren-0")->click();
  ASSERT_NE(screen.open_dialog(), nullptr);
  EXPECT_EQ(screen.rename_input()->text().toStdString(), screen.rows()[0].name);
  // The outer spaces must be trimmed and the inner one becomes a hyphen: the stored name is
  // "Spring-audit".
  screen.rename_input()->setText("  Spring audit  ");
  screen.open_dialog()->findChild<QPushButton*>("rn-ok")->click();
  ASSERT_TRUE(wait_until([&] { return !recorder_.notes.empty() && !screen.loading(); }, 60000));
  EXPECT_EQ(recorder_.texts(), std::vector<std::string>{"Crawl renamed to “Spring-audit”"});
  ASSERT_EQ(screen.rows().size(), 1u);
  const fs::path after = screen.rows()[0].file_text;
  EXPECT_EQ(after.parent_path(), before.parent_path());
  EXPECT_EQ(after.filename(), "Spring-audit.quarnel");  // trimmed before it was sent
  EXPECT_TRUE(files_of(before).empty()) << files_of(before).front();
  EXPECT_TRUE(fs::exists(after.string() + "-plugins.db"));  // the side database went with it

  screen.findChild<QPushButton*>("h-open-0")->click();
  ASSERT_TRUE(wait_until([&] { return !recorder_.actions.empty(); }, 60000));
  EXPECT_EQ(recorder_.actions, std::vector<Action>{Action::GoCrawl});
  EXPECT_EQ(recorder_.texts(), std::vector<std::string>{"Crawl renamed to “Spring-audit”"});  // no error
  EXPECT_EQ(loaded_pages(*site_.backend), pages);
}

TEST_F(ServiceScreens, TheHistoryResumesAStoppedCrawlToItsEnd) {
  BackendSite slow(30, 30, 150);
  ASSERT_TRUE(slow.backend->start_crawl(slow.config(1)));
  // Waits for a few pages so that the stop falls in the middle of the crawl, with something stored
  // and something left to fetch.
  ASSERT_TRUE(wait_until([&] { return slow.backend->crawl_progress().crawled >= 3; }, 60000));
  slow.backend->stop_crawl();
  ASSERT_TRUE(wait_until(
      [&] {
        // Any state other than running or idle ends the wait, so the test doesn't depend on which
        // one a stopped crawl reports.
        const CrawlState state = slow.backend->crawl_state();
        return state != CrawlState::running && state != CrawlState::idle;
      },
      60000));
  const std::uint64_t stopped_at = loaded_pages(*slow.backend).size();
  // Guards the test's own premise: had the crawl reached its end before the stop, resuming would
  // prove nothing.
  ASSERT_LT(stopped_at, slow.site.pages.size());

  HistoryScreen screen(recorder_.context(slow.backend));
  ASSERT_TRUE(wait_until([&] { return !screen.loading() && screen.rows().size() == 1; }, 60000));
  ASSERT_TRUE(screen.rows()[0].resumable);
  screen.findChild<QPushButton*>("h-res-0")->click();
  // Checked straight after the click, with no wait, so the note has to come from the click itself.
  EXPECT_EQ(recorder_.texts(),
            std::vector<std::string>{"Resuming\u2026"});  // before the backend answers
  ASSERT_TRUE(wait_until([&] { return !recorder_.actions.empty(); }, 60000));
  EXPECT_EQ(recorder_.actions, std::vector<Action>{Action::GoCrawl});
  ASSERT_TRUE(
      wait_until([&] { return slow.backend->crawl_state() == CrawlState::finished; }, 120000));
  EXPECT_EQ(recorder_.texts(), std::vector<std::string>{"Resuming\u2026"});
  // Taken now because the uninterrupted crawl started below replaces the one the backend has
  // loaded.
  const std::set<std::string> resumed = loaded_pages(*slow.backend);
  screen.reload();
  ASSERT_TRUE(wait_until([&] { return !screen.loading(); }, 60000));
  ASSERT_EQ(screen.rows().size(), 1u);  // the same crawl file went on
  EXPECT_FALSE(screen.rows()[0].resumable);

  // It holds what a crawl that was never stopped holds.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  const auto whole = slow.backend->start_crawl(slow.config(8));
  ASSERT_TRUE(whole);
  ASSERT_TRUE(wait_until(
      [&] {
        // The state already reads finished from the resumed crawl, so the id has to match too.
        return slow.backend->current_crawl_id() == *whole &&
               slow.backend->crawl_state() == CrawlState::finished;
      },
      120000));
  EXPECT_EQ(resumed, loaded_pages(*slow.backend));
}

TEST_F(ServiceScreens, SnippetsGraphAndPluginTabsShowTheLoadedCrawl) {
  // A page too short for the E-E-A-T checker, linked from the home page.
  const fs::path www = site_.site.document_root;
  std::string home_html = read_file(www / "index.html");
  home_html.insert(home_html.rfind("</body>"), "<a href=\"/thin.html\">thin</a>");
  write_file(www / "index.html", home_html);
  write_file(www / "thin.html", "<html><head><title>Thin</title></head><body><p>A few words.</p></body></html>");
  const std::string id = crawl();
  const std::set<std::string> pages = loaded_pages(*site_.backend);
  const std::string home = site_.server.url("/");
  // The home address without its final slash: base + "/thin.html" gives a full address again, and
  // cutting base.size() characters off an address gives its path.
  const std::string base = home.substr(0, home.size() - 1);

  // The snippet table: crawled pages with the title the site gives them.
  SerpScreen serp(recorder_.context(site_.backend));
  serp.reload_crawled_pages();
  ASSERT_TRUE(wait_until([&] { return !serp.rows().empty(); }, 60000));
  std::set<std::string> listed;
  for (const SerpRow& row : serp.rows()) {
    EXPECT_EQ(pages.count(row.address), 1u) << row.address;
    listed.insert(row.address);
    if (row.address == home) {
      const std::string html = read_file(site_.site.document_root / "index.html");
      const auto open = html.find("<title>") + 7;
      EXPECT_EQ(row.title, html.substr(open, html.find("</title>") - open));
      EXPECT_GT(row.title_px, 0);
    }
  }
  // Equal sizes mean that no address is listed twice. The next check makes sure the home row was
  // there, without which the title comparison in the loop would never have run.
  EXPECT_EQ(listed.size(), serp.rows().size());
  EXPECT_EQ(listed.count(home), 1u);

  // The link graph: one node per crawled page; the folder tree: one node
  // per folder, the root counting every page.
  VisualiseScreen graph(recorder_.context(site_.backend));
  graph.resize(1200, 800);
  graph.show();
  graph.reload();
  ASSERT_TRUE(wait_until([&] { return graph.graph() && !graph.graph()->nodes.empty(); }, 60000));
  std::set<std::string> nodes;
  // The labels are paths, so the base is put in front before they are compared with the crawled
  // addresses.
  for (const std::string& label : graph.graph()->labels) nodes.insert(base + label);
  EXPECT_EQ(nodes, pages);
  EXPECT_FALSE(graph.graph()->edges.empty());
  std::set<std::string> folders;
  for (const std::string& page : pages) {
    const std::string path = page.substr(base.size());
    // Takes the first folder level. "/thin.html" has no second slash and counts under "/";
    // "/shop/a.html" has one at index 5, so its first 6 characters, "/shop/", are kept, and
    // "/shop/b/c.html" falls into the same folder.
    folders.insert(
        path.substr(0, path.find('/', 1) == std::string::npos ? 1 : path.find('/', 1) + 1));
  }
  graph.set_mode(GraphMode::Directories);
  // The page graph may stay in place until the folder tree has loaded, so the wait looks for a
  // different node count. This needs the site to have fewer folders than pages.
  ASSERT_TRUE(wait_until(
      [&] { return graph.graph() && graph.graph()->nodes.size() != pages.size(); }, 60000));
  ASSERT_EQ(graph.graph()->nodes.size(), folders.size());
  // The root is the first node. With 31 pages its label reads "/  (31 pages)", with two spaces
  // after the slash.
  EXPECT_EQ(graph.graph()->labels[0], "/  (" + std::to_string(pages.size()) + " pages)");

  // A plug-in's tab: its rows of this crawl, one per page it looked at.
  PluginsScreen plugins(recorder_.context(site_.backend));
  plugins.open_plugin_tab("eeat");
  ASSERT_TRUE(wait_until([&] { return !plugins.tab_loading(); }, 60000));
  ASSERT_TRUE(plugins.active_tab()) << (recorder_.texts().empty() ? "" : recorder_.texts().back());
  const PluginTab& tab = plugins.active_tab()->second;
  EXPECT_EQ(tab.crawl_id, id);
  ASSERT_FALSE(tab.rows.empty());
  std::set<std::string> evaluated;
  for (const auto& row : tab.rows) {
    ASSERT_FALSE(row.empty());
    // The first cell of a row is the page's address; it has to be one of the crawled HTML pages.
    EXPECT_EQ(pages.count(row[0]), 1u) << row[0];
    evaluated.insert(row[0]);
  }
  // No page may have two rows. The heading and the table are then held to this same row count.
  EXPECT_EQ(evaluated.size(), tab.rows.size());
  EXPECT_EQ(plugins.findChild<QLabel*>("pl-tab-heading")->text().toStdString(),
            "E-E-A-T (" + std::to_string(tab.rows.size()) + " rows)");
  EXPECT_EQ(plugins.tab_table()->row_count(), tab.rows.size());
  // The plug-in's word on the pages it leaves out stands under the heading.
  EXPECT_NE(tab.note.find("internal HTML pages are not listed"), std::string::npos) << tab.note;
  const QLabel* note = plugins.findChild<QLabel*>("pl-tab-note");
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->text().toStdString(), tab.note);
  // This screen was never shown, so isVisible() would be false whatever the label's own state.
  // isVisibleTo() asks whether the label would appear if the screen did.
  EXPECT_TRUE(note->isVisibleTo(&plugins));
}

}  // namespace
}  // namespace quarnel::app::screens
