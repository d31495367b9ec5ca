/*
 * Builds mirror jobs by hand, turns them into rows with build_mirror_job_row and checks the
 * percent, the state number, the texts and the file lists. The job() helper gives a bare job, and
 * a test then adds the report, error or options its case is about. Wording is checked in English,
 * German and Japanese: such a test calls register_translations, switches the current locale,
 * builds the row after the switch and puts "en" back at its end. The last test also checks
 * retry_activity_text, which shares the cause wording with the rows.
 */
#include "app/backend/service/mirror_rows.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "app/i18n/translate.h"
#include "app/i18n/translation_store.h"

namespace quarnel::app {
namespace {

// A job with one start URL and neither a report nor an error, so what a row says about the outcome
// comes from the status until a test adds more. The byte figure is just ten times the file count.
service::MirrorJob job(service::MirrorJobStatus status, std::uint64_t files, std::uint64_t queued) {
  service::MirrorJob j;
  j.id = "abc";
  j.status = status;
  j.options.urls = {"https://s.test/"};
  j.progress = {files, files * 10, queued};
  return j;
}

TEST(MirrorRows, PercentAndStateByStatus) {
  using S = service::MirrorJobStatus;
  // The percent is files over files plus queued: 3 and 1 give 75, 1 and 3 give 25. A running job
  // with an empty queue is held at 99, while an interrupted one with the same empty queue shows
  // 100. With no files and no queue the status decides: completed is 100, running and failed are
  // 0. State 1 is running, 2 completed, 3 cancelled or interrupted, 4 failed.
  const std::tuple<S, std::uint64_t, std::uint64_t, float, std::uint8_t> cases[] = {
      {S::running, 3, 1, 75.0f, 1},  {S::running, 3, 0, 99.0f, 1},   {S::running, 0, 0, 0.0f, 1},
      {S::completed, 0, 0, 100.0f, 2}, {S::cancelled, 1, 3, 25.0f, 3}, {S::interrupted, 2, 0, 100.0f, 3},
      {S::failed, 0, 0, 0.0f, 4},
  };
  for (const auto& [status, files, queued, percent, state] : cases) {
    const MirrorJobRow row = build_mirror_job_row(job(status, files, queued), "");
    EXPECT_FLOAT_EQ(row.percent, percent) << static_cast<int>(status) << " " << files << "/" << queued;
    EXPECT_EQ(row.state, state);
  }
}

// A job that completed its queue is shown by how it ended: none of its
// downloads come is a failed job that says so; some failed is a finished
// job with its failed files listed.
TEST(MirrorRows, ACompletedJobShowsHowItsDownloadsEnded) {
  // The job's status is completed in all three cases, so state 4 in the last one can come only
  // from the report's counts. The total in its text is saved plus failed: 0 and 3 give "3 of 3".
  const struct {
    const char* name;
    std::uint64_t saved, failed;
    std::uint8_t state;
    std::optional<std::string> error;
  } cases[] = {
      {"none failed", 4, 0, 2, std::nullopt},
      {"some failed", 4, 1, 2, std::nullopt},
      {"every one failed", 0, 3, 4, "3 of 3 downloads failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    service::MirrorJob done = job(service::MirrorJobStatus::completed, c.saved, 0);
    mirror::MirrorReport report;
    report.files_saved = c.saved;
    report.files_failed = c.failed;
    // One record for each counted failure keeps the list and files_failed in agreement. The
    // records have no cause code, only the stored message.
    for (std::uint64_t i = 0; i < c.failed; ++i) report.failures.push_back({"https://s.test/" + std::to_string(i), "HTTP 503"});
    done.report = report;
    const MirrorJobRow row = build_mirror_job_row(done, "");
    EXPECT_EQ(row.state, c.state);
    EXPECT_EQ(row.error, c.error);
    // The failed files are listed even when the whole job is shown as failed.
    EXPECT_EQ(row.failed_files.size(), c.failed);
  }
}

// The row shows the state every program tells: a job that reached nothing
// failed, saying why; one stopped at its quota, as asked, finished, not
// stopped, and still resumable, its queue left.
TEST(MirrorRows, TheRowShowsTheToldState) {
  // A completed job without a single file. The skipped start URL in the report below turns it into
  // a failed row.
  service::MirrorJob unreached = job(service::MirrorJobStatus::completed, 0, 0);
  mirror::MirrorReport skipped;
  skipped.files_skipped = 1;
  skipped.start_skipped = {{"https://s.test/", "disallowed by robots.txt"}};
  unreached.report = skipped;
  const MirrorJobRow failed = build_mirror_job_row(unreached, "");
  EXPECT_EQ(failed.state, 4);
  // The text is made of a lead, the start URL and the stored reason, joined by colons.
  EXPECT_EQ(failed.error, "Nothing could be reached: https://s.test/: disallowed by robots.txt");

  // The status alone would give state 3, as for other cancelled jobs. The quota_reached stop
  // reason makes it 2, and the two URLs still queued keep it resumable.
  service::MirrorJob quota = job(service::MirrorJobStatus::cancelled, 3, 2);
  mirror::MirrorReport stopped;
  stopped.stop_reason = mirror::StopReason::quota_reached;
  stopped.files_saved = 3;
  quota.report = stopped;
  const MirrorJobRow done = build_mirror_job_row(quota, "");
  EXPECT_EQ(done.state, 2);
  EXPECT_TRUE(done.resumable);
  EXPECT_FALSE(done.error);
}

// Why a job reached nothing is worded from its start URL's cause in the
// window's language, as a failed file is; a record without one says its
// stored English message.
TEST(MirrorRows, WhyNothingWasReachedIsInTheWindowsLanguage) {
  register_translations();
  ASSERT_TRUE(set_current_locale("de"));
  // The last case has no cause code, so its English message follows the German lead.
  const struct {
    std::optional<std::string> cause;
    std::string reason;
  } cases[] = {
      {"robots_disallowed", "die robots.txt der Website verbietet sie"},
      {"redirect_not_followed", "sie leitet weiter, und Weiterleitungen wird nicht gefolgt"},
      {"redirect_refused", "sie leitet auf eine Adresse außerhalb dieses Downloads weiter"},
      {"too_large", "sie ist größer als die eingestellte größte Dateigröße"},
      {std::nullopt, "disallowed by robots.txt"},
  };
  for (const auto& c : cases) {
    service::MirrorJob unreached = job(service::MirrorJobStatus::completed, 0, 0);
    mirror::MirrorReport skipped;
    skipped.files_skipped = 1;
    // The stored message is the same English text in each case, so a German reason can have come
    // only from the cause code.
    skipped.start_skipped = {{"https://s.test/", "disallowed by robots.txt", c.cause}};
    unreached.report = skipped;
    const MirrorJobRow row = build_mirror_job_row(unreached, "");
    EXPECT_EQ(row.state, 4);
    EXPECT_EQ(row.error, "Nichts war erreichbar: https://s.test/: " + c.reason) << c.cause.value_or("none");
  }
  // The locale outlives the test. TargetErrorAndOfflineIndex expects the English "(+2 more)"
  // without setting a locale, and would fail if German were left on.
  set_current_locale("en");
}

// The files whose links were read in part reach the card as the failed
// files do, in the report's order, with their reasons.
TEST(MirrorRows, TheLinksReadInPartAreCarriedIntoTheRow) {
  service::MirrorJob done = job(service::MirrorJobStatus::completed, 2, 0);
  mirror::MirrorReport report;
  report.files_saved = 2;
  // Neither entry has a cause code, so both reasons are expected exactly as stored.
  report.links_cut = {{"https://s.test/sitemap.xml.gz", "gzip: the compressed stream ends early"},
                      {"https://s.test/big.html", "links read to 100 of 200 bytes"}};
  done.report = report;
  const MirrorJobRow row = build_mirror_job_row(done, "");
  // Comparing whole vectors checks the order, the addresses and the reasons at once.
  EXPECT_EQ(row.links_cut, (std::vector<MirrorFailedFile>{
                               {"https://s.test/sitemap.xml.gz", "gzip: the compressed stream ends early"},
                               {"https://s.test/big.html", "links read to 100 of 200 bytes"}}));
  // A file whose links were read in part was still saved: it is not among the failures, and the
  // job still counts as finished.
  EXPECT_TRUE(row.failed_files.empty());
  EXPECT_EQ(row.state, 2);
}

// The first job covers the texts of an interrupted download with several addresses. The second
// covers a failed one with its own error, no address, and an index page that is set only later.
TEST(MirrorRows, TargetErrorAndOfflineIndex) {
  service::MirrorJob three = job(service::MirrorJobStatus::interrupted, 1, 1);
  three.options.urls = {"https://a.test/", "https://b.test/", "https://c.test/"};
  three.options.directory_prefix = "/tmp/site";
  MirrorJobRow row = build_mirror_job_row(three, "saving a.html");
  // The first address is shown and the others are counted: three URLs give "+2".
  EXPECT_EQ(row.target, "https://a.test/ (+2 more)");
  EXPECT_EQ(row.folder, "/tmp/site");
  EXPECT_EQ(row.activity, "saving a.html");
  // The job has no error of its own, so the row fills in the text of this key. Going through
  // translate keeps the check independent of the wording.
  EXPECT_EQ(row.error, translate(kInterruptedDownload).str());
  EXPECT_FALSE(row.offline_index);

  service::MirrorJob done = job(service::MirrorJobStatus::failed, 1, 0);
  done.options.urls.clear();
  done.error = "network down";
  // A report without a root index path must give no offline index, just as a job without a report
  // does above.
  done.report = mirror::MirrorReport{};
  EXPECT_FALSE(build_mirror_job_row(done, "").offline_index);
  done.report->root_index_path = "/tmp/site/index.html";
  row = build_mirror_job_row(done, "");
  // An empty URL list gives an empty target and no count of others.
  EXPECT_EQ(row.target, "");
  // The job's own error is shown as it is, with no general text in its place.
  EXPECT_EQ(row.error, "network down");
  EXPECT_EQ(row.offline_index, "/tmp/site/index.html");
}

// What the row says itself is in the window's language: the interrupted
// download (English in the German window before) and the other addresses.
TEST(MirrorRows, TheRowsOwnTextsAreInTheWindowsLanguage) {
  register_translations();
  service::MirrorJob cut = job(service::MirrorJobStatus::interrupted, 1, 1);
  cut.options.urls = {"https://a.test/", "https://b.test/"};
  const struct {
    const char* locale;
    const char* error;
    const char* target;
  } cases[] = {
      {"en", "Interrupted: the app was closed while this download ran", "https://a.test/ (+1 more)"},
      {"de", "Unterbrochen: Die App wurde geschlossen, während dieser Download lief", "https://a.test/ (+1 weitere)"},
      {"ja", "中断: このダウンロードの実行中にアプリが終了しました", "https://a.test/（ほか 1 件）"},
  };
  // The row is built inside the loop because its texts are fixed in the locale current at that
  // moment. A row built before the switch would keep the earlier language.
  for (const auto& c : cases) {
    ASSERT_TRUE(set_current_locale(c.locale));
    const MirrorJobRow row = build_mirror_job_row(cut, "");
    EXPECT_EQ(row.error, std::string(c.error)) << c.locale;
    EXPECT_EQ(row.target, c.target) << c.locale;
  }
  set_current_locale("en");
}

// A failed file, a failed job and a retry are worded from their cause code
// in the window's language; one without a code, or with a code this version
// does not know, shows its stored English message.
TEST(MirrorRows, CausesAreWordedInTheWindowsLanguage) {
  register_translations();
  ASSERT_TRUE(set_current_locale("ja"));
  using mirror::FailureRecord;
  // A failure lists its address, stored message, cause code, server status, system error number
  // and whether the content was kept. A case expects its English message when the code is absent
  // or unknown, or when the figure the code needs is missing or unusable.
  const struct {
    const char* name;
    FailureRecord failure;
    std::string shown;
  } files[] = {
      {"an error status", {"https://s.test/a", "HTTP 404 Not Found", "http_status", 404u, std::nullopt},
       "サーバーがステータス 404 で応答しました"},
      {"a refused connection", {"https://s.test/b", "Connection refused", "refused", std::nullopt, std::nullopt},
       "サーバーが接続を拒否しました"},
      {"a file error", {"https://s.test/c", "c.html: Permission denied", "file_error", std::nullopt, EACCES},
       "ファイルを保存できませんでした: アクセス権がありません"},
      {"robots.txt", {"https://s.test/", "disallowed: robots.txt of s.test answered 503", "robots_unreadable",
                      std::nullopt, std::nullopt},
       "サイトの robots.txt から有効な応答がなかったため、このサイトからは何もダウンロードしません"},
      {"a record kept before", {"https://s.test/d", "HTTP 500 Internal Server Error"}, "HTTP 500 Internal Server Error"},
      {"a newer code", {"https://s.test/e", "something new", "from_a_newer_version", std::nullopt, std::nullopt},
       "something new"},
      {"a status code without its status", {"https://s.test/f", "HTTP 410 Gone", "http_status", std::nullopt,
                                            std::nullopt},
       "HTTP 410 Gone"},
      {"an error page kept as the file",
       {"https://s.test/g", "HTTP 404 Not Found (content saved)", "http_status", 404u, std::nullopt, true},
       "サーバーがステータス 404 で応答しました（内容は保存されました）"},
      // Narrowed, this number would read as EACCES.
      {"a number no system error has",
       {"https://s.test/h", "h.html: odd", "file_error", std::nullopt, (std::int64_t{1} << 32) + EACCES},
       "h.html: odd"},
  };
  service::MirrorJob done = job(service::MirrorJobStatus::completed, 4, 0);
  mirror::MirrorReport report;
  report.files_saved = 4;
  // The failures go in in the order of the cases, so index i means the same file in both lists
  // below.
  for (const auto& f : files) {
    report.failures.push_back(f.failure);
    ++report.files_failed;
  }
  done.report = report;
  const MirrorJobRow row = build_mirror_job_row(done, "");
  // A fatal check, since the loop below indexes the row's list by the number of cases.
  ASSERT_EQ(row.failed_files.size(), std::size(files));
  for (std::size_t i = 0; i < std::size(files); ++i) {
    EXPECT_EQ(row.failed_files[i].url, files[i].failure.url) << files[i].name;
    EXPECT_EQ(row.failed_files[i].error, files[i].shown) << files[i].name;
  }

  // The expected texts name the full disk from ENOSPC but not the path, which stands only in the
  // stored English message.
  service::MirrorJob stopped = job(service::MirrorJobStatus::failed, 2, 5);
  stopped.error = "the mirror stopped: cannot write to the output folder: /out/a.html: No space left on device";
  stopped.error_cause = "output_unwritable";
  stopped.error_system_error = ENOSPC;
  EXPECT_EQ(build_mirror_job_row(stopped, "").error,
            "ダウンロードを停止しました: 保存先フォルダーに書き込めません (ディスクがいっぱいです)");
  // The same job is built again in a second language, which shows that the wording is made for
  // each row and not kept in the job.
  ASSERT_TRUE(set_current_locale("de"));
  EXPECT_EQ(build_mirror_job_row(stopped, "").error,
            "Der Download wurde angehalten: In seinen Ordner kann nicht geschrieben werden (das Laufwerk ist voll)");
  // A record without a code says its message.
  stopped.error_cause.reset();
  stopped.error_system_error.reset();
  EXPECT_EQ(build_mirror_job_row(stopped, "").error, stopped.error);

  // The figures 1 and 3 are the attempt and the limit, shown as "Versuch 1 von 3". The zero wait
  // does not appear in the text.
  mirror::event::Retrying retry{"https://s.test/a", 1, 3, std::chrono::milliseconds(0), "HTTP 503 Service Unavailable",
                                "http_status", 503u, std::nullopt};
  EXPECT_EQ(retry_activity_text(retry),
            "Neuer Versuch für https://s.test/a (Versuch 1 von 3): der Server antwortete mit Status 503");
  // The status 503 stays set, but without a cause code it gives no wording. The stored message is
  // shown after a lead that is still German.
  retry.cause.reset();
  EXPECT_EQ(retry_activity_text(retry),
            "Neuer Versuch für https://s.test/a (Versuch 1 von 3): HTTP 503 Service Unavailable");
  set_current_locale("en");
}

}  // namespace
}  // namespace quarnel::app
