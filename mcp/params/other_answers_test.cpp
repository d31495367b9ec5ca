// The status, analysis, import, mirror and card writers: key order, nulls,
// and the writers' failures.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/json/json.h"
#include "mcp/params/json_test_support.h"
#include "mcp/params/analysis_answers.h"
#include "mcp/params/answer_trim.h"
#include "mcp/params/card_property.h"
#include "mcp/params/status_answers.h"

namespace quarnel::mcp {
namespace {

using test::keys_of;

// The two entries differ in both count and issue flag. With the second argument false only the one
// with count 3 is written; with true the zero-count entry is kept as well, giving size 2.
// Comparing the compact text fixes the key order along with the values.
TEST(StatusAnswers, FiltersColumnsAndProfiles) {
  const std::vector<service::FilterCount> filters = {{"page_titles.missing", "Missing", 3, true},
                                                     {"page_titles.all", "All", 0, false}};
  EXPECT_EQ(compact_json(filter_entries(filters, false)),
            R"([{"id":"page_titles.missing","label":"Missing","count":3,"issue":true}])");
  EXPECT_EQ(filter_entries(filters, true).size(), 2u);

  // The type is written as a wire word that need not match the enumerator: `url` stays "url", but
  // `boolean` becomes "bool", so renaming the enumerator must not change the answer.
  EXPECT_EQ(compact_json(serialize_column_spec({"canonical_ok", "Canonical", plugins::ColumnType::url})),
            R"({"id":"canonical_ok","label":"Canonical","type":"url"})");
  EXPECT_EQ(compact_json(serialize_column_spec({"x", "X", plugins::ColumnType::boolean})),
            R"({"id":"x","label":"X","type":"bool"})");
  EXPECT_EQ(tab_id_name(core::Tab::logs), "logs");

  // A profile without a modification time still has its `modified` key, holding null.
  service::ProfileInfo builtin{"Quick audit", std::nullopt, false, true};
  EXPECT_EQ(compact_json(serialize_profile_entry(builtin)),
            R"({"name":"Quick audit","modified":null,"is_default":false,"builtin":true})");
  // 1740817542 seconds after the epoch is 30342 seconds into 1 March 2025, that is 8 h 25 min 42
  // s, written in UTC with a trailing Z and no fraction.
  service::ProfileInfo saved{"mine", core::Timestamp(std::chrono::seconds(1740817542)), true, false};
  EXPECT_EQ(compact_json(serialize_profile_entry(saved)),
            R"({"name":"mine","modified":"2025-03-01T08:25:42Z","is_default":true,"builtin":false})");
}

TEST(StatusAnswers, ChromiumStatusTrimmedAndItsPathFailure) {
  service::BrowserStatus never;
  never.target_version = "131.0.6778.85";
  never.install_dir = "/data/chromium";
  // This writer can fail, so its result is asserted before it is dereferenced; an EXPECT would let
  // the test go on and read a value that isn't there.
  auto written = serialize_chromium_status(never);
  ASSERT_TRUE(written);
  const std::vector<std::string> keys = {"installed",     "version",       "target_version",
                                         "executable",    "install_dir",   "system_chrome",
                                         "platform_unsupported", "installing", "progress"};
  EXPECT_EQ(keys_of(*written), keys);
  // `trim_answer` edits its argument in place, so it gets a copy. Of the nine keys the four null
  // ones (`version`, `executable`, `system_chrome`, `progress`) disappear, while the false flags
  // stay: false is an answer, null is not.
  core::json::Value answer = *written;
  trim_answer(answer, 300);
  EXPECT_EQ(compact_json(answer),
            R"({"installed":false,"target_version":"131.0.6778.85","install_dir":"/data/chromium",)"
            R"("platform_unsupported":false,"installing":false})");

  service::BrowserStatus downloading = never;
  downloading.installing = true;
  downloading.progress = service::DownloadStatus{true, std::nullopt, 4096, "Downloading"};
  // `find` gives a pointer into a temporary answer, which lives only to the end of this full
  // expression, so the text has to be made here and the pointer not kept. The unknown total shows
  // as null because this answer isn't trimmed.
  EXPECT_EQ(compact_json(*serialize_chromium_status(downloading).value().as_object().find("progress")),
            R"({"phase":"downloading","done":4096,"total":null})");

  service::BrowserStatus bad = never;
  // The byte 0xFF can't occur in UTF-8. One such path fails the whole status answer, rather than
  // being replaced as the import report's file name is.
  bad.system_chrome = std::string("/opt/\xff/chrome");
  auto failed = serialize_chromium_status(bad);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "path contains invalid UTF-8 characters");
}

// An unset keyword is written as null and an empty `related` list as [], so the untrimmed grade
// keeps its shape. A skipped check is listed too, with its weight and an empty detail.
TEST(AnalysisAnswers, GradesPreviewsAndChanges) {
  analysis::ContentGrade grade;
  grade.url = "https://a.test/";
  grade.score = 40;
  grade.checks.push_back({"keyword_in_title", analysis::CheckStatus::skipped, 10, ""});
  EXPECT_EQ(compact_json(serialize_content_grade(grade)),
            R"({"url":"https://a.test/","keyword":null,"score":40,"checks":[{"id":"keyword_in_title",)"
            R"("status":"skipped","weight":10,"detail":""}],"related":[],"peers":0})");

  // Only the title is set, yet the other keys must still appear, in this order. Their values
  // aren't looked at.
  analysis::SerpPreview preview;
  preview.title = "T";
  const std::vector<std::string> preview_keys = {"title",       "title_truncated",       "title_px",
                                                 "description", "description_truncated", "description_px",
                                                 "display_url"};
  EXPECT_EQ(keys_of(serialize_serp_preview(preview)), preview_keys);

  // The old text has 500 letters against a limit of 300, so it is cut to 300 letters followed by
  // an ellipsis: the mark comes on top of the limit, not out of it.
  analysis::UrlChange change{"https://a.test/",
                             {{analysis::ChangeKind::title_changed, std::string(500, 'a'), "new"}}};
  core::json::Value changed = serialize_url_changes(change);
  trim_answer(changed, 300);
  // This refers into `changed`, so it is taken after the trimming and sees the cut text.
  const auto& first = changed.as_object().find("changes")->as_array()[0].as_object();
  EXPECT_EQ(keys_of(changed.as_object().find("changes")->as_array()[0]),
            (std::vector<std::string>{"field", "old", "new"}));
  EXPECT_EQ(first.find("old")->as_string(), std::string(300, 'a') + "\u2026");
  EXPECT_EQ(first.find("field")->as_string(), "title_changed");
}

TEST(ImportAnswers, ReportsKeepTheirNullsAndABadPathIsReplaced) {
  service::ImportReport report;
  report.source = "gsc";
  report.file = std::string("/in/gsc-\xff.csv");
  report.columns = {{"clicks", true}};
  report.url_column_name = "page";
  EXPECT_EQ(compact_json(serialize_import_report(report)),
            "{\"source\":\"gsc\",\"file\":\"/in/gsc-\uFFFD.csv\",\"rows_read\":0,\"rows_matched\":0,"
            "\"rows_not_in_crawl\":0,\"rows_skipped\":0,\"columns\":[{\"name\":\"clicks\",\"numeric\":true}],"
            "\"url_column\":0,\"url_column_name\":\"page\",\"priority_column\":null,"
            "\"priority_column_name\":null}");

  service::LogImportResult logs;
  logs.summary.host = "a.test";
  // These pairs are written as one object with the ids as keys, whereas the `formats` pairs below
  // become two-element arrays.
  logs.readings = {{"logs.bot_error", 0},
                   {"logs.hit_despite_robots", 1},
                   {"logs.hit_not_in_crawl", 2},
                   {"logs.indexable_never_hit", 3}};
  logs.formats = {{"a.log", "combined"}, {"b.log", "w3c"}};
  // No warnings are set yet, so the `warnings` key is missing altogether instead of being an empty
  // list.
  const core::json::Value written = serialize_log_import_result(logs);
  EXPECT_EQ(keys_of(written),
            (std::vector<std::string>{"summary", "hits", "days", "readings", "formats"}));
  EXPECT_EQ(keys_of(*written.as_object().find("summary")),
            (std::vector<std::string>{"imported_at", "files", "lines_read", "lines_parsed",
                                      "lines_unreadable", "bot_lines", "other_host_lines", "first",
                                      "last", "host", "urls_capped"}));
  EXPECT_TRUE(written.as_object().find("summary")->as_object().find("first")->is_null());
  EXPECT_EQ(compact_json(*written.as_object().find("formats")),
            R"([["a.log","combined"],["b.log","w3c"]])");
  EXPECT_EQ(compact_json(*written.as_object().find("readings")),
            R"({"logs.bot_error":0,"logs.hit_despite_robots":1,"logs.hit_not_in_crawl":2,)"
            R"("logs.indexable_never_hit":3})");
  // A cut the import reported follows, only when there is one.
  logs.warnings = {"/logs/a.log.gz: unpacked to more than 10 bytes; the rest was not read"};
  const core::json::Value cut = serialize_log_import_result(logs);
  EXPECT_EQ(keys_of(cut), (std::vector<std::string>{"summary", "hits", "days", "readings", "formats", "warnings"}));
  EXPECT_EQ(compact_json(*cut.as_object().find("warnings")),
            R"(["/logs/a.log.gz: unpacked to more than 10 bytes; the rest was not read"])");
  // A file name that is not UTF-8 is replaced there as in `files`.
  logs.warnings = {"/logs/caf\xE9.gz: unpacked to more than 10 bytes; the rest was not read"};
  // 0xE9 opens a three-byte UTF-8 sequence, but a full stop follows, so that single byte becomes
  // U+FFFD, whose bytes are EF BF BD.
  EXPECT_EQ(compact_json(*serialize_log_import_result(logs).as_object().find("warnings")),
            "[\"/logs/caf\xEF\xBF\xBD.gz: unpacked to more than 10 bytes; the rest was not read\"]");
}

TEST(MirrorAnswers, ReportAndOptions) {
  mirror::MirrorReport report;
  report.stop_reason = mirror::StopReason::quota_reached;
  report.output_dir = "/m/site";
  report.state_file = "/m/site/.state";
  // Twelve failures exceed the cap of 10 used below, so the list is really shortened.
  for (int i = 0; i < 12; ++i) report.failures.push_back({"https://a.test/" + std::to_string(i), "404"});
  auto written = serialize_mirror_report(report);
  ASSERT_TRUE(written);
  EXPECT_EQ(keys_of(*written),
            (std::vector<std::string>{"stop_reason", "files_saved", "files_skipped", "files_unchanged",
                                      "files_failed", "bytes_downloaded", "documents_converted",
                                      "duration_secs", "failures", "output_dir", "root_index_path",
                                      "state_file"}));
  // Capping leaves 10 of the 12 failures and adds `failures_total` as the last key, after
  // `state_file`. Trimming then removes the null `root_index_path`, which the full report above
  // still lists.
  core::json::Value capped = *written;
  cap_arrays(capped, 10);
  trim_answer(capped, 300);
  EXPECT_EQ(capped.as_object().find("failures")->as_array().size(), 10u);
  EXPECT_EQ(keys_of(capped).back(), "failures_total");
  EXPECT_FALSE(capped.as_object().contains("root_index_path"));
  EXPECT_EQ(*capped.as_object().find("stop_reason"), core::json::Value("quota_reached"));

  // 0xFE is not valid in UTF-8 either, and here too a bad path makes the writer fail.
  report.root_index_path = std::filesystem::path(std::string("/m/\xfe"));
  ASSERT_FALSE(serialize_mirror_report(report));

  // The count and the two end keys guard the option list: adding or dropping an option changes 60,
  // though a swap in the middle would go unnoticed here.
  const core::json::Value options = mirror::serialize_mirror_options(mirror::MirrorOptions{}).value();
  EXPECT_EQ(options.as_object().size(), 60u);
  EXPECT_EQ(keys_of(options).front(), "urls");
  EXPECT_EQ(keys_of(options).back(), "use_renderer");
}

// Keys come out in the writer's order, not the order of assignment: `status` precedes `class` and
// `source`. The member `property_class` is written as "class".
TEST(CardProperty, WritesSevenKeysWithAnAbsentProposerAsNull) {
  core::CardProperty p;
  p.key = "suited_for";
  p.value = "hiking";
  p.evidence = "Made for hiking.";
  p.property_class = core::PropertyClass::inference;
  p.source = core::PropertySource::meta;
  p.status = core::PropertyStatus::stale;
  EXPECT_EQ(compact_json(card_property_json(p)),
            R"({"key":"suited_for","value":"hiking","evidence":"Made for hiking.","status":"stale",)"
            R"("class":"inference","source":"meta","proposed_by":null})");
}

}  // namespace
}  // namespace quarnel::mcp
