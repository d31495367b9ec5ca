/*
 * Pins the JSON of whole page records and the numbers their enums are stored as. Golden files hold
 * the complete and stored texts, and the tests compare written text with them and read it back to
 * an equal record. The remaining tests edit the sample's text to show what may be missing, which
 * errors come out and where they are placed. Because old crawl files must stay readable, a changed
 * expectation here means a changed file format.
 */
#include "core/records/page_record.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>

#include "core/records/record_edits.h"
#include "core/records/sample_records.h"
#include "core/testing/json_cases.h"

namespace quarnel::core {
namespace {

using testing::as_array;
using testing::expect_read_messages;
using testing::MessageCase;
using testing::read_message;
using testing::with;
using testing::without;

// Relative to the source root; check_golden puts that root in front when it rewrites a file.
constexpr std::string_view kGoldenDir = "core/records/testdata/";

// QUARNEL_UPDATE_GOLDENS=1 rewrites the golden files from the current writer.
void check_golden(std::string_view name, const std::string& written) {
  const std::string path = std::string(kGoldenDir) + std::string(name);
  // In update mode the function returns before comparing, so such a run checks nothing against the
  // goldens; run again without the variable to compare.
  if (std::getenv("QUARNEL_UPDATE_GOLDENS") != nullptr) {
    // Binary mode keeps the line feed as it is on each platform. The stream is a temporary, so the
    // file is flushed and closed at the end of this statement.
    std::ofstream(std::string(QUARNEL_SOURCE_DIR) + "/" + path, std::ios::binary) << written << '\n';
    return;
  }
  EXPECT_EQ(written, testing::read_golden(path)) << name;
}

// Builds separately what the stored form should read back as. The record is taken by value, so the
// caller's stays whole.
PageRecord stored_copy(PageRecord r) {
  r.fetch.body.clear();
  r.fetch.rendered_html.reset();
  r.fetch.screenshot_png.reset();
  return r;
}

// Checks both directions: the writer must still give the golden text, and the reader must still
// accept it. A matching change to both sides would pass a round trip, but not the comparison with
// the files.
TEST(PageRecord, FullAndMinimalRecordsMatchTheGoldensAndReadBack) {
  const PageRecord full = samples::full_page_record();
  const PageRecord minimal = samples::minimal_page_record();
  check_golden("page_record_full.json", write_page_record_json(full));
  check_golden("page_record_full.stored.json", write_stored_page_record_json(full));
  check_golden("page_record_minimal.json", write_page_record_json(minimal));

  for (const PageRecord& r : {full, minimal}) {
    auto back = read_page_record_json(write_page_record_json(r));
    ASSERT_TRUE(back.ok()) << back.error().to_string();
    EXPECT_EQ(*back, r);
    testing::expect_round_trip(r);
  }
  // The golden texts themselves read as the records (the file format is kept).
  auto golden = read_page_record_json(testing::read_golden("core/records/testdata/page_record_full.json"));
  ASSERT_TRUE(golden.ok()) << golden.error().to_string();
  EXPECT_EQ(*golden, full);
}

// Looks for the blanked values in the text, then checks that the rest of the record survived.
TEST(PageRecord, StoredFormEmptiesBodyRenderedHtmlAndScreenshotOnly) {
  const PageRecord full = samples::full_page_record();
  const std::string stored = write_stored_page_record_json(full);
  EXPECT_NE(stored.find(R"("body":[],)"), std::string::npos);
  EXPECT_NE(stored.find(R"("rendered_html":null,"screenshot_png":null,)"), std::string::npos);
  auto back = read_page_record_json(stored);
  ASSERT_TRUE(back.ok()) << back.error().to_string();
  EXPECT_EQ(*back, stored_copy(full));
  // The caller's record keeps all three.
  EXPECT_EQ(full, samples::full_page_record());
  // The strictest check: the stored text must equal what the ordinary writer gives for a copy with
  // the three parts cleared, down to key order and number style.
  EXPECT_EQ(stored, write_page_record_json(stored_copy(full)));
}

// Nothing is left out for being empty or null. The keys perf and axe_violations appear twice, once
// inside fetch and once in the record itself.
TEST(PageRecord, MinimalRecordWritesEveryKey) {
  EXPECT_EQ(
      write_page_record_json(samples::minimal_page_record()),
      R"({"url":"https://example.com/","depth":0,"is_internal":false,"resource_type":"html",)"
      R"("fetch":{"url":"https://example.com/","final_url":"https://example.com/","status":0,)"
      R"("status_text":"","headers":[],"request_headers":[],"cookies":[],"content_type":null,)"
      R"("body":[],"size_bytes":0,"redirect_chain":[],"response_ms":0,"error":null,)"
      R"("rendered_html":null,"screenshot_png":null,"console_log":[],"perf":null,)"
      R"("axe_violations":[],"script_results":[]},"data":null,"indexability":"indexable",)"
      R"("indexability_reason":null,"blocked_by_robots":false,"inlinks":0,"unique_inlinks":0,)"
      R"("outlinks":0,"external_outlinks":0,"link_score":null,"in_sitemap":false,)"
      R"("duplicate_of":null,"near_duplicate_of":null,"near_duplicate_similarity":null,)"
      R"("readability":null,"spelling_errors":[],"title_px":null,"desc_px":null,)"
      R"("axe_violations":[],"main_keyword":null,"perf":null})");
}

TEST(PageRecord, AbsentKeysTakeTheirDefaults) {
  const std::string full = write_page_record_json(samples::full_page_record());
  // These three are marked defaulted() in the field table.
  std::string text = without(without(without(full, "axe_violations"), "main_keyword"), "perf");
  auto r = read_page_record_json(text);
  ASSERT_TRUE(r.ok()) << r.error().to_string();
  EXPECT_TRUE(r->axe_violations.empty());
  EXPECT_FALSE(r->main_keyword);
  EXPECT_FALSE(r->perf);

  // These three are plain optional fields, which may also be missing by key, though not from the
  // array form.
  text = without(without(without(full, "data"), "link_score"), "title_px");
  r = read_page_record_json(text);
  ASSERT_TRUE(r.ok()) << r.error().to_string();
  EXPECT_FALSE(r->data);
  EXPECT_FALSE(r->link_score);
  EXPECT_FALSE(r->title_px);

  // Unknown keys are skipped; a trailing line feed is whitespace.
  r = read_page_record_json(with(full, "status", "404") + "\n");
  ASSERT_TRUE(r.ok()) << r.error().to_string();
  // The key status is known inside fetch but unknown at the top level, so the edit must leave the
  // fetch status alone.
  EXPECT_EQ(*r, samples::full_page_record());
}

TEST(PageRecord, PositionalFormEndsEarlyOnlyAfterDescPx) {
  const std::string full = write_page_record_json(samples::full_page_record());
  // Positions 0 to 21 run from url to desc_px, which makes 22 values; the three after them may be
  // missing.
  auto r = read_page_record_json(as_array(full, 22));
  ASSERT_TRUE(r.ok()) << r.error().to_string();
  EXPECT_TRUE(r->axe_violations.empty());
  EXPECT_FALSE(r->main_keyword);
  EXPECT_FALSE(r->perf);
  // The sample holds a real 0 here, so this also shows that the last value given was read and not
  // taken as absent.
  EXPECT_EQ(r->desc_px, 0u);
  std::string longer = as_array(full, 25);
  // Adds a 26th value before the closing bracket. The reader takes 25 and then expects the array
  // to end, so the surplus is reported as trailing characters and not as a length.
  longer.insert(longer.size() - 1, ",null");
  EXPECT_EQ(read_message<PageRecord>(longer), "trailing characters");
  auto all = read_page_record_json(as_array(full, 25));
  ASSERT_TRUE(all.ok()) << all.error().to_string();
  EXPECT_EQ(*all, samples::full_page_record());
}

// Neither NaN nor infinity exists in JSON. Both are lost on writing: the fields come back absent,
// so such a record does not equal itself after a trip.
TEST(PageRecord, NanFloatsAreWrittenAsNullAndReadBackAbsent) {
  PageRecord r = samples::minimal_page_record();
  r.readability = std::numeric_limits<double>::quiet_NaN();
  r.link_score = std::numeric_limits<double>::infinity();
  const std::string text = write_page_record_json(r);
  EXPECT_NE(text.find(R"("readability":null)"), std::string::npos);
  auto back = read_page_record_json(text);
  ASSERT_TRUE(back.ok());
  EXPECT_FALSE(back->readability);
  EXPECT_FALSE(back->link_score);
}

TEST(PageRecord, ReadingErrors) {
  const std::string full = write_page_record_json(samples::full_page_record());
  // A fetch result with just enough keys to read, leaving out optional ones such as content_type
  // and error. The last case needs it to be valid, so that the failure comes from the record
  // around it.
  const std::string fetch = R"({"url":"u","final_url":"u","status":0,"status_text":"",)"
                            R"("headers":[],"request_headers":[],"cookies":[],"body":[],)"
                            R"("size_bytes":0,"redirect_chain":[],"response_ms":0,"console_log":[]})";
  // With url and depth both missing, url is named, being first in the table. The array of 21 fails
  // for want of desc_px, although that field is optional by key. An enum with two names lists them
  // with "or", a longer one with "one of". Sequences refuse null even when the whole key may be
  // missing, as with axe_violations.
  const MessageCase cases[] = {
      {without(full, "spelling_errors"), "missing field `spelling_errors`"},
      {without(without(full, "url"), "depth"), "missing field `url`"},
      {without(full, "in_sitemap"), "missing field `in_sitemap`"},
      {as_array(full, 21), "invalid length 21, expected struct PageRecord with 25 elements"},
      {as_array(full, 0), "invalid length 0, expected struct PageRecord with 25 elements"},
      {with(full, "resource_type", R"("xml")"),
       "unknown variant `xml`, expected one of `html`, `js`, `css`, `image`, `pdf`, `media`, "
       "`font`, `other`, `unknown`"},
      {with(full, "indexability", R"("noindex")"),
       "unknown variant `noindex`, expected `indexable` or `non_indexable`"},
      {with(full, "depth", "-1"), "invalid value: integer `-1`, expected u32"},
      {with(full, "inlinks", "4294967296"), "invalid value: integer `4294967296`, expected u32"},
      {with(full, "fetch", "null"), "invalid type: null, expected struct FetchResult"},
      {with(full, "fetch", "7"), "invalid type: integer `7`, expected struct FetchResult"},
      {with(full, "spelling_errors", "null"), "invalid type: null, expected a sequence"},
      {with(full, "axe_violations", "null"), "invalid type: null, expected a sequence"},
      {with(full, "url", "5"), "invalid type: integer `5`, expected a string"},
      {with(full, "is_internal", "1"), "invalid type: integer `1`, expected a boolean"},
      {with(full, "title_px", "1.5"), "invalid type: floating point `1.5`, expected u32"},
      {with(full, "data", "true"), "invalid type: boolean `true`, expected struct PageData"},
      {with(full, "perf", "[]"), "invalid length 0, expected struct PerfMetrics with 14 elements"},
      {R"({"url":"a","url":"b"})", "duplicate field `url`"},
      {full + "x", "trailing characters"},
      {"", "EOF while parsing a value"},
      {R"("page")", "invalid type: string \"page\", expected struct PageRecord"},
      {R"({"url":"a","depth":0,"is_internal":true,"resource_type":"html","fetch":)" + fetch +
           "}",
       "missing field `indexability`"},
  };
  expect_read_messages<PageRecord>(cases);

  // A one-key object naming the variant with a null value reads as that variant.
  auto pdf = read_page_record_json(with(full, "resource_type", R"({"pdf":null})"));
  ASSERT_TRUE(pdf.ok()) << pdf.error().to_string();
  EXPECT_EQ(pdf->resource_type, ResourceType::pdf);
  auto null_px = read_page_record_json(with(full, "title_px", "null"));
  ASSERT_TRUE(null_px.ok());
  EXPECT_FALSE(null_px->title_px);
}

// A page no link from the start reaches has no depth: null, not a number
// that would count clicks; the numbers of older records read as before.
TEST(PageRecord, NoDepthIsNull) {
  PageRecord r = samples::minimal_page_record();
  // The default depth is 0, which means a start URL, so no depth has to be set by resetting the
  // field.
  r.depth.reset();
  const std::string text = write_page_record_json(r);
  EXPECT_NE(text.find(R"("depth":null)"), std::string::npos) << text;
  auto back = read_page_record_json(text);
  ASSERT_TRUE(back.ok()) << back.error().to_string();
  EXPECT_EQ(back->depth, std::nullopt);
  auto old = read_page_record_json(with(text, "depth", "3"));
  ASSERT_TRUE(old.ok());
  EXPECT_EQ(old->depth, 3u);
  // Searching backwards from position 0 can match just at the start, so this tests the beginning
  // of the message and ignores the line and column after it.
  EXPECT_EQ(read_page_record_json(without(text, "depth")).error().to_string().rfind("missing field `depth`", 0), 0u);
}

TEST(PageRecord, ErrorsCarryLineAndColumn) {
  auto r = read_page_record_json("{}");
  ASSERT_FALSE(r.ok());
  // Missing fields are noticed when the object closes, so the column is that of the closing brace.
  // For the empty text below nothing was read, and the column is 0.
  EXPECT_EQ(r.error().to_string(), "missing field `url` at line 1 column 2");
  r = read_page_record_json("");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().to_string(), "EOF while parsing a value at line 1 column 0");
}

// The numbers are kept in the pages table, so reordering the enumerators or inserting one would
// give rows already written another meaning.
TEST(PageRecord, EnumsKeepTheirStoredNumbers) {
  EXPECT_EQ(resource_type_number(ResourceType::html), 0);
  EXPECT_EQ(resource_type_number(ResourceType::unknown), 8);
  EXPECT_EQ(indexability_number(Indexability::non_indexable), 1);
  for (int i = 0; i <= 8; ++i) {
    EXPECT_EQ(resource_type_number(resource_type_from_number(i)), i);
  }
  // One past the last position and one below the first both fall back to unknown.
  EXPECT_EQ(resource_type_from_number(9), ResourceType::unknown);
  EXPECT_EQ(resource_type_from_number(-1), ResourceType::unknown);
  EXPECT_EQ(indexability_from_number(0), Indexability::indexable);
  EXPECT_EQ(indexability_from_number(1), Indexability::non_indexable);

  PageRecord r = samples::minimal_page_record();
  r.resource_type = ResourceType::unknown;
  r.indexability = Indexability::non_indexable;
  // The reason is an optional string and the constant a string_view, hence the explicit
  // conversion.
  r.indexability_reason = std::string(indexability_reason::kUnreachable);
  const std::string text = write_page_record_json(r);
  EXPECT_NE(text.find(R"("resource_type":"unknown")"), std::string::npos);
  // Checks both keys in one pattern, so the reason must directly follow the indexability it
  // explains.
  EXPECT_NE(text.find(R"("indexability":"non_indexable","indexability_reason":"Unreachable")"),
            std::string::npos);
}

}  // namespace
}  // namespace quarnel::core
