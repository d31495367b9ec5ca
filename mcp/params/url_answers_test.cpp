/*
 * Holds the writers to exact key lists and exact compact JSON, so that a moved key, a lost null or
 * a rounded integer fails a test. Most rows set only a few fields, which also pins what the unset
 * ones come out as.
 */
#include "mcp/params/url_answers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/json/json.h"
#include "mcp/params/json_test_support.h"
#include "mcp/params/answer_trim.h"

namespace quarnel::mcp {
namespace {

using test::keys_of;

TEST(UrlAnswers, AUrlRowWritesAllFortyFiveKeysInOrder) {
  // A fetch that failed: no page data, so the page values are null.
  store::PageRow row;
  row.id = 7;
  row.url = "https://a.test/x";
  row.indexability = core::Indexability::non_indexable;
  row.resource_type = core::ResourceType::unknown;
  row.error_kind = "timeout";
  // JSON has no literal for NaN or infinity, so both must come out as null, just like the page
  // values that were never set.
  row.link_score = std::numeric_limits<double>::quiet_NaN();
  row.readability = std::numeric_limits<double>::infinity();
  const core::json::Value v = serialize_url_row(row);
  const std::vector<std::string> expected = {
      "id", "url", "status", "status_text", "resource_type", "is_internal", "is_https", "depth",
      "indexability", "indexability_reason", "blocked_by_robots", "robots_flags", "in_sitemap",
      "content_type", "title", "title_len", "title_px", "meta_desc", "meta_desc_len", "desc_px",
      "h1", "h1_len", "h2", "canonical", "lang", "word_count", "size", "response_ms",
      "content_hash", "inlinks", "unique_inlinks", "outlinks", "external_outlinks", "link_score",
      "redirect_url", "redirect_hops", "duplicate_of", "near_duplicate_of",
      "near_duplicate_similarity", "readability", "error_kind", "crawled_at", "toc_links",
      "tables", "lists"};
  // Comparing vectors checks the order and the number of the keys as well as their names.
  EXPECT_EQ(keys_of(v), expected);
  const auto& o = v.as_object();
  EXPECT_EQ(*o.find("indexability"), core::json::Value("non_indexable"));
  EXPECT_EQ(*o.find("resource_type"), core::json::Value("unknown"));
  EXPECT_EQ(*o.find("error_kind"), core::json::Value("timeout"));
  // Covers both sources of null: the fields left unset above and the two non-finite numbers.
  for (const char* key : {"title", "meta_desc", "h1", "word_count", "toc_links", "tables", "lists",
                          "link_score", "readability"}) {
    EXPECT_TRUE(o.find(key)->is_null()) << key;
  }
  // Trimmed as a query_urls row, the nulls go.
  core::json::Value trimmed = v;
  // trim_answer changes its argument in place, hence the copy. A key with a value, such as
  // `error_kind`, has to survive it.
  trim_answer(trimmed, 300);
  EXPECT_FALSE(trimmed.as_object().contains("title"));
  EXPECT_TRUE(trimmed.as_object().contains("error_kind"));
}

TEST(UrlAnswers, BotHitRowsAndCounts) {
  // Only the URL, the hits and the time are set, so the expected text also shows the defaults:
  // zero for the counts, null for the absent status and indexability.
  store::BotHitRow unmatched;
  unmatched.url = "https://a.test/gone";
  unmatched.hits = 3;
  unmatched.last = store::DateTime(std::chrono::milliseconds(1740830400000));  // 2025-03-01T12:00:00Z
  EXPECT_EQ(compact_json(serialize_bot_hit_row(unmatched)),
            R"({"url":"https://a.test/gone","matched":false,"status":null,"indexability":null,)"
            R"("hits":3,"googlebot":0,"other_search":0,"ai":0,"last":"2025-03-01T12:00:00Z",)"
            R"("errors":0,"redirects":0})");
  store::BotHitRow matched;
  matched.url = "https://a.test/";
  matched.matched = true;
  matched.status = 200;
  matched.indexability = 1;
  // 250 ms past the whole second used above, so this time gains three digits of fraction where the
  // first had none.
  matched.last = store::DateTime(std::chrono::milliseconds(1740830400250));
  const core::json::Value m = serialize_bot_hit_row(matched);
  EXPECT_EQ(*m.as_object().find("indexability"), core::json::Value(1));
  EXPECT_EQ(*m.as_object().find("last"), core::json::Value("2025-03-01T12:00:00.250Z"));

  // Nine different numbers, so two filters that changed places would show in the text.
  store::BotHitCounts counts{1, 2, 3, 4, 5, 6, 7, 8, 9};
  EXPECT_EQ(compact_json(serialize_bot_hit_counts(counts)),
            R"({"all":1,"ai":2,"search":3,"not_in_crawl":4,"never_hit":5,"bot_error":6,)"
            R"("bot_redirect":7,"hit_not_indexable":8,"hit_despite_robots":9})");
}

TEST(UrlAnswers, FindingsAcceptancesAndTimes) {
  // The empty braces leave `detail` without a value, which is written as null.
  EXPECT_EQ(compact_json(serialize_issue_row({"page_titles.missing", "https://a.test/", {}})),
            R"({"issue_id":"page_titles.missing","url":"https://a.test/","detail":null})");
  // The absent URL must become null while the empty note stays an empty text; the two are not the
  // same in the answer.
  store::AcceptedFinding whole{"page_titles.missing", std::nullopt, "", 1700000000, 4};
  EXPECT_EQ(compact_json(serialize_accepted_finding(whole)),
            R"({"rule":"page_titles.missing","url":null,"note":"","at":1700000000,"urls":4})");

  using namespace std::chrono;
  // The four checks share this second and add a finer fraction each time, which takes the text
  // through 0, 3, 6 and 9 digits.
  const core::Timestamp second = core::Timestamp(seconds(1740817542));
  EXPECT_EQ(timestamp_text(second), "2025-03-01T08:25:42Z");
  EXPECT_EQ(timestamp_text(second + milliseconds(250)), "2025-03-01T08:25:42.250Z");
  EXPECT_EQ(timestamp_text(second + microseconds(250001)), "2025-03-01T08:25:42.250001Z");
  EXPECT_EQ(timestamp_text(second + nanoseconds(7)), "2025-03-01T08:25:42.000000007Z");
}

TEST(UrlAnswers, StoredRecordsKeepTheirJsonForm) {
  core::PageRecord record;
  record.url = "https://a.test/";
  record.data.emplace();
  // The largest unsigned 64-bit integer. A double cannot hold it exactly and a signed 64-bit
  // integer cannot hold it at all, so the trip through JSON text and back must keep it as an
  // unsigned integer.
  record.data->simhash = 18446744073709551615u;
  const std::string text = compact_json(serialize_page_row(record));
  // rfind with position 0 can match only at the start, so this checks that `url` is the first key.
  EXPECT_EQ(text.rfind(R"({"url":"https://a.test/")", 0), 0u) << text;
  EXPECT_NE(text.find(R"("simhash":18446744073709551615)"), std::string::npos);
  // A text that is not UTF-8 costs its bad bytes, not the record.
  core::PageRecord bad = record;
  // The byte 0xFF occurs nowhere in valid UTF-8. It becomes one U+FFFD, and the text before it is
  // kept.
  bad.url = "https://a.test/\xff";
  EXPECT_EQ(*serialize_page_row(bad).as_object().find("url"), core::json::Value("https://a.test/\uFFFD"));

  core::Link link;
  link.from = "https://a.test/";
  link.to = "https://a.test/b";
  const core::json::Value l = serialize_link(link);
  const std::vector<std::string> keys = {"from", "to", "kind", "anchor", "alt", "nofollow",
                                         "position", "path_type", "target", "rel",
                                         "in_rendered_only"};
  EXPECT_EQ(keys_of(l), keys);
  // An anchor that was never set is an empty text, not null.
  EXPECT_EQ(*l.as_object().find("anchor"), core::json::Value(""));

  // The imported text and its number stand side by side; the number is a double and keeps its
  // `.0`.
  EXPECT_EQ(compact_json(serialize_imported_value({"gsc", "clicks", "12", 12.0})),
            R"({"source":"gsc","column":"clicks","text":"12","number":12.0})");
  // The plug-in's value is a JSON value already and is passed on with its type, so 3 stays a
  // number.
  EXPECT_EQ(compact_json(serialize_plugin_column({"seo", "score", "Score", core::json::Value(3)})),
            R"({"plugin_id":"seo","column":"score","label":"Score","value":3})");
}

}  // namespace
}  // namespace quarnel::mcp
