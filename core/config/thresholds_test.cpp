/*
 * Pins the JSON form of the crawl limits in both directions: default values and key order on
 * writing, leniency about missing and unknown members on reading, and the exact wording and column
 * of each refusal listed here. Good input mostly goes through read_both, while bad input goes to
 * separate helpers for JSON text and for a ready json::Value, because the two report differently.
 * The tests share only the default text below and otherwise build their own records.
 */
#include "core/config/thresholds.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <utility>

#include "core/config/crawl_config.h"
#include "core/testing/json_cases.h"

namespace quarnel::core {
namespace {

using testing::ErrorCase;
using testing::expect_text_errors;
using testing::expect_value_errors;
using testing::read_both;

// The exact compact text, with keys in declaration order and no spaces. It serves as expected
// output and as input, so a new member or a changed default has to be entered here too. The image
// limit appears as its product, 150 * 1024 = 153600.
constexpr std::string_view kDefaultCompact =
    R"({"title_max_chars":65,"title_min_chars":25,"title_max_px":600,"title_min_px":220,)"
    R"("desc_max_chars":160,"desc_min_chars":60,"desc_max_px":920,"desc_min_px":340,)"
    R"("h1_max_chars":65,"h2_max_chars":90,"url_max_chars":100,"alt_max_chars":125,)"
    R"("image_max_bytes":153600,"low_content_words":150,"high_outlinks":500,)"
    R"("high_crawl_depth":5,"slow_response_ms":1800,"near_duplicate_similarity":0.85,)"
    R"("page_weight_kb":3000,"max_requests":100,"geo_min_h2":5,"geo_toc_min_words":300,)"
    R"("geo_stale_days":365})";

TEST(Thresholds, DefaultsAreWrittenWithEveryKeyInOrder) {
  EXPECT_EQ(json::write_json(default_thresholds()), kDefaultCompact);
  // The crawl configuration must carry the same defaults, not a second set that could drift apart
  // from these.
  EXPECT_EQ(default_crawl_config().thresholds, default_thresholds());
  EXPECT_EQ(read_both<Thresholds>(kDefaultCompact), default_thresholds());
}

TEST(Thresholds, AbsentMembersTakeTheDefaults) {
  // Three inputs that set nothing: an empty object, an empty positional list, and an object with
  // unknown keys only. "Title_max_chars" counts as unknown because keys match case-sensitively,
  // and the nested value of "x" is skipped whole.
  for (const char* text : {"{}", "[]", R"({"Title_max_chars":1,"x":{"y":[null]}})"}) {
    EXPECT_EQ(read_both<Thresholds>(text), default_thresholds()) << text;
  }
  // One given member must not disturb the others, so the whole record is compared and not just the
  // title length.
  Thresholds only = read_both<Thresholds>(R"({"title_max_chars":70})");
  Thresholds expected;
  expected.title_max_chars = 70;
  EXPECT_EQ(only, expected);

  // Positional form: the first fields in declaration order.
  Thresholds three = read_both<Thresholds>("[1,2,3]");
  // Start again from the defaults, so that the members after the third are expected to be default
  // values and not zeros.
  expected = Thresholds{};
  expected.title_max_chars = 1;
  expected.title_min_chars = 2;
  expected.title_max_px = 3;
  EXPECT_EQ(three, expected);

  // A configuration without thresholds and one with {} agree.
  EXPECT_EQ(read_both<CrawlConfig>("{}").thresholds,
            read_both<CrawlConfig>(R"({"thresholds":{}})").thresholds);
}

TEST(Thresholds, ValuesOutsideSensibleRangesAreKept) {
  // An integer 1 is accepted for the double. The minimum of 90 stands above the maximum of 10 and
  // is still kept. 4294967296 is 2^32, one more than 32 bits hold, and 18446744073709551615 is
  // 2^64 - 1, the largest value of its member.
  Thresholds t = read_both<Thresholds>(
      R"({"near_duplicate_similarity":1,"title_min_chars":90,"title_max_chars":10,)"
      R"("image_max_bytes":4294967296,"geo_stale_days":18446744073709551615,"max_requests":0})");
  EXPECT_EQ(t.near_duplicate_similarity, 1.0);
  EXPECT_EQ(t.title_min_chars, 90u);
  EXPECT_EQ(t.image_max_bytes, 4294967296u);
  EXPECT_EQ(t.geo_stale_days, 18446744073709551615u);
  const std::string written = json::write_json(t);
  // A whole-numbered double keeps its decimal point, so the 1 that was read comes out as 1.0.
  EXPECT_NE(written.find(R"("near_duplicate_similarity":1.0,)"), std::string::npos) << written;
  testing::expect_round_trip(t);

  // Only the similarity changes from pass to pass; the extreme values read above stay in the
  // record and make each round trip as well.
  for (double similarity : {1.5, -0.2, 0.00001, 2.5}) {
    t.near_duplicate_similarity = similarity;
    testing::expect_round_trip(t);
  }
}

TEST(Thresholds, NonFiniteSimilarityIsWrittenAsNull) {
  Thresholds t;
  // JSON has no notation for NaN, which is why the writer has to put something else in its place.
  t.near_duplicate_similarity = std::numeric_limits<double>::quiet_NaN();
  const std::string written = json::write_json(t);
  EXPECT_NE(written.find(R"("near_duplicate_similarity":null,)"), std::string::npos);
  // ...which does not read back: null is refused for every member.
  EXPECT_FALSE(json::read_json<Thresholds>(written).ok());
}

// Each member's type name as reading errors give it.
TEST(Thresholds, ErrorsNameEachMembersType) {
  // The names cannot be derived from the C++ types: title_max_chars and image_max_bytes are both
  // std::uint64_t, yet errors call one usize and the other u64.
  const std::pair<const char*, const char*> kTypes[] = {
      {"title_max_chars", "usize"}, {"title_min_chars", "usize"},
      {"title_max_px", "u32"},      {"title_min_px", "u32"},
      {"desc_max_chars", "usize"},  {"desc_min_chars", "usize"},
      {"desc_max_px", "u32"},       {"desc_min_px", "u32"},
      {"h1_max_chars", "usize"},    {"h2_max_chars", "usize"},
      {"url_max_chars", "usize"},   {"alt_max_chars", "usize"},
      {"image_max_bytes", "u64"},   {"low_content_words", "usize"},
      {"high_outlinks", "usize"},   {"high_crawl_depth", "u32"},
      {"slow_response_ms", "u64"},  {"near_duplicate_similarity", "f64"},
      {"page_weight_kb", "u64"},    {"max_requests", "u32"},
      {"geo_min_h2", "usize"},      {"geo_toc_min_words", "usize"},
      {"geo_stale_days", "u64"},
  };
  for (const auto& [key, type] : kTypes) {
    const std::string text = std::string(R"({")") + key + R"(":true})";
    auto read = read_thresholds(text);
    ASSERT_FALSE(read.ok()) << key;
    // The error points at the last letter of the value, just before the closing brace. For
    // title_max_chars the text has 24 characters and "true" fills columns 20 to 23, so the column
    // is 24 - 1 = 23.
    const std::string expected = std::string("invalid type: boolean `true`, expected ") + type +
                                 " at line 1 column " + std::to_string(text.size() - 1);
    EXPECT_EQ(read.error().to_string(), expected);
  }
  // And every u32 member refuses 2^32.
  for (const auto& [key, type] : kTypes) {
    // The 64-bit members hold 2^32 without trouble, so they are passed over.
    if (std::string_view(type) != "u32") continue;
    auto read = read_thresholds(std::string(R"({")") + key + R"(":4294967296})");
    ASSERT_FALSE(read.ok()) << key;
    // The message field is compared alone, which leaves the position out of the expected text.
    EXPECT_EQ(read.error().message, "invalid value: integer `4294967296`, expected u32");
  }
}

TEST(Thresholds, ReadingErrors) {
  // A value of the wrong kind is an "invalid type", while an integer outside the member's range is
  // an "invalid value"; -0 falls in the first group because it is read as the floating point -0.0.
  // Scalars are reported at their last character, but the empty list at the colon before it,
  // column 29. A repeated key is refused even with an equal value, at the closing quote of its
  // second appearance.
  expect_text_errors<Thresholds>({
      {R"({"title_max_chars":65.0})",
       "invalid type: floating point `65.0`, expected usize at line 1 column 23"},
      {R"({"title_max_chars":-0})",
       "invalid type: floating point `-0.0`, expected usize at line 1 column 21"},
      {R"({"slow_response_ms":1e3})",
       "invalid type: floating point `1000.0`, expected u64 at line 1 column 23"},
      {R"({"title_max_chars":"65"})",
       "invalid type: string \"65\", expected usize at line 1 column 23"},
      {R"({"image_max_bytes":-1})",
       "invalid value: integer `-1`, expected u64 at line 1 column 21"},
      {R"({"title_max_px":4294967296})",
       "invalid value: integer `4294967296`, expected u32 at line 1 column 26"},
      {R"({"near_duplicate_similarity":null})",
       "invalid type: null, expected f64 at line 1 column 33"},
      {R"({"near_duplicate_similarity":[]})",
       "invalid type: sequence, expected f64 at line 1 column 29"},
      {R"({"geo_stale_days":365,"geo_stale_days":365})",
       "duplicate field `geo_stale_days` at line 1 column 38"},
      // 24 elements: the 24th stands at column 48.
      {"[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]",
       "trailing characters at line 1 column 48"},
      {"null", "invalid type: null, expected struct Thresholds at line 1 column 4"},
      {R"("t")", "invalid type: string \"t\", expected struct Thresholds at line 1 column 3"},
      {"7", "invalid type: integer `7`, expected struct Thresholds at line 1 column 1"},
  });
  // A ready value has no text position, so the messages end without line and column. Its array
  // length is known as well, hence "invalid length 24" where the text reader stops at the surplus
  // element.
  expect_value_errors<Thresholds>({
      {R"({"title_max_chars":65.0})", "invalid type: floating point `65.0`, expected usize"},
      {R"({"near_duplicate_similarity":null})", "invalid type: null, expected f64"},
      {"[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]",
       "invalid length 24, expected fewer elements in array"},
      {"true", "invalid type: boolean `true`, expected struct Thresholds"},
  });
}

}  // namespace
}  // namespace quarnel::core
