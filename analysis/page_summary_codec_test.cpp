#include "analysis/page_summary_codec.h"

#include <gtest/gtest.h>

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
  for (const PageSummary& s : {full, PageSummary{}}) {
    const auto bytes = encode_page_summary(s);
    auto back = decode_page_summary(bytes, s.url);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, s);
  }
}

TEST(PageSummaryCodec, DamagedBytesAreRefused) {
  const auto bytes = encode_page_summary(testing::page_summary("https://a.test/"));
  std::vector<std::uint8_t> cut(bytes.begin(), bytes.end() - 1);
  std::vector<std::uint8_t> longer = bytes;
  longer.push_back(0);
  std::vector<std::uint8_t> other = bytes;
  other[0] = 9;
  for (const auto& damaged : {cut, longer, other, std::vector<std::uint8_t>{}}) {
    EXPECT_FALSE(decode_page_summary(damaged, "u")) << damaged.size();
  }
}

}  // namespace
}  // namespace quarnel::analysis
