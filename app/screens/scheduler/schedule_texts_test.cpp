// The scheduler screen's texts and its form without a window: cadences,
// next runs, exports, the compare pair and what the form sends or refuses.
#include "app/screens/scheduler/schedule_texts.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "app/i18n/translate.h"
#include "app/i18n/translation_store.h"
#include "app/screens/scheduler/new_schedule_request.h"

namespace quarnel::app::screens {
namespace {

class ScheduleTexts : public ::testing::Test {
 protected:
  void SetUp() override {
    register_translations();
    set_current_locale("en");
  }
};

TEST_F(ScheduleTexts, CadencesNextRunsAndExports) {
  using namespace service;
  EXPECT_EQ(cadence_text(EveryHoursSpec{1}), "Every hour");
  EXPECT_EQ(cadence_text(EveryHoursSpec{6}), "Every 6 hours");
  EXPECT_EQ(cadence_text(DailySpec{"06:00"}), "Daily 06:00");
  EXPECT_EQ(cadence_text(WeeklySpec{0, "7:5"}), "Every Monday 7:5");
  EXPECT_EQ(cadence_text(WeeklySpec{6, "06:00"}), "Every Sunday 06:00");
  EXPECT_EQ(cadence_text(WeeklySpec{9, "06:00"}), "Every Sunday 06:00");
  using namespace std::chrono;
  const LocalDateTime at{local_days{2026y / 11 / 9}.time_since_epoch() + hours{6}};
  EXPECT_EQ(cadence_text(OnceSpec{at}), "Once, 11/9/2026 6:00 AM");

  // A crawl of a saved profile names it in the window's language; a start
  // address is shown as it is.
  ScheduleRow of_profile;
  of_profile.target = "profile: Shop";
  of_profile.profile = "Shop";
  EXPECT_EQ(target_text(of_profile), "Profile: Shop");
  ScheduleRow of_url;
  of_url.target = "https://shop.test/";
  EXPECT_EQ(target_text(of_url), "https://shop.test/");
  set_current_locale("ja");
  EXPECT_EQ(target_text(of_profile), "プロファイル: Shop");
  EXPECT_EQ(target_text(of_url), "https://shop.test/");
  set_current_locale("en");

  // Dates in the language's form.
  EXPECT_EQ(next_run_text(next_at::At{"2026-11-09 06:00"}), "Next: 11/9/2026 6:00 AM");
  set_current_locale("ja");
  const TextArg japanese[] = {arg("when", "2026/11/09 06:00")};
  EXPECT_EQ(next_run_text(next_at::At{"2026-11-09 06:00"}), translate("scheduler.row.next", std::nullopt, japanese).str());
  set_current_locale("en");
  EXPECT_EQ(next_run_text(next_at::Soon{}), "Next: soon");
  EXPECT_EQ(next_run_text(next_at::Disabled{}), "Next: Disabled");
  EXPECT_EQ(next_run_text(next_at::Done{}), "Next: Done");
  EXPECT_EQ(next_run_text(next_at::Unset{}), "Next: \u2013") << "never computed: an en dash";

  EXPECT_EQ(exports_text({}), "None");
  EXPECT_EQ(exports_text({{"csv", export_what::Tab{core::Tab::internal}},
                          {"xlsx", export_what::Report{}},
                          {"json", export_what::Preset{"Weekly set"}},
                          {"xml", export_what::Cards{}}}),
            "CSV: Internal, XLSX: Report, JSON: Weekly set, XML: AI pages");
  EXPECT_EQ(change_reason_label("health_drop"), "Health score dropped");
  EXPECT_EQ(change_reason_label("Health_drop"), "Health_drop");
}

// A run's result is said from what it records, in the window's language,
// with the plural of the file count; the scheduler's English sentence gives
// nothing: a failure and the problems of its imports are records of their own;
// a result kept before those were recorded says its message.
TEST_F(ScheduleTexts, RunResultsAreSaidFromTheirRecords) {
  auto result = [](std::optional<bool> ok, std::string message, std::optional<std::string> crawl,
                   std::optional<std::string> mirror, std::vector<std::string> outputs) {
    service::ScheduleResult r;
    r.ok = ok;
    r.message = std::move(message);
    r.crawl_id = std::move(crawl);
    r.mirror_job = std::move(mirror);
    r.outputs = std::move(outputs);
    return r;
  };
  auto failed = [](service::ScheduleResult r, service::ScheduleFailure failure) {
    r.failure = std::move(failure);
    return r;
  };
  auto with_imports = [](service::ScheduleResult r, std::vector<service::ScheduleImportProblem> problems) {
    r.import_problems = std::move(problems);
    return r;
  };
  const struct {
    const char* locale;
    service::ScheduleResult stored;
    const char* shown;
  } cases[] = {
      {"en", result(true, "crawl c-1 finished, 1 export file(s)", "c-1", {}, {"/x/a.csv"}),
       "Crawl c-1 finished, 1 export file"},
      {"en", with_imports(result(true, "crawl c-1 finished, 1 export file(s); import of a.csv failed: gone", "c-1", {},
                                 {"/x/changes.json", "/x/a.csv"}),
                          {{"a.csv", ENOENT}, {"b.csv", std::nullopt}}),
       "Crawl c-1 finished, 1 export file Problems: the import of a.csv failed: it does not exist, "
       "the import of b.csv failed"},
      {"en", result(true, "mirror m-7 completed", {}, "m-7", {"/x/site"}), "Download m-7 completed"},
      {"en", result(std::nullopt, "running", "c-1", {}, {}), "Running"},
      {"de", result(true, "crawl c-1 finished, 0 export file(s)", "c-1", {}, {"/x/changes.json"}),
       "Crawl c-1 abgeschlossen, 0 Exportdateien"},
      {"de", result(true, "anything the engine said", "c-1", {}, {"/a", "/b"}), "Crawl c-1 abgeschlossen, 2 Exportdateien"},
      {"de", result(true, "mirror m-7 completed", {}, "m-7", {}), "Download m-7 abgeschlossen"},
      {"de", failed(result(false, "mirror ended as Failed: disk full", {}, "m-7", {}), {"mirror", "Failed", {}, {}}),
       "Fehlgeschlagen: Der Download endete als „Fehlgeschlagen“"},
      {"en",
       failed(result(false, "mirror ended as Completed: every download failed (3); first: http://h/: HTTP 503", {}, "m-7",
                     {"/x/site"}),
              {"mirror", "Completed", "every_download_failed", {}}),
       "Failed: the download fetched none of its files"},
      {"ja", failed(result(false, "crawl ended in state Failed: storing crawl data failed: storage: disk full", "c-1", {}, {}),
                    {"crawl", "Failed", "storage", {}}),
       "失敗しました: クロールは「失敗」で終了しました: データを保存できませんでした"},
      {"ja", failed(result(false, "interrupted: the process running it ended; the crawl 'c-1' can be resumed", "c-1", {}, {}),
                    {"interrupted", {}, {}, {}}),
       "失敗しました: 実行していたプログラムが終了しました。クロール c-1 は再開できます"},
      // The crawl's own words where no cause code says why, as the console
      // and the alert give them.
      {"en", failed(result(false, "crawl c-1 ended failed: robots.txt of http://h disallows the start URL", "c-1", {}, {}),
                    {"crawl", "Failed", {}, {}, {}, "robots.txt of http://h disallows the start URL"}),
       "Failed: the crawl ended as “Failed”: robots.txt of http://h disallows the start URL"},
      // Why it reached no page, in the window's language, the English
      // words kept beside it.
      {"ja", failed(result(false, "crawl c-1 ended failed: could not resolve host shop.example", "c-1", {}, {}),
                    {"crawl", "Failed", {}, {}, {}, "could not resolve host shop.example",
                     core::StartProblem{core::StartProblemKind::dns, "shop.example", 0, ""}}),
       "失敗しました: クロールは「失敗」で終了しました: ホスト shop.example を名前解決できませんでした"},
      {"en", failed(result(false, "mirror m-7 ended Failed: nothing could be reached: http://h/: disallowed by robots.txt",
                           {}, "m-7", {}),
                    {"mirror", "Failed", "nothing_reached", {}, {}, "http://h/: disallowed by robots.txt"}),
       "Failed: the download reached nothing: http://h/: disallowed by robots.txt"},
      // A run whose import failed is told as its crawl's end with the problem.
      {"en", with_imports(failed(result(false, "crawl c-1 finished, 0 export file(s); import of a.csv failed: gone", "c-1",
                                        {}, {}),
                                 {"import", {}, {}, {}}),
                          {{"a.csv", ENOENT}}),
       "Crawl c-1 finished, 0 export files Problems: the import of a.csv failed: it does not exist"},
      // A step's error, by its cause code, the system's reason or its kind.
      {"ja", failed(result(false, "no valid start URL: mailto:a@b.test is not an http(s) URL", {}, {}, {}),
                    {"error", "InvalidInput", "no_start_url", std::nullopt}),
       "失敗しました: クロールに http(s) の開始 URL がありません"},
      {"ja", failed(result(false, "profile 'weekly' does not exist", {}, {}, {}),
                    {"error", "NotFound", "profile_missing", std::nullopt}),
       "失敗しました: プロファイルが保存されていません"},
      {"ja", failed(result(false, "no profile or config for the scheduled crawl", {}, {}, {}),
                    {"error", "InvalidInput", "no_crawl_config", std::nullopt}),
       "失敗しました: プロファイルが指定されておらず、既定のプロファイルも設定されていません"},
      {"en", failed(result(false, "output folder /x is in use by another mirror (pid 7)", {}, {}, {}),
                    {"error", "Conflict", "folder_in_use", std::nullopt}),
       "Failed: another download writes to its folder"},
      {"en", failed(result(false, "writing /x/a.csv failed: Permission denied", "c-1", {}, {}),
                    {"error", "Io", std::nullopt, EACCES}),
       "Failed: permission denied"},
      // The managed browser's failures as the window says them elsewhere.
      {"ja", failed(result(false, "chromium could not be started: no such file", {}, {}, {}),
                    {"error", "Render", "browser_launch_failed", std::nullopt}),
       "失敗しました: ブラウザーを起動できませんでした"},
      {"ja", failed(result(false, "chromium download failed: HTTP 503", {}, {}, {}),
                    {"error", "Network", "browser_download_status", std::nullopt, 503u}),
       "失敗しました: ブラウザーのダウンロードサーバーがステータス 503 で応答しました"},
      {"ja", failed(result(false, "chromium download failed: connection refused", {}, {}, {}),
                    {"error", "Network", "browser_unreachable", std::nullopt}),
       "失敗しました: ブラウザーのダウンロードサーバーに接続できませんでした。ネットワーク接続を確認してください"},
      {"ja", failed(result(false, "no chromium build for this platform", {}, {}, {}),
                    {"error", "Render", "browser_unsupported_platform", std::nullopt}),
       "失敗しました: このシステム用の管理ブラウザーはありません。Chrome または Chromium をご自身でインストールしてください"},
      {"ja", failed(result(false, "chromium archive digest mismatch", {}, {}, {}),
                    {"error", "Network", "browser_download_corrupt", std::nullopt}),
       "失敗しました: ダウンロードしたブラウザーがチェックサムと一致しなかったため、インストールしませんでした。もう一度お試しください"},
      // A number no system error has is not said (narrowed, it would read as EACCES).
      {"en", failed(result(false, "writing /x/a.csv failed: odd", "c-1", {}, {}),
                    {"error", "Io", std::nullopt, (std::int64_t{1} << 32) + EACCES}),
       "Failed: File error: writing /x/a.csv failed: odd"},
      {"en", with_imports(result(true, "crawl c-1 finished, 0 export file(s); import of a.csv failed: odd", "c-1", {}, {}),
                          {{"a.csv", (std::int64_t{1} << 32) + EACCES}}),
       "Crawl c-1 finished, 0 export files Problems: the import of a.csv failed"},
      {"ja", failed(result(false, "the alert server did not answer", {}, {}, {}),
                    {"error", "Network", std::nullopt, std::nullopt}),
       "失敗しました: ネットワークのエラー: the alert server did not answer"},
      // A result kept before its failure was recorded says the message.
      {"de", result(false, "mirror ended as failed: disk full", {}, "m-7", {}),
       "Fehlgeschlagen: mirror ended as failed: disk full"},
      {"ja", result(std::nullopt, "running", {}, {}, {}), "実行中"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(set_current_locale(c.locale));
    EXPECT_EQ(run_result_text(c.stored), c.shown) << c.locale << ": " << c.stored.message;
  }
  set_current_locale("xx-keys");
  for (const auto& c : cases) {
    if (c.stored.ok == std::optional<bool>(false) && !c.stored.failure) continue;
    const std::string shown = run_result_text(c.stored);
    EXPECT_TRUE(shown.starts_with("scheduler.result.")) << shown;
  }
  set_current_locale("en");
}

// The verdict agrees with the counts beside it: a rise in the URLs with
// errors that the regression rule lets pass is not told as "No regression"
// alone, in English and Japanese.
TEST_F(ScheduleTexts, TheChangeVerdictAgreesWithTheErrorCounts) {
  struct Case {
    const char* name;
    bool regression;
    std::uint64_t errors_before, errors_after, newly_broken;
    ChangeVerdict verdict;
  };
  const Case cases[] = {
      {"a regression", true, 153, 154, 1, ChangeVerdict::regression},
      {"a regression with fewer errors", true, 154, 153, 0, ChangeVerdict::regression},
      {"new broken pages that were not 2xx", false, 153, 155, 2, ChangeVerdict::new_broken},
      {"new broken pages, as many errors", false, 153, 153, 1, ChangeVerdict::new_broken},
      {"more errors, the rule passed", false, 153, 154, 0, ChangeVerdict::more_errors},
      {"as many errors", false, 153, 153, 0, ChangeVerdict::no_regression},
      {"fewer errors", false, 154, 153, 0, ChangeVerdict::no_regression},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    service::ChangeSummary summary;
    summary.regression = c.regression;
    summary.urls_with_errors_before = c.errors_before;
    summary.urls_with_errors_after = c.errors_after;
    summary.newly_broken = c.newly_broken;
    EXPECT_EQ(change_verdict(summary), c.verdict);
  }
  // No language says the links held beside new broken pages.
  for (const char* locale : {"en", "de", "es", "fr", "it", "ja", "ko", "nl", "pl", "pt-BR", "pt-PT", "tr"}) {
    ASSERT_TRUE(set_current_locale(locale));
    const std::string told = translate(change_verdict_key(ChangeVerdict::new_broken)).str();
    EXPECT_NE(told, translate(change_verdict_key(ChangeVerdict::more_errors)).str()) << locale;
    EXPECT_NE(told, translate(change_verdict_key(ChangeVerdict::no_regression)).str()) << locale;
    EXPECT_NE(told, "scheduler.changes.no_regression_new_broken") << locale;
  }
  set_current_locale("en");
  EXPECT_EQ(translate(change_verdict_key(ChangeVerdict::new_broken)).str(),
            "New broken pages, but no regression: none answered 2xx before; health, error types and indexability held");
  EXPECT_EQ(translate(change_verdict_key(ChangeVerdict::more_errors)).str(),
            "More errors, but no regression: health, error types, indexability and links held");
  set_current_locale("ja");
  const std::string ja = translate(change_verdict_key(ChangeVerdict::more_errors)).str();
  EXPECT_NE(ja, translate("scheduler.changes.no_regression").str());
  EXPECT_NE(ja.find("エラーが増加"), std::string::npos) << ja;
  set_current_locale("en");
}

TEST_F(ScheduleTexts, TheComparePairTakesTheRunBeforeAndTheLastRun) {
  service::ScheduleRow row;
  EXPECT_EQ(schedule_compare_pair(row), std::nullopt);
  row.baseline_crawl = "base";
  service::ScheduleResult result;
  result.crawl_id = "last";
  row.last_result = result;
  EXPECT_EQ(schedule_compare_pair(row), (std::pair<std::string, std::string>{"base", "last"}));
  service::ChangeSummary changes;
  changes.baseline = "before";
  row.last_result->changes = changes;
  EXPECT_EQ(schedule_compare_pair(row), (std::pair<std::string, std::string>{"before", "last"}));
  row.last_result->changes->baseline = std::nullopt;  // falls back to the schedule's baseline
  EXPECT_EQ(schedule_compare_pair(row), (std::pair<std::string, std::string>{"base", "last"}));
  row.baseline_crawl = "last";
  EXPECT_EQ(schedule_compare_pair(row), std::nullopt);
}

TEST_F(ScheduleTexts, TheFormSendsTrimmedInputsOrRefusesThem) {
  const struct {
    NewTaskInputs inputs;
    std::optional<std::string_view> error;
  } refusals[] = {
      {{"   ", "https://a.example/", "", "06:00"}, "scheduler.new.invalid"},
      {{"Crawl", "ftp://a.example/", "", "06:00"}, "scheduler.new.invalid"},
      {{"Crawl", "mailto:a@a.example", "", "06:00"}, "scheduler.new.invalid"},
      {{"Crawl", "  ", "", "06:00"}, "scheduler.new.invalid"},
      {{"", "https://a.example/", "mailto:x", "06:00"}, "scheduler.new.invalid"},  // the name first
      {{"Crawl", "https://a.example/", "hooks.example", "06:00"}, "scheduler.new.invalid_webhook"},
      // A time of day the scheduler would refuse, for the cadences that take one.
      {{"Crawl", "https://a.example/", "", "6.30", 2}, "scheduler.new.invalid_time"},
      {{"Crawl", "https://a.example/", "", "25:00", 3}, "scheduler.new.invalid_time"},
  };
  for (const auto& r : refusals) {
    const auto request = new_schedule_request(r.inputs);
    ASSERT_FALSE(request) << r.inputs.time;
    EXPECT_EQ(request.error(), *r.error);
  }
  // A start URL reads as every front end reads a typed one.
  for (const auto& [typed, sent] : std::vector<std::pair<std::string, std::string>>{
           {"HTTP://shop.test/", "HTTP://shop.test/"}, {" shop.test ", "https://shop.test"},
           {"shop.test:8080/a", "https://shop.test:8080/a"}}) {
    const auto taken = new_schedule_request({"Crawl", typed, "", "06:00"});
    ASSERT_TRUE(taken) << typed;
    EXPECT_EQ(taken->url, sent);
  }
  // Every 6 hours takes no time: what the field holds is not looked at.
  EXPECT_TRUE(new_schedule_request({"Crawl", "https://a.example/", "", "6.30", 1}));
  NewTaskInputs inputs{" Nightly ", "  https://a.example/ ", "   ", " 03:30 "};
  inputs.cadence = 3;
  inputs.weekday = 4;
  inputs.export_choice = 2;
  auto request = new_schedule_request(inputs);
  ASSERT_TRUE(request);
  EXPECT_EQ(request.value(), (NewSchedule{"Nightly", "https://a.example/", std::nullopt, cadence::Weekly{"03:30", 4},
                                          ScheduleExportChoice::xlsx_internal_issues}));
  const std::pair<std::size_t, ScheduleCadence> cadences[] = {
      {0, cadence::EveryHours{1}}, {1, cadence::EveryHours{6}}, {2, cadence::Daily{"03:30"}},
      {4, cadence::OnceIn{1}},     {5, cadence::OnceIn{24}}};
  for (const auto& [index, expected] : cadences) {
    inputs.cadence = index;
    EXPECT_EQ(new_schedule_request(inputs).value().cadence, expected) << index;
  }
  inputs.url = "http://";
  inputs.webhook = " https://hooks.example/x ";
  request = new_schedule_request(inputs);
  ASSERT_TRUE(request);
  EXPECT_EQ(request.value().alert_webhook, "https://hooks.example/x");
}

// An edit starts from the stored row: what the form has entries for reads
// back as those entries, the rest as the kept entry and is left out of the
// request.
TEST_F(ScheduleTexts, AnEditReadsTheStoredRowAndLeavesOutWhatItKeeps) {
  using namespace service;
  const ScheduleExportLabel csv{"csv", export_what::Tab{core::Tab::internal}};
  const ScheduleExportLabel json{"json", export_what::Tab{core::Tab::internal}};
  const ScheduleExportLabel json_findings{"json", export_what::Bulk{}};
  const ScheduleExportLabel codes{"csv", export_what::Tab{core::Tab::response_codes}};
  const struct {
    ScheduleSpec spec;
    std::vector<ScheduleExportLabel> exports;
    std::size_t cadence, weekday, export_choice;
    std::string time;
  } cases[] = {
      {EveryHoursSpec{1}, {}, 0, 0, 0, "06:00"},
      {EveryHoursSpec{6}, {csv}, 1, 0, 1, "06:00"},
      {EveryHoursSpec{12}, {json, json_findings}, kKeptChoice, 0, 3, "06:00"},
      {DailySpec{"02:30"}, {codes}, 2, 0, kKeptChoice, "02:30"},
      {WeeklySpec{4, "07:45"}, {json_findings, json}, 3, 4, kKeptChoice, "07:45"},
      {OnceSpec{}, {csv, json_findings}, kKeptChoice, 0, kKeptChoice, "06:00"},
  };
  for (const auto& c : cases) {
    ScheduleRow row;
    row.name = "Nightly";
    row.target = "https://shop.example/";
    row.spec = c.spec;
    row.exports = c.exports;
    const NewTaskInputs in = edit_inputs(row);
    EXPECT_EQ(in.cadence, c.cadence) << cadence_text(c.spec);
    EXPECT_EQ(in.weekday, c.weekday) << cadence_text(c.spec);
    EXPECT_EQ(in.time, c.time) << cadence_text(c.spec);
    EXPECT_EQ(in.export_choice, c.export_choice) << exports_text(c.exports);
    // Against a row the form keeps both entries of, what it chose is sent.
    ScheduleRow kept_both = row;
    kept_both.spec = OnceSpec{};
    kept_both.exports = {csv, json_findings};
    const auto edit = schedule_edit_request(in, kept_both);
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->cadence.has_value(), c.cadence != kKeptChoice);
    EXPECT_EQ(edit->export_choice.has_value(), c.export_choice != kKeptChoice);
  }
  // A crawl of a saved profile names no start URL of its own: the form keeps it.
  ScheduleRow profile;
  profile.name = "From a profile";
  profile.target = "profile: Shop";
  profile.profile = "Shop";
  profile.spec = DailySpec{"06:00"};
  EXPECT_FALSE(edits_start_url(profile));
  // Its field, shown but not edited, names the profile in the window's language.
  set_current_locale("ja");
  EXPECT_EQ(edit_inputs(profile).url, "プロファイル: Shop");
  set_current_locale("en");
  EXPECT_EQ(edit_inputs(profile).url, "Profile: Shop");
  // A start URL stored as typed is edited as one, whatever its letter case.
  ScheduleRow typed = profile;
  typed.target = "HTTP://shop.test/";
  EXPECT_TRUE(edits_start_url(typed));
  NewTaskInputs renamed = edit_inputs(profile);
  renamed.name = "Shop nightly";
  const auto kept = schedule_edit_request(renamed, profile);
  ASSERT_TRUE(kept);
  EXPECT_FALSE(kept->url.has_value());
  NewTaskInputs blank = edit_inputs(profile);
  blank.name = " ";
  EXPECT_EQ(schedule_edit_request(blank, profile).error(), "scheduler.new.invalid");
  blank.name = "x";
  blank.webhook = "ftp://hooks";
  EXPECT_EQ(schedule_edit_request(blank, profile).error(), "scheduler.new.invalid_webhook");
}

// An edit carries only what the form changed from the row it opened with:
// a name, start URL, webhook, cadence or export left as it was is not sent,
// so another program's change to it since then is not written back.
TEST_F(ScheduleTexts, AnEditSendsOnlyWhatTheFormChanged) {
  using namespace service;
  ScheduleRow row;
  row.name = "Nightly";
  row.target = "https://shop.example/";
  row.alert_webhook = "https://hooks.example/a";
  row.spec = DailySpec{"09:00"};
  row.exports = {ScheduleExportLabel{"csv", export_what::Tab{core::Tab::internal}}};
  const NewTaskInputs opened = edit_inputs(row);
  const auto untouched = schedule_edit_request(opened, row);
  ASSERT_TRUE(untouched);
  EXPECT_EQ(*untouched, ScheduleEdit{});

  const struct {
    const char* what;
    void (*change)(NewTaskInputs&);
    ScheduleEdit expected;
  } cases[] = {
      {"name", [](NewTaskInputs& in) { in.name = "Nightly shop"; }, [] {
         ScheduleEdit e;
         e.name = "Nightly shop";
         return e;
       }()},
      {"name, spaces only around it", [](NewTaskInputs& in) { in.name = " Nightly "; }, ScheduleEdit{}},
      {"url", [](NewTaskInputs& in) { in.url = "https://shop.example/new"; }, [] {
         ScheduleEdit e;
         e.url = "https://shop.example/new";
         return e;
       }()},
      {"webhook cleared", [](NewTaskInputs& in) { in.webhook = ""; }, [] {
         ScheduleEdit e;
         e.alert_webhook = std::optional<std::string>();
         return e;
       }()},
      {"time", [](NewTaskInputs& in) { in.time = "10:00"; }, [] {
         ScheduleEdit e;
         e.cadence = cadence::Daily{"10:00"};
         return e;
       }()},
      {"export", [](NewTaskInputs& in) { in.export_choice = 0; }, [] {
         ScheduleEdit e;
         e.export_choice = ScheduleExportChoice::none;
         return e;
       }()},
  };
  for (const auto& c : cases) {
    NewTaskInputs in = opened;
    c.change(in);
    const auto edit = schedule_edit_request(in, row);
    ASSERT_TRUE(edit) << c.what;
    EXPECT_EQ(*edit, c.expected) << c.what;
  }
}

}  // namespace
}  // namespace quarnel::app::screens
