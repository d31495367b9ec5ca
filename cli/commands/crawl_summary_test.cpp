/*
 * Pins the exact text of the progress line, the aligned summary lines and the JSON record, so a
 * change in wording, padding or key order fails here. Nothing is crawled: the summaries are plain
 * values filled by hand. One filled summary feeds both the text and the JSON test, and a nearly
 * empty one in each shows what is left out and what is written as null.
 */
#include "cli/commands/crawl_summary.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quarnel::cli {
namespace {

using crawler::CrawlState;

TEST(CrawlSummary, ProgressLine) {
  crawler::CrawlProgress p;
  p.crawled = 120;
  p.queued = 48;
  p.errors = 2;
  p.urls_per_sec = 7.5;
  p.elapsed_secs = 65;
  EXPECT_EQ(progress_line(CrawlState::running, p, "ignored"),
            "[crawling] 120 crawled, 48 queued, 2 errors, 7.5 URLs/s, 1m05s");
  // The label argument counts in the analysing state alone: "ignored" above does not show up, and
  // an empty one does no harm here. 65 seconds read 1m05s, with the seconds padded to two digits.
  EXPECT_EQ(progress_line(CrawlState::paused, p, ""), "[paused] 120 crawled, 48 queued, 2 errors, 7.5 URLs/s, 1m05s");
  EXPECT_TRUE(progress_line(CrawlState::analysing, p, "links 40%").starts_with("[analysing links 40%] "));
  // Idle has no label of its own and reads as crawling.
  EXPECT_TRUE(progress_line(CrawlState::idle, p, "").starts_with("[crawling] "));
}

// The finding totals 3, 5 and 7 differ from each other and from the page error count 1, so a line
// that reads the wrong field fails. The import's priority column stays unset, which the JSON test
// needs for its null keys.
CrawlSummary full_summary() {
  CrawlSummary s;
  s.id = "20250301-235930-shop";
  s.file = "/data/crawls/20250301-235930-shop.quarnel";
  s.state = CrawlState::finished;
  s.told = service::told_without_file(CrawlState::finished, false);
  // The told state carries page and error counts apart from those in stats, so both places are
  // set, to the same 40 and 1.
  s.told.pages = 40;
  s.told.errors = 1;
  s.stats.crawled = 40;
  s.stats.errors = 1;
  // 3.25 is exact in binary and lies halfway between two tenths: the text expects 3.2s, so
  // rounding halves up would show as 3.3s.
  s.stats.elapsed_secs = 3.25;
  s.stats.urls_per_sec = 12.5;
  s.render = core::RenderTally{36, 2, "network: net::ERR_UNSAFE_PORT"};
  // Filled by position: 40 URLs, 3 errors, 5 notices, 7 improvements, health 88, no start problem.
  // The first four share one type, so reordering the struct's fields would still compile and shift
  // the numbers.
  s.issues = IssueTotals{40, 3, 5, 7, 88, std::nullopt};
  s.exports = {"out/internal_all.csv", "out/link_graph.csv"};
  ImportOutcome i;
  i.source = "gsc";
  i.file = "gsc.csv";
  i.rows_read = 10;
  i.rows_matched = 8;
  i.rows_not_in_crawl = 1;
  i.rows_skipped = 1;
  s.import = i;
  s.saved = "copy.quarnel";
  return s;
}

TEST(CrawlSummary, TextLines) {
  EXPECT_EQ(summary_lines(full_summary()),
            (std::vector<std::string>{
                "crawl      20250301-235930-shop",
                "file       /data/crawls/20250301-235930-shop.quarnel",
                "state      Finished",
                "pages      40 crawled, 1 errors, 3.2s",
                "render     36 pages rendered, 2 failed (first: network: net::ERR_UNSAFE_PORT)",
                "findings   3 errors, 5 notices, 7 improvements",
                "health     88/100",
                "exported   out/internal_all.csv",
                "exported   out/link_graph.csv",
                "imported   gsc: 10 rows read, 8 matched, 1 not in crawl, 1 skipped",
                "saved      copy.quarnel",
            }));
  // With no path the file line is still printed, padding included, while the render, health,
  // exported, imported and saved lines disappear when their values are unset.
  CrawlSummary bare;
  bare.id = "c";
  bare.state = CrawlState::paused;
  bare.told = service::told_without_file(CrawlState::paused, false);
  bare.interrupted = true;
  bare.issues = IssueTotals{1, 0, 0, 0, std::nullopt, std::nullopt};
  // Its analysis has not run: the totals read are no totals.
  EXPECT_EQ(summary_lines(bare),
            (std::vector<std::string>{"crawl      c", "file       ", "state      Paused (interrupted)",
                                      "pages      0 crawled, 0 errors, 0.0s",
                                      "findings   pending: the analysis has not run"}));
}

TEST(CrawlSummary, JsonRecord) {
  CrawlSummary bare;
  bare.id = "c";
  bare.file = "f.quarnel";
  // JSON has no NaN, so such a rate has to come out as null; a plain zero, as in elapsed_secs,
  // keeps its decimal.
  bare.stats.urls_per_sec = std::nan("");
  // An unset render drops its key altogether, while issues, import, saved and error stay as null
  // and exports as an empty array.
  EXPECT_EQ(*summary_json(bare),
            "{\n"
            "  \"id\": \"c\",\n"
            "  \"file\": \"f.quarnel\",\n"
            "  \"state\": \"idle\",\n"
            "  \"analysis\": \"pending\",\n"
            "  \"interrupted\": false,\n"
            "  \"stats\": {\n"
            "    \"crawled\": 0,\n"
            "    \"queued\": 0,\n"
            "    \"errors\": 0,\n"
            "    \"urls_per_sec\": null,\n"
            "    \"elapsed_secs\": 0.0,\n"
            "    \"memory_bytes\": 0,\n"
            "    \"db_bytes\": 0,\n"
            "    \"active_threads\": 0\n"
            "  },\n"
            "  \"issues\": null,\n"
            "  \"exports\": [],\n"
            "  \"import\": null,\n"
            "  \"saved\": null,\n"
            "  \"error\": null\n"
            "}");
  const std::string full = *summary_json(full_summary());
  // The text searched for runs from the closing brace of stats to the issues key, so it pins the
  // place of render as well as its content.
  EXPECT_NE(full.find("  },\n  \"render\": {\n    \"rendered\": 36,\n    \"failed\": 2,\n"
                      "    \"first_failure\": \"network: net::ERR_UNSAFE_PORT\"\n  },\n  \"issues\""),
            std::string::npos)
      << full;
  EXPECT_NE(full.find("\"health_score\": 88"), std::string::npos) << full;
  EXPECT_NE(full.find("\"priority_column\": null,\n    \"priority_column_name\": null"), std::string::npos);
  EXPECT_NE(full.find("\"exports\": [\n    \"out/internal_all.csv\",\n    \"out/link_graph.csv\"\n  ]"),
            std::string::npos);

  CrawlSummary bad = full_summary();
  // The byte 0xFF occurs nowhere in UTF-8. One such path fails the whole record; it is not merely
  // left out.
  bad.saved = std::filesystem::path("\xff.quarnel");
  EXPECT_EQ(summary_json(bad).error().text(), "path contains invalid UTF-8 characters");
}

}  // namespace
}  // namespace quarnel::cli
