#include "core/config/regex_extractor.h"

#include <gtest/gtest.h>
#include <re2/re2.h>

#include "core/text/pattern_cache.h"

namespace quarnel::core {
namespace {

using Values = std::vector<std::string>;

TEST(ExtractRegexValues, FirstGroupWhenItTookPartElseWholeMatch) {
  const struct {
    std::string_view pattern;
    std::string_view text;
    Values expected;
  } kCases[] = {
      {R"(price: (\d+))", "price: 10, price: 20", {"10", "20"}},
      {"a(b)?", "a ab", {"a", "b"}},  // the first match has no group
      {R"(<td>(.*?)</td>)", "<td>  x \xC2\xA0</td><td> \t </td>", {"x", ""}},
      {R"(\d+)", " 1  22 ", {"1", "22"}},
      {"(x)(y)", "xy xy", {"x", "x"}},
      {"(?i)SKU-(\\w+)", "sku-AB1 SKU-cd2", {"AB1", "cd2"}},
      {"nothing", "text", {}},
      // Empty matches: none right where the previous match ended, and none
      // inside a multi-byte character.
      {"x*", "axb", {"", "x", ""}},
      {"", "\xC3\xA9", {"", ""}},
      {"(", "(", {}},  // does not compile: no extractor, no values
  };
  for (const auto& c : kCases) {
    const auto re = text::compile_cached_pattern(c.pattern, false);
    const Values values = re ? extract_regex_values(c.text, *re) : Values{};
    EXPECT_EQ(values, c.expected) << c.pattern;
  }
}

TEST(ExtractRegexValues, CompiledPatternsAreReusable) {
  const auto re = text::compile_cached_pattern(R"re("sku":"([^"]+)")re", false);
  ASSERT_NE(re, nullptr);
  EXPECT_EQ(extract_regex_values(R"({"sku":"A1"},{"sku":"B2"})", *re), (Values{"A1", "B2"}));
  EXPECT_EQ(extract_regex_values(R"({"sku":"C3"})", *re), (Values{"C3"}));
  EXPECT_EQ(text::compile_cached_pattern("a{2,1}", false), nullptr);
  EXPECT_EQ(text::compile_cached_pattern("(?P<n>x)\\1", false), nullptr);  // no back-references
}

}  // namespace
}  // namespace quarnel::core
