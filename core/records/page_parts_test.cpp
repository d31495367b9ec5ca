// Directives, images, hreflang, structured data, forms and the browser
// measurements: their defaults, positional forms and reading errors.
#include <gtest/gtest.h>

#include "core/records/axe_violation.h"
#include "core/records/directives.h"
#include "core/records/form_info.h"
#include "core/records/hreflang_ref.h"
#include "core/records/image_ref.h"
#include "core/records/perf_metrics.h"
#include "core/records/record_edits.h"
#include "core/records/sample_records.h"
#include "core/records/structured_data.h"
#include "core/testing/json_cases.h"

namespace quarnel::core {
namespace {

using testing::read_message;
using testing::with;
using testing::without;

// A JSON text and the message that reading it must give. The expected messages have no line and
// column.
struct Case {
  std::string text;
  std::string message;
};

// The exact text of a default Directives, all 13 keys in written order. It also serves as the
// valid base that the error cases cut keys from, so a new field in Directives has to be added here
// too.
constexpr std::string_view kDirectives =
    R"({"meta_robots":[],"x_robots":[],"noindex":false,"nofollow":false,"none":false,)"
    R"("noarchive":false,"nosnippet":false,"noimageindex":false,"max_snippet":null,)"
    R"("max_image_preview":null,"max_video_preview":null,"unavailable_after":null,)"
    R"("outside_head":false})";
// A valid image with all seven keys. Width and height are strings, since a value such as 50% is no
// number, and the empty alt beside the null title keeps empty and absent apart.
constexpr std::string_view kImage =
    R"({"src":"https://a.test/i.png","alt":"","title":null,"width":"50%","height":"20",)"
    R"("srcset":[],"is_background":false})";

TEST(RecordParts, DefaultsAndRoundTrips) {
  // Compared as whole texts, so key order and the writing of absent values as null are both
  // pinned.
  EXPECT_EQ(json::write_json(Directives{}), kDirectives);
  EXPECT_EQ(json::write_json(StructuredData{}),
            R"({"json_ld":[],"microdata_types":[],"rdfa_types":[],"types":[],"parse_errors":[]})");
  EXPECT_EQ(json::write_json(FormInfo{}), R"({"action":null,"method":null})");
  std::string directives(kDirectives);
  // These four are written as null when unset but may also be missing altogether; either way the
  // result equals a default Directives.
  for (const char* key : {"max_snippet", "max_image_preview", "max_video_preview", "unavailable_after"}) {
    directives = without(directives, key);
  }
  EXPECT_EQ(testing::read_both<Directives>(directives), Directives{});
  const ImageRef image = testing::read_both<ImageRef>(without(without(kImage, "width"), "height"));
  // Missing sizes read as absent, while the empty alt stays an empty string.
  EXPECT_FALSE(image.width || image.height);
  EXPECT_EQ(image.alt, "");
  // Both form fields may be left out by key. The array form is stricter: ReadingErrors expects a
  // one-element array to fail.
  EXPECT_EQ(testing::read_both<FormInfo>("{}"), FormInfo{});
  EXPECT_EQ(testing::read_both<HreflangRef>(R"(["de","https://a.test/de","header"])"),
            (HreflangRef{"de", "https://a.test/de", HreflangSource::header}));
  // An enum value may be its name or an object with that name as the single key and null as the
  // value.
  EXPECT_EQ(testing::read_both<HreflangRef>(R"({"lang":"x","url":"u","source":{"sitemap":null}})")
                .source,
            HreflangSource::sitemap);
  // The filled sample takes the same parts through with real contents, where the checks above use
  // mostly defaults.
  const PageRecord full = samples::full_page_record();
  testing::expect_round_trip(full.data->directives);
  testing::expect_round_trip(full.data->images);
  testing::expect_round_trip(full.data->structured);
  testing::expect_round_trip(full.data->forms);
  testing::expect_round_trip(*full.perf);
  testing::expect_round_trip(full.axe_violations);
  testing::expect_round_trip(PerfMetrics{});
}

// The six figures given here are enough for a record; the timings, the layout shift and the
// element may be missing.
TEST(RecordParts, PerfMetricsOptionalTimingsAndRequiredFigures) {
  auto p = json::read_json<PerfMetrics>(
      R"({"transfer_bytes":10,"request_count":2,"js_bytes":1,"css_bytes":2,"img_bytes":3,"throttled":false})");
  ASSERT_TRUE(p.ok()) << p.error().to_string();
  EXPECT_FALSE(p->lcp_ms || p->cls || p->lcp_element);
  // A whole number is accepted for a floating point field, so 1 reads as 1.0.
  auto cls = json::read_json<PerfMetrics>(with(json::write_json(PerfMetrics{}), "cls", "1"));
  ASSERT_TRUE(cls.ok());
  EXPECT_EQ(cls->cls, 1.0);
  PerfMetrics nan;
  // JSON has no way to write NaN, so the field is written as null, the same as an absent value.
  nan.cls = std::numeric_limits<double>::quiet_NaN();
  EXPECT_NE(json::write_json(nan).find(R"("cls":null)"), std::string::npos);
}

TEST(RecordParts, ReadingErrors) {
  // Base texts for the edits below. The violation comes from a sample so that its fields hold
  // contents; the other two are defaults.
  const std::string perf = json::write_json(PerfMetrics{});
  const std::string axe = json::write_json(samples::sample_violation());
  const std::string structured = json::write_json(StructuredData{});
  // Two empty arrays fill meta_robots and x_robots and leave the third field without a value,
  // hence length 2.
  const Case directives_cases[] = {
      {without(kDirectives, "outside_head"), "missing field `outside_head`"},
      {without(kDirectives, "x_robots"), "missing field `x_robots`"},
      {"[[],[]]", "invalid length 2, expected struct Directives with 13 elements"},
      {"null", "invalid type: null, expected struct Directives"},
  };
  for (const Case& c : directives_cases) EXPECT_EQ(read_message<Directives>(c.text), c.message) << c.text;
  // The array stops before is_background, the seventh field. A bare number is refused for width
  // even though the string "50" would do.
  const Case image_cases[] = {
      {without(kImage, "srcset"), "missing field `srcset`"},
      {with(kImage, "width", "50"), "invalid type: integer `50`, expected a string"},
      {R"(["s",null,null,null,null,[]])", "invalid length 6, expected struct ImageRef with 7 elements"},
      {R"("s")", "invalid type: string \"s\", expected struct ImageRef"},
  };
  for (const Case& c : image_cases) EXPECT_EQ(read_message<ImageRef>(c.text), c.message) << c.text;
  // Variant names must match in letter case: Header is unknown where header is accepted.
  const Case hreflang_cases[] = {
      {R"({"lang":"x","url":"u","source":"Header"})",
       "unknown variant `Header`, expected one of `html`, `header`, `sitemap`"},
      {R"(["de","u"])", "invalid length 2, expected struct HreflangRef with 3 elements"},
      {R"({"lang":"x","source":"html"})", "missing field `url`"},
  };
  for (const Case& c : hreflang_cases) EXPECT_EQ(read_message<HreflangRef>(c.text), c.message) << c.text;
  // With types and parse_errors both missing, the one that comes first in the written order is
  // named. Too few elements is a length error, but a sixth one is reported as trailing characters,
  // because reading stops after the fifth.
  const Case structured_cases[] = {
      {without(structured, "json_ld"), "missing field `json_ld`"},
      {without(without(structured, "types"), "parse_errors"), "missing field `types`"},
      {with(structured, "types", "[1]"), "invalid type: integer `1`, expected a string"},
      {"[[],[],[],[]]", "invalid length 4, expected struct StructuredData with 5 elements"},
      {"[[],[],[],[],[],[]]", "trailing characters"},
      {"1", "invalid type: integer `1`, expected struct StructuredData"},
  };
  for (const Case& c : structured_cases) {
    EXPECT_EQ(read_message<StructuredData>(c.text), c.message) << c.text;
  }
  // The field method may be absent from an object, yet an array must still hold a place for it,
  // with null if need be. So one element is too few here although {} reads well.
  const Case form_cases[] = {
      {R"(["a"])", "invalid length 1, expected struct FormInfo with 2 elements"},
      {R"(["a",null,null])", "trailing characters"},
      {R"({"action":"a","action":"b"})", "duplicate field `action`"},
      {R"({"method":1})", "invalid type: integer `1`, expected a string"},
      {"false", "invalid type: boolean `false`, expected struct FormInfo"},
  };
  for (const Case& c : form_cases) EXPECT_EQ(read_message<FormInfo>(c.text), c.message) << c.text;
  // 4294967296 is 2^32, one more than a 32-bit count can hold. A negative number is an invalid
  // value for an unsigned field, while a string is an invalid type. The array gives eight nulls
  // for the optional fields and five zeros for the figures, one element short of 14.
  const Case perf_cases[] = {
      {without(perf, "transfer_bytes"), "missing field `transfer_bytes`"},
      {without(without(perf, "throttled"), "img_bytes"), "missing field `img_bytes`"},
      {with(perf, "request_count", "4294967296"),
       "invalid value: integer `4294967296`, expected u32"},
      {with(perf, "lcp_ms", "-5"), "invalid value: integer `-5`, expected u64"},
      {with(perf, "transfer_bytes", "-1"), "invalid value: integer `-1`, expected u64"},
      {without(without(perf, "request_count"), "throttled"), "missing field `request_count`"},
      {with(perf, "cls", R"("0.1")"), "invalid type: string \"0.1\", expected f64"},
      {"[null,null,null,null,null,null,null,null,0,0,0,0,0]",
       "invalid length 13, expected struct PerfMetrics with 14 elements"},
      {"\"p\"", "invalid type: string \"p\", expected struct PerfMetrics"},
  };
  for (const Case& c : perf_cases) EXPECT_EQ(read_message<PerfMetrics>(c.text), c.message) << c.text;
  // The camel-case helpUrl is skipped like any unknown key, so help_url still counts as missing.
  // The five-element array ends before nodes.
  const Case axe_cases[] = {
      {without(axe, "id"), "missing field `id`"},
      {without(axe, "nodes"), "missing field `nodes`"},
      {with(axe, "tags", R"("wcag2a")"), "invalid type: string \"wcag2a\", expected a sequence"},
      {with(axe, "nodes", "-1"), "invalid value: integer `-1`, expected u32"},
      {R"(["a","b","c","d",[]])", "invalid length 5, expected struct AxeViolation with 6 elements"},
      {"{}", "missing field `id`"},
      {with(without(axe, "help_url"), "helpUrl", R"("https://x.test")"), "missing field `help_url`"},
      {with(axe, "nodes", "4294967296"), "invalid value: integer `4294967296`, expected u32"},
  };
  for (const Case& c : axe_cases) EXPECT_EQ(read_message<AxeViolation>(c.text), c.message) << c.text;
}

// Feeds one directive at a time, as parts of a comma-separated robots value would arrive, and
// checks that letter case and outer spaces do not matter.
TEST(RecordParts, RobotsDirectives) {
  Directives d;
  for (std::string_view part : {"NoIndex", " NOFOLLOW"}) apply_robots_directive(d, part);
  EXPECT_TRUE(d.noindex && d.nofollow);
  // Setting noindex and nofollow one by one does not add up to none, but none sets all three
  // flags.
  EXPECT_FALSE(d.none);
  Directives none;
  apply_robots_directive(none, "none");
  EXPECT_TRUE(none.none && none.noindex && none.nofollow);
  Directives values;
  // Treated as another name for noarchive, checked below.
  apply_robots_directive(values, "nocache");
  // This value is lowered to large, while the date further down keeps its letters.
  apply_robots_directive(values, "max-image-preview:LARGE");
  apply_robots_directive(values, "max-snippet: 20");
  // Comes after max-snippet 20 and replaces it, leaving 30. The value is kept as text with the
  // spaces around it removed.
  apply_robots_directive(values, "Max-Snippet:30 ");
  // The value itself holds colons, so just the first colon may divide name from value.
  apply_robots_directive(values, "unavailable_after: 25 Jun 2030 15:00:00 PST");
  apply_robots_directive(values, "indexifembedded");
  EXPECT_TRUE(values.noarchive);
  EXPECT_EQ(values.max_image_preview, "large");
  EXPECT_EQ(values.max_snippet, "30");
  EXPECT_EQ(values.unavailable_after, "25 Jun 2030 15:00:00 PST");
  // The word indexifembedded contains index but must not touch the noindex flag.
  EXPECT_FALSE(values.noindex);
}

// Whatever the prefix, the last part of the name remains: after a slash, a hash or the colon of
// schema:Product. Outer spaces and a closing slash must go first, or nothing would be left after
// the last slash in the fourth example.
TEST(RecordParts, ShortTypeNames) {
  for (std::string_view type : {"https://schema.org/Product", "schema:Product", "Product",
                                " http://schema.org/Product/ ", "http://x.test/v#Product"}) {
    EXPECT_EQ(short_type_name(type), "Product") << type;
  }
}

}  // namespace
}  // namespace quarnel::core
