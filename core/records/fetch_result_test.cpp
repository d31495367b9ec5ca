/*
 * Pins how a FetchResult is written and which texts read back, in both the object and the array
 * form. Most tests start from required_only, the smallest object that reads, or from the full
 * sample record, and then change or cut one part. The error messages are compared word for word,
 * so a change in the JSON layer's wording shows up here too.
 */
#include "core/records/fetch_result.h"

#include <gtest/gtest.h>

#include "core/records/record_edits.h"
#include "core/records/sample_records.h"
#include "core/testing/json_cases.h"

namespace quarnel::core {
namespace {

using testing::as_array;
using testing::read_message;
using testing::with;
using testing::without;

// Twelve of the nineteen keys; the other seven are optional or defaulted. The body bytes 60, 104,
// 49 spell "<h1", which matches the size of 3.
std::string required_only() {
  return R"({"url":"u","final_url":"f","status":200,"status_text":"OK","headers":[],)"
         R"("request_headers":[],"cookies":[],"body":[60,104,49],"size_bytes":3,)"
         R"("redirect_chain":[],"response_ms":5,"console_log":[]})";
}

// Nothing is left out when empty: optional fields are written as null and lists as []. The
// expected text also fixes the key order.
TEST(FetchResult, EmptyRecordWritesAllNineteenKeys) {
  EXPECT_EQ(json::write_json(FetchResult{}),
            R"({"url":"","final_url":"","status":0,"status_text":"","headers":[],)"
            R"("request_headers":[],"cookies":[],"content_type":null,"body":[],"size_bytes":0,)"
            R"("redirect_chain":[],"response_ms":0,"error":null,"rendered_html":null,)"
            R"("screenshot_png":null,"console_log":[],"perf":null,"axe_violations":[],)"
            R"("script_results":[]})");
}

// Keys that are left out give empty optionals for five fields and empty lists for the other two.
TEST(FetchResult, RequiredKeysAloneRead) {
  const FetchResult f = testing::read_both<FetchResult>(required_only());
  EXPECT_EQ(f.body, (Bytes{60, 104, 49}));
  EXPECT_FALSE(f.content_type);
  EXPECT_FALSE(f.error);
  EXPECT_FALSE(f.rendered_html);
  EXPECT_FALSE(f.screenshot_png);
  EXPECT_FALSE(f.perf);
  EXPECT_TRUE(f.axe_violations.empty());
  EXPECT_TRUE(f.script_results.empty());
  testing::expect_round_trip(samples::full_page_record().fetch);
}

// Nineteen fields less the three defaulted ones at the end make sixteen, so fifteen elements are
// one too few.
TEST(FetchResult, PositionalFormNeedsSixteenElements) {
  const std::string full = json::write_json(samples::full_page_record().fetch);
  auto f = json::read_json<FetchResult>(as_array(full, 16));
  // Stops the test on a failed read, as the lines below reach into the value; the message says why
  // it failed.
  ASSERT_TRUE(f.ok()) << f.error().to_string();
  EXPECT_FALSE(f->perf);
  EXPECT_TRUE(f->axe_violations.empty());
  EXPECT_EQ(read_message<FetchResult>(as_array(full, 15)),
            "invalid length 15, expected struct FetchResult with 19 elements");
  // The insert goes in just before the closing bracket and makes a twentieth element. Too many
  // elements give a different error from too few.
  std::string twenty = as_array(full, 19);
  twenty.insert(twenty.size() - 1, ",1");
  EXPECT_EQ(read_message<FetchResult>(twenty), "trailing characters");
}

// An error kind may be a plain string or an object with the name as its one key and null as its
// value. Both have to give the same record.
TEST(FetchResult, ErrorKindReadsAsNameOrOneKeyObject) {
  auto by_name = json::read_json<FetchResult>(with(required_only(), "error", R"(["timeout","t"])"));
  auto by_object =
      json::read_json<FetchResult>(with(required_only(), "error", R"([{"timeout":null},"t"])"));
  ASSERT_TRUE(by_name.ok() && by_object.ok());
  EXPECT_EQ(by_name->error, (FetchError{FetchErrorKind::timeout, "t"}));
  EXPECT_EQ(*by_name, *by_object);
}

TEST(FetchResult, ErrorKindNamesForThePagesTable) {
  EXPECT_EQ(fetch_error_kind_name(FetchErrorKind::connection_refused), "connection_refused");
  EXPECT_EQ(fetch_error_kind_from_name("too_large"), FetchErrorKind::too_large);
  // Only the capital letter is wrong here, which shows that names are not folded to lower case.
  EXPECT_FALSE(fetch_error_kind_from_name("Timeout"));
}

// Most cases change one thing in a text that reads, so the message can come only from that change.
// The last two stand alone.
TEST(FetchResult, ReadingErrors) {
  const std::string base = required_only();
  struct Case {
    std::string text;
    std::string message;
  };
  // The number cases sit at or just past the limits: 65536 is one above the u16 range, 256 one
  // above u8, and -1 one below zero. A pair that is too short reports its length, while one that
  // is too long reports trailing characters. The repeated url is reported ahead of the many
  // missing fields, and "[1]" fails on the type of its first element before its length matters.
  const Case cases[] = {
      {without(base, "console_log"), "missing field `console_log`"},
      {without(base, "url"), "missing field `url`"},
      {without(base, "response_ms"), "missing field `response_ms`"},
      {with(base, "status", "65536"), "invalid value: integer `65536`, expected u16"},
      {with(base, "status", "-1"), "invalid value: integer `-1`, expected u16"},
      {with(base, "body", R"("<h1")"), "invalid type: string \"<h1\", expected a sequence"},
      {with(base, "body", "[256]"), "invalid value: integer `256`, expected u8"},
      {with(base, "screenshot_png", "[1,-2]"), "invalid value: integer `-2`, expected u8"},
      {with(base, "error", R"(["timeout"])"), "invalid length 1, expected a tuple of size 2"},
      {with(base, "error", R"(["timeout","a","b"])"), "trailing characters"},
      {with(base, "error", R"({"timeout":"a"})"), "invalid type: map, expected a tuple of size 2"},
      {with(base, "error", R"(["dns_failure","a"])"),
       "unknown variant `dns_failure`, expected one of `dns`, `connection_refused`, `timeout`, "
       "`tls`, `too_large`, `blocked_by_robots`, `other`"},
      {with(base, "error", R"([7,"a"])"), "expected value"},
      {with(base, "headers", R"([{"a":"b"}])"), "invalid type: map, expected a tuple of size 2"},
      {with(base, "headers", R"([["a"]])"), "invalid length 1, expected a tuple of size 2"},
      {with(base, "headers", R"([[]])"), "invalid length 0, expected a tuple of size 2"},
      {with(base, "script_results", R"([["a",1]])"), "invalid type: integer `1`, expected a string"},
      {with(base, "redirect_chain", R"([{"url":"a","status":301}])"),
       "missing field `location`"},
      {with(base, "redirect_chain", R"([["a",301]])"),
       "invalid length 2, expected struct RedirectHop with 3 elements"},
      {with(base, "redirect_chain", R"(["a"])"),
       "invalid type: string \"a\", expected struct RedirectHop"},
      {with(base, "redirect_chain", R"({})"), "invalid type: map, expected a sequence"},
      {R"({"url":"a","url":"b"})", "duplicate field `url`"},
      {"[1]", "invalid type: integer `1`, expected a string"},
  };
  // Prints the input on failure, since all cases share this one line.
  for (const Case& c : cases) EXPECT_EQ(read_message<FetchResult>(c.text), c.message) << c.text;

  // A hop with an extra unknown key reads.
  auto hop = json::read_json<RedirectHop>(R"({"url":"a","status":308,"location":"/b","x":1})");
  ASSERT_TRUE(hop.ok());
  // The unknown key x is skipped without an error, while the three known fields are read as usual.
  EXPECT_EQ(*hop, (RedirectHop{"a", 308, "/b"}));
}

}  // namespace
}  // namespace quarnel::core
