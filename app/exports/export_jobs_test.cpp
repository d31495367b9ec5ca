/*
 * Checks the export steps and outcome handling by filling `ExportCalls` with lambdas that return
 * fixed counts or errors, so no backend is needed. Most tests call a `run_*` step directly and
 * compare the complete English message. The last one goes through `ExportJobs` with a real thread
 * pool and needs the Qt event loop to receive its outcomes.
 */
#include "app/exports/export_jobs.h"

#include <gtest/gtest.h>

#include <QTest>
#include <filesystem>
#include <fstream>
#include <map>

#include "testing/temp_dir.h"

namespace quarnel::app {
namespace {

TEST(ExportJobs, KeysAndHints) {
  EXPECT_EQ(job_running_key(JobKind::Report), "app.job.report_running");
  EXPECT_EQ(job_failed_key(JobKind::Sitemap), "app.job.sitemap_failed");
  // 5 is the first value past the five formats, so it must give the same hint as 0.
  EXPECT_EQ(export_format_hint_key(5), export_format_hint_key(0));
  EXPECT_EQ(export_format_hint_key(3), "One JSON object per line, for large files and data pipelines");
  const auto& order = all_tabs_order();
  EXPECT_EQ(order.front(), "internal");
  EXPECT_EQ(order.back(), "logs");
  // Positions count from zero; these two neighbours pin the order in the middle of the list, where
  // a swap would leave both ends unchanged.
  EXPECT_EQ(order[22], "performance");
  EXPECT_EQ(order[21], "mobile");
}

TEST(ExportJobs, OnlyRowCountsAreGrouped) {
  ExportCalls calls;
  calls.export_tab = [](const std::string&, const std::string&) -> Failable<std::uint64_t> { return 1234; };
  calls.report = [](const core::Report&, Format, const std::string&) -> Failable<ExportOutcome> {
    // The outcome has 1234 file names and a row count of 0, so the message below can only have
    // taken its number from the files.
    return ExportOutcome{std::vector<std::string>(1234, "f"), 0, {}};
  };
  EXPECT_EQ(run_tab_export(calls, {"internal.all", "", {}, {}}, "/t/x.csv").text, "Exported 1,234 rows to /t/x.csv");
  EXPECT_EQ(run_reports(calls, {core::Report{}}, Format::csv, "/t").text, "Wrote 1234 report files to /t");
  // A single tab export with no rows is still a success and reports 0, unlike the all-tabs run,
  // which removes such files.
  calls.export_tab = [](const std::string&, const std::string&) -> Failable<std::uint64_t> { return 0; };
  EXPECT_EQ(run_tab_export(calls, {"internal.all", "", {}, {}}, "/t/x.csv").text, "Exported 0 rows to /t/x.csv");
}

TEST(ExportJobs, TheFirstFailingReportEndsTheJob) {
  ExportCalls calls;
  std::vector<core::ReportId> asked;
  calls.report = [&](const core::Report& r, Format, const std::string&) -> Failable<ExportOutcome> {
    // The id is recorded before the failure is decided, so the failing report is counted too.
    asked.push_back(r.id);
    if (asked.size() == 2) return core::fail(std::string("disk full"));
    return ExportOutcome{{"a.csv"}, 3, {}};
  };
  const std::vector<core::Report> three = {{core::ReportId::crawl_summary, ""}, {core::ReportId::redirect_map, ""},
                                           {core::ReportId::orphan_pages, ""}};
  const JobResult r = run_reports(calls, three, Format::csv, "/t");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.text, "disk full");
  // Two requests for three reports show that the third was never asked for. The error text stands
  // alone, without the file already written by the first.
  EXPECT_EQ(asked.size(), 2u);
}

// A report whose rows wait for the analysis says so after the files written.
TEST(ExportJobs, AReportsNoteFollowsTheFilesWritten) {
  ExportCalls calls;
  calls.report = [](const core::Report& r, Format, const std::string&) -> Failable<ExportOutcome> {
    // This report adds a file but no rows, so it still counts towards the 2 files, and its note
    // follows the folder after one space.
    if (r.id == core::ReportId::orphan_pages) return ExportOutcome{{"orphans.csv"}, 0, {"Rows come later."}};
    return ExportOutcome{{"summary.csv"}, 3, {}};
  };
  const JobResult r = run_reports(calls, {{core::ReportId::crawl_summary, ""}, {core::ReportId::orphan_pages, ""}},
                                  Format::csv, "/t");
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.text, "Wrote 2 report files to /t Rows come later.");
}

TEST(ExportJobs, SitemapsSendFixedOptionsWhateverTheKind) {
  ExportCalls calls;
  std::vector<core::SitemapOptions> sent;
  calls.generate_sitemap = [&](const core::SitemapOptions& o, const std::string&) -> Failable<ExportOutcome> {
    sent.push_back(o);
    return ExportOutcome{{"sitemap.xml"}, 9, {}};
  };
  EXPECT_EQ(run_sitemap(calls, core::SitemapKind::image, "/t").text, "Wrote 1 sitemap file to /t");
  // Stops the test if nothing was sent, because `sent[0]` is read below.
  ASSERT_EQ(sent.size(), 1u);
  // Starts from default options and changes only the kind, so a difference in another compared
  // option fails the test. The two checks after it pin the defaults themselves.
  core::SitemapOptions expected;
  expected.kind = core::SitemapKind::image;
  EXPECT_EQ(sent[0], expected);
  EXPECT_FALSE(sent[0].include_images);
  EXPECT_EQ(sent[0].max_urls_per_file, 49999u);
}

