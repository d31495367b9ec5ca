#include "analysis/page_summary_codec.h"

#include <gtest/gtest.h>
#include <xxhash.h>

#include "analysis/site/summary_builders.h"

namespace quarnel::analysis {
namespace {

TEST(PageSummaryCodec, EveryFieldRoundTripsButTheResolvedTargets) {
  PageSummary full = testing::page_summary("https://a.test/x", 301);
  full.readability = -12.625;
  full.spelling_errors = {"teh", "recieve"};
  full.hreflang = {{"de", "https://a.test/de"}, {"x-default", ""}};
  full.title_px = 0;
  full.desc_px = 4294967295u;
  full.title_hash = 1;
  full.description_hash = ~0ull;
  full.keywords_hash = 3;
  full.h1_hash = 4;
  full.h2_hash = 5;
  full.content_key = 6;
  full.keyword_key = 7;
  full.main_keyword = "red shoes";
  full.keyword_name = "red shoes 5";
  full.simhash = 0x8000000000000001ull;
  full.redirect_url = "https://a.test/y";
  full.canonical_url = "";
  full.amp_url = "https://a.test/amp";
  full.non_indexable_reason = "Redirects";
  full.depth = 70000;
  full.word_count = 4294967295u;
  full.flags = 0xFFFF;
  full.redirect_hops = 65535;
  full.final_status = 200;
  full.segmenters = 0x7;
  PageSummary without_depth = full;
  without_depth.depth.reset();  // no link from the start reaches it
  for (const PageSummary& s : {full, without_depth, PageSummary{}}) {
    const auto bytes = encode_page_summary(s);
    auto back = decode_page_summary(bytes, s.url);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, s);
  }
}

std::vector<std::uint8_t> with_varint(std::vector<std::uint8_t> out, std::uint64_t v) {
  for (; v >= 0x80; v >>= 7) out.push_back(static_cast<std::uint8_t>(v | 0x80));
  out.push_back(static_cast<std::uint8_t>(v));
  return out;
}

// Layout 3 is today's without the segmenters' mark before the checksum.
std::vector<std::uint8_t> third_layout(const PageSummary& s) {
  const std::vector<std::uint8_t> bytes = encode_page_summary(s);
  EXPECT_EQ(bytes[0], 4);
  std::vector<std::uint8_t> third(bytes.begin(), bytes.end() - 9);
  third[0] = 3;
  const std::uint64_t sum = XXH3_64bits(third.data(), third.size());
  for (int i = 0; i < 8; ++i) third.push_back(static_cast<std::uint8_t>(sum >> (8 * i)));
  return third;
}

// A summary stored before the mark reads as it was; its keyword, when it
// holds Chinese or Japanese words, was cut by ICU's break alone and is out
// of date: the analysis makes it again from the page's record. One made
// with other segmenters than this machine's is too.
TEST(PageSummaryCodec, TheSegmentersMarkTellsAKeywordOutOfDate) {
  PageSummary english = testing::page_summary("https://a.test/x");
  english.main_keyword = "red shoes";
  PageSummary chinese = english;
  chinese.main_keyword = "轻 量 防水 登山鞋";
  for (const PageSummary& s : {english, chinese}) {
    auto back = decode_page_summary(third_layout(s), s.url);
    ASSERT_TRUE(back) << back.error();
    PageSummary want = s;
    want.segmenters = s.main_keyword == english.main_keyword ? 0 : core::text::segmenter_mark::unknown;
    EXPECT_EQ(*back, want);
    EXPECT_EQ(summary_words_out_of_date(*back), want.segmenters != 0);
  }
  chinese.segmenters = core::text::installed_segmenter_mark();
  EXPECT_FALSE(summary_words_out_of_date(chinese));
  // Cut where no segmenter was installed, read where one is (or the other way).
  chinese.segmenters ^= core::text::segmenter_mark::word_list;
  auto back = decode_page_summary(encode_page_summary(chinese), chinese.url);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(back->segmenters, chinese.segmenters);
  EXPECT_TRUE(summary_words_out_of_date(*back));
}

// Summaries stored by older files carry no checksum and read as they were:
// layout 2 is layout 3 without its last eight bytes; layout 1 always holds
// a depth and no keyword name.
TEST(PageSummaryCodec, OlderLayoutsWithoutAChecksumStillRead) {
  PageSummary s = testing::page_summary("https://a.test/x");
  s.depth = 3;
  s.main_keyword = "red shoes";
  const std::vector<std::uint8_t> bytes = third_layout(s);
  ASSERT_EQ(bytes[0], 3);
  std::vector<std::uint8_t> second(bytes.begin(), bytes.end() - 8);
  second[0] = 2;
  auto back = decode_page_summary(second, s.url);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, s);

  // Layout 1 is layout 2 with the depth always there and its presence bit
  // (0x100 of the presence varint after the layout byte) not written.
  std::size_t at = 1;
  std::uint64_t present = 0;
  for (int shift = 0;; shift += 7) {
    present |= static_cast<std::uint64_t>(second[at] & 0x7F) << shift;
    if ((second[at++] & 0x80) == 0) break;
  }
  ASSERT_TRUE(present & 0x100);
  std::vector<std::uint8_t> first = with_varint({1}, present & ~std::uint64_t{0x100});
  first.insert(first.end(), second.begin() + static_cast<std::ptrdiff_t>(at), second.end());
  back = decode_page_summary(first, s.url);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, s);
}

TEST(PageSummaryCodec, DamagedBytesAreRefused) {
  const auto bytes = encode_page_summary(testing::page_summary("https://a.test/"));
  std::vector<std::uint8_t> cut(bytes.begin(), bytes.end() - 1);
  std::vector<std::uint8_t> longer = bytes;
  longer.push_back(0);
  std::vector<std::uint8_t> other = bytes;
  other[0] = 9;
  for (const auto& damaged : {cut, longer, other, std::vector<std::uint8_t>{}, std::vector<std::uint8_t>{3}}) {
    EXPECT_FALSE(decode_page_summary(damaged, "u")) << damaged.size();
  }
}

// Any one flipped bit, in a hash, a count, a text or the checksum, is told
// from a summary: none decodes into other values.
TEST(PageSummaryCodec, EveryFlippedBitIsRefused) {
  PageSummary s = testing::page_summary("https://a.test/x", 200);
  s.h2_hash = 0x0123456789abcdefull;
  s.main_keyword = "red shoes";
  s.canonical_url = "https://a.test/y";
  s.hreflang = {{"de", "https://a.test/de"}};
  s.depth = 2;
  const auto bytes = encode_page_summary(s);
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    for (int bit = 0; bit < 8; ++bit) {
      std::vector<std::uint8_t> flipped = bytes;
      flipped[at] ^= static_cast<std::uint8_t>(1u << bit);
      auto decoded = decode_page_summary(flipped, s.url);
      EXPECT_FALSE(decoded) << "byte " << at << " bit " << bit;
    }
  }
}

}  // namespace
}  // namespace quarnel::analysis
