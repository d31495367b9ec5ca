/*
 * Checks the console line, the JSON form of the records, the two result readers and the generated
 * page scripts, all without a browser. Inputs are literal records or JSON text passed through
 * parse, and the expected values spell out the fallbacks for missing, null and wrongly typed data.
 * The tests share no state, so they can run in any order.
 */
#include "render/render_records.h"

#include <gtest/gtest.h>

#include "render/page_scripts.h"

namespace quarnel::render {
namespace {

namespace json = core::json;

// A parse failure is reported together with its text, and a default Value is returned so that the
// test can go on.
json::Value parse(std::string_view text) {
  auto v = json::parse(text);
  EXPECT_TRUE(v) << text;
  return v ? *v : json::Value();
}

TEST(FormatConsoleLine, LabelTextAndLocation) {
  const std::pair<ConsoleMessage, std::string> cases[] = {
      {{ConsoleLevel::error, ConsoleSource::console, "boom", "app.js", 10, 5}, "[error] boom (app.js:10:5)"},
      {{ConsoleLevel::log, ConsoleSource::console, "hi", "app.js", 3, {}}, "[log] hi (app.js:3)"},
      {{ConsoleLevel::log, ConsoleSource::console, "hi", "", 3, 4}, "[log] hi"},
      {{ConsoleLevel::warning, ConsoleSource::network, "w", "u", {}, 4}, "[warning] w (u)"},
      {{ConsoleLevel::error, ConsoleSource::exception, "TypeError: x", {}, 1, 2}, "[exception] TypeError: x"},
  };
  for (const auto& [message, line] : cases) EXPECT_EQ(format_console_line(message), line);
}

TEST(RenderRecordsJson, EveryKeyInOrderWithNulls) {
  // The records are filled by position, so reordering the struct's members breaks these
  // initializers. An empty {} stands for an absent optional and must appear as null.
  EXPECT_EQ(json::write_json(RequestRecord{"http://a/", "GET", "Document", {}, {}, false, {}, false, {}, "http://a/"}),
            R"({"url":"http://a/","method":"GET","resource_type":"Document","status":null,"mime_type":null,)"
            R"("blocked":false,"failed":null,"from_cache":false,"encoded_bytes":null,"document_url":"http://a/"})");
  EXPECT_EQ(json::write_json(ConsoleMessage{ConsoleLevel::warning, ConsoleSource::security, "t", {}, 1, {}}),
            R"({"level":"warning","source":"security","text":"t","url":null,"line":1,"column":null})");
  EXPECT_EQ(json::write_json(PageError{"m", {}, "u", {}, {}}),
            R"({"message":"m","stack":null,"url":"u","line":null,"column":null})");
  EXPECT_EQ(json::write_json(RenderTimings{1, 2, 3, 4}),
            R"({"navigation_ms":1,"load_ms":2,"wait_ms":3,"total_ms":4})");
}

TEST(PerfMetricsFromJson, TimingsAndRequestAggregates) {
  // Of the eight requests, the failed Script with 50 bytes and the blocked Image with 999 are left
  // out, which leaves six. Their bytes are 1000 + 300 + 20 + 7 + 5 = 1332, and the XHR without a
  // size adds none.
  const std::vector<RequestRecord> requests = {
      {"d", "GET", "Document", 200, {}, false, {}, false, 1000, {}},
      {"s", "GET", "Script", 200, {}, false, {}, false, 300, {}},
      {"s2", "GET", "Script", {}, {}, false, "net::ERR_FAILED", false, 50, {}},
      {"c", "GET", "Stylesheet", 200, {}, false, {}, false, 20, {}},
      {"i", "GET", "Image", {}, {}, true, {}, false, 999, {}},
      {"i2", "GET", "Image", 200, {}, false, {}, false, 7, {}},
      {"f", "GET", "Font", 200, {}, false, {}, false, 5, {}},
      {"x", "GET", "XHR", 200, {}, false, {}, false, {}, {}},
  };
  EXPECT_FALSE(perf_metrics_from_json(std::nullopt, requests, false));
  EXPECT_FALSE(perf_metrics_from_json(parse(R"({"error":null})"), requests, false));

  // Each timing tries a different kind of value: a fraction, a negative number, a string and a
  // null are refused, and only 12 and 40 are read.
  auto m = perf_metrics_from_json(
      parse(R"({"lcp_ms":1234.5,"lcp_element":"img#hero","cls":0,"tbt_ms":-1,"fcp_ms":"5","ttfb_ms":12,"dcl_ms":null,"load_ms":40})"),
      requests, true);
  ASSERT_TRUE(m);
  EXPECT_FALSE(m->lcp_ms);
  EXPECT_EQ(m->lcp_element, "img#hero");
  EXPECT_EQ(m->cls, 0.0);
  EXPECT_FALSE(m->tbt_ms || m->fcp_ms || m->dcl_ms);
  EXPECT_EQ(m->ttfb_ms, 12u);
  EXPECT_EQ(m->load_ms, 40u);
  EXPECT_EQ(m->request_count, 6u);
  EXPECT_EQ(m->transfer_bytes, 1000u + 300 + 20 + 7 + 5);
  EXPECT_EQ(m->js_bytes, 300u);
  EXPECT_EQ(m->css_bytes, 20u);
  EXPECT_EQ(m->img_bytes, 7u);
  EXPECT_TRUE(m->throttled);

  // A plain string is neither missing nor an error object, so the request totals must survive.
  auto from_string = perf_metrics_from_json(json::Value("not an object"), requests, false);
  ASSERT_TRUE(from_string);
  EXPECT_FALSE(from_string->lcp_ms || from_string->cls);
  EXPECT_EQ(from_string->request_count, 6u);
}

TEST(AxeViolationsFromJson, FallbacksForMissingAndWrongTypes) {
  // The first element loses only its non-string tag 5. The second has a null impact, a string for
  // tags and an object for nodes, and gets the defaults. The bare 7 becomes a record made of
  // defaults alone.
  auto v = axe_violations_from_json(parse(R"({"violations":[
      {"id":"image-alt","impact":"critical","help":"Images must have alternate text","helpUrl":"https://h",
       "tags":["wcag2a",5,"cat.text-alternatives"],"nodes":[{},{},{}]},
      {"id":"x","impact":null,"tags":"wcag2a","nodes":{}},
      7]})"));
  ASSERT_EQ(v.size(), 3u);
  EXPECT_EQ(v[0], (core::AxeViolation{"image-alt", "critical", "Images must have alternate text", "https://h",
                                      {"wcag2a", "cat.text-alternatives"}, 3}));
  EXPECT_EQ(v[1], (core::AxeViolation{"x", "minor", "", "", {}, 0}));
  EXPECT_EQ(v[2], (core::AxeViolation{"", "minor", "", "", {}, 0}));
  EXPECT_TRUE(axe_violations_from_json(parse(R"({"violations":{}})")).empty());
  EXPECT_TRUE(axe_violations_from_json(parse(R"({"incomplete":[]})")).empty());
}

TEST(AxeRunScript, TagsWrittenAsACompactJsonArray) {
  EXPECT_TRUE(axe_run_script({}).starts_with("(async function () {\nvar tags = [];"));
  // The quote inside the second tag must arrive escaped, since the array is pasted into script
  // source.
  EXPECT_TRUE(axe_run_script({"wcag2a", "a\"b"}).starts_with("(async function () {\nvar tags = [\"wcag2a\",\"a\\\"b\"];"));
  EXPECT_TRUE(axe_engine_script().starts_with("/*! axe v" + std::string(kAxeCoreVersion)));
  // The size floor catches an engine script that has the right banner but little behind it.
  EXPECT_GT(axe_engine_script().size(), 100000u);
  EXPECT_TRUE(dom_snapshot_script(true, false).ends_with("({shadow: true, iframes: false})"));
}

}  // namespace
}  // namespace quarnel::render