TEST(ExportJobs, AllTabsDeleteTheirEmptyFilesAndCountTheRest) {
  testing::TempDir dir;
  ExportCalls calls;
  std::vector<std::string> filters;
  // Only these two filters have rows; the other 28 return 0 and must lose their files.
  std::map<std::string, std::uint64_t> rows = {{"internal.all", 10}, {"response_codes.all", 1234}};
  calls.export_tab = [&](const std::string& filter, const std::string& path) -> Failable<std::uint64_t> {
    filters.push_back(filter);
    // Writes a real file for every tab, so the directory listing below shows which were removed.
    // The temporary stream closes at the end of this statement, before the step deletes anything.
    std::ofstream(path) << "x";
    return rows.contains(filter) ? rows[filter] : 0;
  };
  const JobResult r = run_all_tabs_export(calls, Format::csv, dir.path().string());
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.text, "Exported 2 tabs to " + dir.path().string() + " (total rows: 1,244)");
  // All 30 tabs are asked for, including the empty ones. The recorded filter keeps its underscore,
  // while the file name has a hyphen.
  EXPECT_EQ(filters.size(), 30u);
  EXPECT_EQ(filters[3], "response_codes.all");
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) left.push_back(e.path().filename().string());
  // Directory iteration has no set order, so the names are sorted before comparing.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"quarnel-internal.csv", "quarnel-response-codes.csv"}));

  // Now every tab is empty, and the run still succeeds with zero counts.
  rows.clear();
  const JobResult none = run_all_tabs_export(calls, Format::xlsx, dir.path().string());
  EXPECT_EQ(none.text, "Exported 0 tabs to " + dir.path().string() + " (total rows: 0)");
  calls.export_tab = [](const std::string&, const std::string&) -> Failable<std::uint64_t> {
    return core::fail(std::string("no crawl"));
  };
  // The failure at the first tab becomes the whole result text, with no prefix; that is added only
  // by `apply_job_outcome`.
  EXPECT_EQ(run_all_tabs_export(calls, Format::csv, dir.path().string()).text, "no crawl");
}

TEST(ExportJobs, OutcomesBecomeOneToastAndOneNotice) {
  std::vector<std::pair<ui::ToastKind, QString>> toasts;
  std::vector<std::pair<std::string, bool>> notices;
  ToastSink toast = [&](ui::ToastKind k, const QString& t) { toasts.emplace_back(k, t); };
  ExportNotice notice = [&](const std::string& t, bool ok) { notices.emplace_back(t, ok); };
  // The failed report gets the sentence of its kind around the error, while the successful export
  // passes its text through unchanged.
  apply_job_outcome(JobKind::Report, {false, "Missing crawl"}, toast, notice);
  apply_job_outcome(JobKind::Export, {true, "Exported 3 rows to x"}, toast, notice);
  ASSERT_EQ(toasts.size(), 2u);
  EXPECT_EQ(toasts[0].first, ui::ToastKind::Error);
  EXPECT_EQ(toasts[0].second, QStringLiteral("Report failed: Missing crawl"));
  EXPECT_EQ(notices[1], (std::pair<std::string, bool>{"Exported 3 rows to x", true}));
  // Cleared so that indices 0 to 2 below belong to the AI fix outcomes: an empty file list names
  // the destination, two files name the first, and an error uses the export failure sentence.
  toasts.clear();
  apply_ai_fix_outcome("/dest", std::vector<std::string>{}, toast);
  apply_ai_fix_outcome("/dest", std::vector<std::string>{"/dest/a.md", "/dest/b.md"}, toast);
  apply_ai_fix_outcome("/dest", core::fail(std::string("denied")), toast);
  EXPECT_EQ(toasts[0].second, QStringLiteral("AI fix package saved to /dest"));
  EXPECT_EQ(toasts[1].second, QStringLiteral("AI fix package saved to /dest/a.md"));
  EXPECT_EQ(toasts[2].second, QStringLiteral("Export failed: denied"));
}

TEST(ExportJobs, TwoJobsEachShowTheirRunningAndOutcomeToasts) {
  QThreadPool pool;
  QObject root;
  std::vector<std::pair<ui::ToastKind, QString>> toasts;
  int notices = 0;
  ExportCalls calls;
  calls.export_tab = [](const std::string&, const std::string&) -> Failable<std::uint64_t> { return 2; };
  ExportJobs jobs(calls, &root, [&](ui::ToastKind k, const QString& t) { toasts.emplace_back(k, t); },
                  [&](const std::string&, bool) { ++notices; }, &pool);
  jobs.start_tab_export_job({"internal.all", "", {}, {}}, "/t/a.csv");
  jobs.start_tab_export_job({"internal.all", "", {}, {}}, "/t/b.csv");
  // Both running toasts are shown inside the start calls, before the event loop has run, so
  // exactly two exist here.
  ASSERT_EQ(toasts.size(), 2u);
  EXPECT_EQ(toasts[0], (std::pair<ui::ToastKind, QString>{ui::ToastKind::Warning, QStringLiteral("Export…")}));
  // Keeps the event loop turning until both outcomes arrive. Each outcome shows its toast before
  // its notice, so two notices mean all four toasts are present.
  QTRY_COMPARE(notices, 2);
  EXPECT_EQ(toasts.size(), 4u);
  EXPECT_EQ(toasts[2].first, ui::ToastKind::Success);
}

}  // namespace
}  // namespace quarnel::app
