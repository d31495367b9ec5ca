// The root view's small pieces: export destinations, the compare screen's
// crawl list and the AI pages orderings.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include "app/exports/ai_pages_orderings.h"
#include "app/exports/compare_crawl_list.h"
#include "app/exports/export_destination.h"
#include "app/i18n/translate.h"
#include "core/url_utils/url_utils.h"
#include "testing/temp_dir.h"

namespace quarnel::app {
namespace {

// Three sources are tried in turn, downloads, then home, then the third one; the rows expect /d,
// /h and /t in that order.
TEST(ExportDestination, DefaultFolderFallsBackInOrder) {
  struct Case {
    std::string downloads, home, expected;
  };
  for (const Case& c : {Case{"/d", "/h", "/d"}, Case{"", "/h", "/h"}, Case{"", "", "/t"}}) {
    // The folders are passed as functions, so the rows never touch the real machine's folders.
    // They capture the row by reference and are used only within its turn of the loop.
    KnownFolders folders{[&] { return c.downloads; }, [&] { return c.home; }, [] { return std::string("/t"); }};
    EXPECT_EQ(default_export_folder(folders), c.expected);
  }
  // Without an argument the answer depends on the machine, so the test can only ask that there is
  // one.
  EXPECT_FALSE(default_export_folder().empty());
}

TEST(ExportDestination, StemsAndReportLists) {
  // Both link data sets give the same file stem, so a stem alone does not tell which of the two
  // was asked for.
  EXPECT_EQ(find_bulk_data_set("BulkAllOutlinks")->stem, "link-graph");
  EXPECT_EQ(find_bulk_data_set("BulkAllInlinks")->stem, "link-graph");
  EXPECT_EQ(find_bulk_data_set("BulkIssues")->id, core::BulkExportId::findings);
  // A name that is no bulk data set gives a null pointer, so callers have to check the result
  // before reading its stem or id.
  EXPECT_EQ(find_bulk_data_set("ReportSerp"), nullptr);
  // The count is pinned: adding or removing a bulk data set means changing this number too.
  EXPECT_EQ(bulk_data_sets().size(), 9u);
  // This depends on the order of filter_exports(): its second entry has to stay the 4xx client
  // errors. The name is put together from the program's prefix, the stem and the format's ending.
  EXPECT_EQ(suggested_export_name(filter_export_stem(filter_exports()[1].filter_id), Format::csv),
            "quarnel-response_codes-client_error_4xx.csv");
  const auto hreflang = report_list("ReportHreflang");
  // An assertion rather than an expectation, because front() and back() on an empty list would be
  // undefined behaviour.
  ASSERT_EQ(hreflang.size(), 12u);
  EXPECT_EQ(hreflang.front(), core::ReportId::hreflang_every_tag);
  EXPECT_EQ(hreflang.back(), core::ReportId::hreflang_no_x_default);
  EXPECT_EQ(report_list("ReportHeaders"),
            (std::vector<core::ReportId>{core::ReportId::response_header_inventory, core::ReportId::cookie_inventory}));
  // An action without reports gives an empty list, not an error.
  EXPECT_TRUE(report_list("Quit").empty());
}

// Each view copies the one before and sets one thing more, so every check also shows which setting
// wins. Imported data beats link opportunities, those beat broken links, and the plain grid comes
// last.
TEST(ExportDestination, TheCurrentViewDecidesTheExport) {
  using K = ViewExportPlan::Kind;
  CurrentView grid;
  grid.grid.filter = "internal.all";
  EXPECT_EQ(plan_view_export(grid).kind, K::grid);
  // The filter's dot becomes a dash in the stem: internal.all gives internal-all.
  EXPECT_EQ(plan_view_export(grid).stem, "internal-all");
  CurrentView broken = grid;
  broken.broken_links = store::BrokenLinkQuery{};
  EXPECT_EQ(plan_view_export(broken).kind, K::broken_links);
  CurrentView opportunities = broken;
  opportunities.link_opportunities = true;
  EXPECT_EQ(plan_view_export(opportunities).stem, "link-opportunities");
  CurrentView imported = opportunities;
  imported.imported_data = true;
  EXPECT_EQ(plan_view_export(imported).kind, K::unavailable);

  // A pool of the test's own lets waitForDone() wait for this export alone. It is declared before
  // the jobs that use it, so it is destroyed after them.
  QThreadPool pool;
  QObject root;
  std::vector<std::pair<ui::ToastKind, QString>> toasts;
  std::vector<std::string> exported;
  ExportCalls calls;
  // The fake export writes no file. It notes the data set's number and the path, which is what the
  // last check compares.
  calls.bulk_export = [&](const core::BulkExport& which, const std::string& path) -> Failable<ExportOutcome> {
    exported.push_back(std::to_string(static_cast<int>(which.id)) + " " + path);
    return ExportOutcome{{path}, 4, {}};
  };
  ExportJobs jobs(calls, &root, [&](ui::ToastKind k, const QString& t) { toasts.emplace_back(k, t); }, {}, &pool);
  std::vector<std::string> stems;
  // Stands in for the save prompt: it notes the suggested stem and answers at once with a path, so
  // no dialog opens and the export goes on within the same call.
  auto ask = [&](std::string_view stem, std::function<void(const std::string&)> then) {
    stems.emplace_back(stem);
    then("/out/opps.csv");
  };
  // The refusal has to come before the prompt: the user is told by a toast and is never asked for
  // a path that could not be used.
  export_current_view(imported, ask, jobs, [&](ui::ToastKind k, const QString& t) { toasts.emplace_back(k, t); });
  EXPECT_TRUE(stems.empty());
  ASSERT_EQ(toasts.size(), 1u);
  EXPECT_EQ(toasts[0].second.toStdString(), translate("crawl.imported.export_unavailable").str());
  export_current_view(opportunities, ask, jobs, {});
  // The pool is drained first; the retrying comparison then keeps the event loop running until the
  // one export has been noted.
  pool.waitForDone();
  QTRY_COMPARE(exported.size(), std::size_t{1});
  // The view still has its broken links query set, so this shows that link opportunities win in
  // the export itself and not only in the plan.
  EXPECT_EQ(exported[0], std::to_string(static_cast<int>(core::BulkExportId::link_opportunities)) + " /out/opps.csv");
}

TEST(ExportDestination, TheSavePromptSuggestsTheNameAndCompletesTheTypedOne) {
  testing::TempDir dir;
  QObject root;
  std::vector<std::string> chosen;
  // Only the first source is filled in, with a folder that exists, so the prompt's starting folder
  // is known exactly.
  KnownFolders folders{[&] { return dir.path().string(); }, {}, {}};
  QFileDialog* dialog =
      prompt_save_path(nullptr, &root, "internal-all", Format::json, [&](const std::string& p) { chosen.push_back(p); },
                       nullptr, folders);
  EXPECT_EQ(dialog->directory().absolutePath().toStdString(), dir.path().string());
  ASSERT_EQ(dialog->selectedFiles().size(), 1);
  EXPECT_TRUE(dialog->selectedFiles()[0].endsWith(QStringLiteral("quarnel-internal-all.json")));
  // The name is typed without an ending; accepting completes crawl to crawl.json, from the format
  // the prompt was opened with.
  dialog->selectFile(QString::fromStdString((dir / "crawl").string()));
  // QFileDialog declares accept() protected, so the test reaches it by name through the
  // meta-object system.
  QMetaObject::invokeMethod(dialog, "accept");
  EXPECT_EQ(chosen, (std::vector<std::string>{(dir / "crawl.json").string()}));
  QFileDialog* cancelled = prompt_save_path(nullptr, &root, "x", Format::csv, [&](const std::string& p) { chosen.push_back(p); }, nullptr, folders);
  cancelled->reject();
  QFileDialog* folder = prompt_folder(nullptr, &root, [&](const std::string& p) { chosen.push_back(p); });
  EXPECT_EQ(folder->fileMode(), QFileDialog::Directory);
  EXPECT_EQ(folder->windowTitle().toStdString(), translate("app.dialog.choose_folder").str());
  folder->reject();
  // Still the one path from the accepted prompt: neither the cancelled save prompt nor the
  // cancelled folder prompt may call back.
  EXPECT_EQ(chosen.size(), 1u);
}

// A name typed into the folder prompt: a file's name stands for its folder,
// not for a folder the toolkit cannot find; a new plain name for a new folder.
TEST(ExportDestination, TheFolderPromptTakesATypedFileNameAsItsFolder) {
  testing::TempDir dir;
  std::filesystem::create_directories(dir / "reports");
  const std::string existing = dir.write("reports/summary.csv", "x").string();
  // Four cases: a folder stands for itself, an existing file for its parent, a missing name with
  // an ending for its parent too, and a missing name without an ending for a folder still to be
  // made.
  EXPECT_EQ(typed_folder((dir / "reports").string()), (dir / "reports").string());
  EXPECT_EQ(typed_folder(existing), (dir / "reports").string());
  EXPECT_EQ(typed_folder((dir / "reports" / "orphans.csv").string()), (dir / "reports").string());
  EXPECT_EQ(typed_folder((dir / "reports" / "june").string()), (dir / "reports" / "june").string());

  QObject root;
  // The prompt starts in reports, so the bare name orphans.csv typed below means a missing file in
  // there, and the answer should be reports itself.
  KnownFolders folders{[&] { return (dir / "reports").string(); }, {}, {}};
  std::vector<std::string> chosen;
  QFileDialog* prompt =
      prompt_folder(nullptr, &root, [&](const std::string& p) { chosen.push_back(p); }, nullptr, folders);
  // This is the toolkit's own object name for the name field in its widget-based dialog. A native
  // dialog would have no such child, and the assertion would stop the test here.
  auto* name = prompt->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  ASSERT_NE(name, nullptr);
  name->setText(QStringLiteral("orphans.csv"));
  // The toolkit's refusal would be a modal box: closed here and noted.
  bool refused = false;
  // Queued before the accept, because a modal box would run its own event loop inside that call
  // and block it. The timer fires in that loop and closes the box, so the test cannot hang.
  QTimer::singleShot(0, [&] {
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (auto* box = qobject_cast<QMessageBox*>(top); box && box->isVisible()) {
        refused = true;
        box->reject();
      }
    }
  });
  QMetaObject::invokeMethod(prompt, "accept");
  // With no box shown, the timer has not fired yet. Running it here keeps it within the life of
  // the locals it captures by reference.
  QApplication::processEvents();
  EXPECT_FALSE(refused) << "no \"Directory not found\"";
  EXPECT_EQ(chosen, std::vector<std::string>{(dir / "reports").string()});
}

// The prompts of one window start in the folder chosen last there, the save
// prompt's and the folder prompt's alike, while it exists; the default first.
TEST(ExportDestination, PromptsStartInTheFolderChosenLast) {
  testing::TempDir dir;
  std::filesystem::create_directories(dir / "downloads");
  std::filesystem::create_directories(dir / "reports" / "june");
  QObject root;
  KnownFolders folders{[&] { return (dir / "downloads").string(); }, {}, {}};
  // The one piece of state the prompts share. Each gets its address, and it has to outlive them.
  LastFolder last;
  std::vector<std::string> chosen;
  auto keep = [&](const std::string& p) { chosen.push_back(p); };
  QFileDialog* first = prompt_save_path(nullptr, &root, "internal-all", Format::csv, keep, &last, folders);
  EXPECT_EQ(first->directory().absolutePath().toStdString(), (dir / "downloads").string());
  // The file need not exist, but its folder does: accepting makes june the folder remembered.
  first->selectFile(QString::fromStdString((dir / "reports" / "june" / "a.csv").string()));
  QMetaObject::invokeMethod(first, "accept");
  QFileDialog* second = prompt_save_path(nullptr, &root, "broken-links", Format::csv, keep, &last, folders);
  EXPECT_EQ(second->directory().absolutePath().toStdString(), (dir / "reports" / "june").string());
  // Cancelling leaves the remembered folder alone, which the next prompt shows by starting in june
  // again.
  second->reject();
  QFileDialog* reports = prompt_folder(nullptr, &root, keep, &last, folders);
  EXPECT_EQ(reports->directory().absolutePath().toStdString(), (dir / "reports" / "june").string());
  // Choosing the parent moves the remembered folder up from june to reports.
  reports->selectFile(QString::fromStdString((dir / "reports").string()));
  QMetaObject::invokeMethod(reports, "accept");
  ASSERT_EQ(chosen.size(), 2u);
  EXPECT_EQ(chosen[1], (dir / "reports").string());
  EXPECT_EQ(last.start(folders), (dir / "reports").string());
  // A folder that is gone: the default again.
  std::filesystem::remove_all(dir / "reports");
  // Whether the folder exists is checked when a start is asked for, not when the folder is stored,
  // so one deleted in between falls back to downloads.
  EXPECT_EQ(last.start(folders), (dir / "downloads").string());
}

// A row with just a name and a path; tests that depend on the site add the start address
// themselves.
StoredCrawlRow crawl(std::string name, std::string path) {
  StoredCrawlRow r;
  r.name = std::move(name);
  r.path_text = std::move(path);
  return r;
}

TEST(CompareCrawlList, PendingPairsPreviousChoicesAndTheDefault) {
  const std::vector<StoredCrawlRow> crawls = {crawl("weekly", "/c/a1.qcrawl"), crawl("b2", "/c/b2.qcrawl"),
                                              crawl("c3", "/c/c3.qcrawl")};
  using P = std::optional<std::pair<std::string, std::string>>;
  struct Case {
    std::vector<StoredCrawlRow> list;
    // The choices are positions in the list, the baseline first and the current crawl second;
    // either may be empty.
    CompareChoices previous;
    P pending;
    // The flag beside the choices is true only where the pending pair was applied.
    AppliedCrawlList expected;
  };
  // A pending pair applies whole or not at all: with "gone" unknown, the earlier {2, 0} stays. In
  // the fifth row the list has shrunk to two, so position 2 is emptied while 0 stays, and the
  // default does not fill the gap. A single crawl gives no pair.
  const Case cases[] = {
      {crawls, {}, P{{"a1", "weekly"}}, {{0, 0}, true}},                 // by stem and by name
      {crawls, {}, P{{"/c/c3.qcrawl", "b2"}}, {{2, 1}, true}},           // by path and by name
      {crawls, {2, 0}, P{{"a1", "gone"}}, {{2, 0}, false}},               // one key unknown: dropped
      {crawls, {}, std::nullopt, {{1, 0}, false}},                         // the default pair
      {{crawls[0], crawls[1]}, {0, 2}, std::nullopt, {{0, std::nullopt}, false}},  // one out of range: no default
      {{crawls[0]}, {}, std::nullopt, {{}, false}},
  };
  for (const Case& c : cases) EXPECT_EQ(apply_crawl_list(c.list, c.previous, c.pending), c.expected);
}

// The default baseline is the newest other crawl of the current crawl's
// site, never a crawl of another site.
TEST(CompareCrawlList, TheDefaultBaselineIsOfTheSameSite) {
  auto of = [](std::string name, std::string url) {
    StoredCrawlRow r = crawl(name, "/c/" + name + ".qcrawl");
    r.start_url = std::move(url);
    return r;
  };
  const StoredCrawlRow shop_new = of("s2", "https://shop.example/");
  const StoredCrawlRow blog = of("b1", "https://blog.example/");
  const StoredCrawlRow shop_old = of("s1", "https://SHOP.example/sale");
  const StoredCrawlRow other_port = of("s0", "http://shop.example:8080/");
  // The lists run from newest to oldest. The current crawl is 0; the blog at 1 is passed over, and
  // 2 matches although its host is in capitals and its path differs.
  EXPECT_EQ(apply_crawl_list({shop_new, blog, shop_old}, {}, std::nullopt), (AppliedCrawlList{{2, 0}, false}));
  // With no other crawl of the site the baseline stays empty, yet the current crawl is still
  // chosen.
  EXPECT_EQ(apply_crawl_list({shop_new, blog}, {}, std::nullopt), (AppliedCrawlList{{std::nullopt, 0}, false}));
  EXPECT_EQ(apply_crawl_list({blog, shop_new, other_port}, {}, std::nullopt),
            (AppliedCrawlList{{std::nullopt, 0}, false}));
  // Two servers on one host are two sites (loopback test sites on their ports).
  EXPECT_EQ(apply_crawl_list({shop_new, other_port}, {}, std::nullopt), (AppliedCrawlList{{std::nullopt, 0}, false}));
  const StoredCrawlRow loopback_new = of("l2", "http://127.0.0.1:41001/");
  const StoredCrawlRow loopback_other = of("o1", "http://127.0.0.1:52002/");
  const StoredCrawlRow loopback_old = of("l1", "http://127.0.0.1:41001/shop/");
  EXPECT_EQ(apply_crawl_list({loopback_new, loopback_other, loopback_old}, {}, std::nullopt),
            (AppliedCrawlList{{2, 0}, false}));
  // The second argument is the current crawl's position, and only older crawls, those after it,
  // are considered. Here 0 is on another port anyway and 2 matches.
  EXPECT_EQ(preferred_baseline({loopback_other, loopback_new, loopback_old}, 1), 2u);
  EXPECT_EQ(preferred_baseline({loopback_old, loopback_new}, 1), std::nullopt) << "only a later one";
  // A start that reached no page, or a crawl stopped short, is no whole
  // crawl to compare with: the last one that went well is.
  StoredCrawlRow failed_start = of("l1f", "http://127.0.0.1:41001/");
  failed_start.told = service::told_without_file(CrawlState::finished, false);
  // Its state alone would pass as finished, so the outcome has to be looked at as well.
  failed_start.told->outcome = service::CrawlOutcome::failed;
  StoredCrawlRow stopped = of("l1s", "http://127.0.0.1:41001/");
  stopped.told = service::told_without_file(CrawlState::paused, true);
  StoredCrawlRow whole = loopback_old;
  whole.told = service::told_without_file(CrawlState::finished, false);
  whole.told->pages = 3;
  // Positions 1 and 2 are of the same site but are passed over as failed and stopped, which leaves
  // the whole crawl at 3. Without it the answer is none, not the least bad of the others.
  EXPECT_EQ(preferred_baseline({loopback_new, failed_start, stopped, whole}, 0), 3u);
  EXPECT_EQ(preferred_baseline({loopback_new, failed_start, stopped}, 0), std::nullopt);
  // One site as the crawl counts one.
  using core::url_utils::same_site_urls;
  // The scheme, the host's capitals, a leading www and each scheme's default port make no
  // difference, and an address may lack its scheme. Another subdomain or another explicit port is
  // another site.
  EXPECT_TRUE(same_site_urls("https://shop.example/", "http://Shop.Example/a"));
  EXPECT_TRUE(same_site_urls("https://shop.example:443/", "http://shop.example:80/a"));
  EXPECT_TRUE(same_site_urls("https://shop.example/", "https://www.shop.example/"));
  EXPECT_TRUE(same_site_urls("HTTP://shop.example", "shop.example/x"));
  EXPECT_FALSE(same_site_urls("https://shop.example/", "https://blog.shop.example/"));
  EXPECT_FALSE(same_site_urls("http://127.0.0.1:41001/", "http://127.0.0.1:52002/"));
}

// The first open pairs the crawl on screen with its own site's crawl before
// it, not the newest two crawls of the list; without a crawl on screen (or
// one the list lacks), the newest crawl.
TEST(CompareCrawlList, TheFirstOpenPairsTheCrawlOnScreen) {
  auto of = [](std::string name, std::string url) {
    StoredCrawlRow r = crawl(name, "/c/" + name + ".quarnel");
    r.start_url = std::move(url);
    return r;
  };
  const std::vector<StoredCrawlRow> list = {of("blog-2", "https://blog.example/"), of("blog-1", "https://blog.example/"),
                                            of("shop-2", "https://shop.example/"), of("shop-1", "https://shop.example/")};
  // The crawl on screen may be given by name or by path. shop-2 at 2 pairs with shop-1 at 3,
  // giving {3, 2}; shop-1 has nothing older of its site, so its baseline is empty. The last two
  // rows fall back to blog-2 at 0 with blog-1 at 1.
  const struct {
    std::optional<std::string> on_screen;
    CompareChoices expected;
  } cases[] = {
      {"shop-2", {3, 2}},
      {"/c/shop-1.quarnel", {std::nullopt, 3}},
      {std::nullopt, {1, 0}},
      {"gone", {1, 0}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(apply_crawl_list(list, {}, std::nullopt, c.on_screen), (AppliedCrawlList{c.expected, false}))
        << c.on_screen.value_or("<none>");
  }
  // Choices the user made stay.
  EXPECT_EQ(apply_crawl_list(list, {1, 0}, std::nullopt, std::string("shop-2")), (AppliedCrawlList{{1, 0}, false}));
}

TEST(AiPagesOrderings, PropertiesByStatusAndTheTallyByCount) {
  using S = core::PropertyStatus;
  auto prop = [](std::string key, S status) {
    core::CardProperty p;
    p.key = std::move(key);
    p.status = status;
    return p;
  };
  // One property of each status, keyed by a letter, so the order can be read as a word: stale,
  // accepted, rejected, verified, not found. The proposed one, c, is left out.
  const auto ordered = detail_properties({prop("a", S::verified), prop("b", S::accepted), prop("c", S::proposed),
                                          prop("d", S::stale), prop("e", S::not_found), prop("f", S::rejected)});
  std::string keys;
  for (const auto& p : ordered) keys += p.key;
  EXPECT_EQ(keys, "dbfae");
  EXPECT_TRUE(detail_properties({prop("x", S::proposed)}).empty());
  // Sorted in place, the highest count first. Equal counts go by name with capitals before small
  // letters, so Brand comes before brand and the two stay separate entries.
  std::vector<TallyEntry> tally = {{"price", 3}, {"brand", 3}, {"size", 5}, {"Brand", 3}};
  order_missing_tally(tally);
  EXPECT_EQ(tally, (std::vector<TallyEntry>{{"size", 5}, {"Brand", 3}, {"brand", 3}, {"price", 3}}));
}

}  // namespace
}  // namespace quarnel::app
