/*
 * Runs replace_all over a table of patterns, texts and replacements, and checks the pattern cache
 * by comparing the pointers it returns and by trial matches.
 */
#include "core/text/regex_replace.h"

#include <gtest/gtest.h>
#include <re2/re2.h>

#include "core/text/pattern_cache.h"

namespace quarnel::core::text {
namespace {

TEST(RegexReplace, GroupReferences) {
  // The "a*" row also pins down how empty matches are treated: "-" replaces the empty match at 0
  // and then "aaa", while the empty match at the end adds no third "-".
  const struct {
    const char* pattern;
    const char* text;
    const char* replacement;
    const char* expected;
  } cases[] = {
      {"^(.*)/index\\.html$", "http://h/a/index.html", "$1/", "http://h/a/"},
      {"(a)(b)?", "ac", "[$1|$2]", "[a|]c"},
      {"(?P<word>[a-z]+)", "ab 12", "<${word}>", "<ab> 12"},
      {"(?P<word>[a-z]+)", "ab", "<$word>", "<ab>"},
      {"(x)", "x", "$1a", ""},  // the group named "1a" does not exist
      {"(x)", "x", "${1}a", "xa"},
      {"x", "x", "$$", "$"},
      {"x", "x", "$5", ""},
      {"x", "x", "$-", "$-"},
      {"x", "x", "${", "${"},
      {"x", "x", "${}", "${}"},
      {"x", "xx", "cost: 5", "cost: 5cost: 5"},  // no "$": literal
      {"a*", "baaa", "-", "-b-"},
      {"", "ab", "-", "-a-b-"},
      {"\\d", "caf\xC3\xA9 1", "#", "caf\xC3\xA9 #"},
  };
  for (const auto& c : cases) {
    const RE2 re(c.pattern);
    // A pattern that does not compile ends the test here, since its result would mean nothing; a
    // wrong result below is reported and the next row still runs.
    ASSERT_TRUE(re.ok()) << c.pattern;
    EXPECT_EQ(replace_all(c.text, re, c.replacement), c.expected)
        << c.pattern << " on " << c.text << " with " << c.replacement;
  }
}

TEST(PatternCache, CompilesOnceAndRemembersFailures) {
  const auto a = compile_cached_pattern("/blog/", false);
  ASSERT_NE(a, nullptr);
  // `a` keeps the first object alive, so an equal pointer means that the second call found the
  // stored entry and did not compile again.
  EXPECT_EQ(a, compile_cached_pattern("/blog/", false));
  EXPECT_TRUE(RE2::PartialMatch("http://h/blog/x", *a));

  const auto whole = compile_cached_pattern("/blog/", true);
  ASSERT_NE(whole, nullptr);
  EXPECT_NE(whole, a);
  EXPECT_FALSE(RE2::PartialMatch("http://h/blog/", *whole));
  EXPECT_TRUE(RE2::PartialMatch("http://h/blog/", *compile_cached_pattern(".*/blog/.*", true)));
  // An alternation stays inside the whole-match group.
  EXPECT_FALSE(RE2::PartialMatch("xb", *compile_cached_pattern("a|b", true)));

  // An unclosed parenthesis does not compile. The first call stores the null and the second finds
  // it; both must return null.
  EXPECT_EQ(compile_cached_pattern("(", false), nullptr);
  EXPECT_EQ(compile_cached_pattern("(", false), nullptr);
}

}  // namespace
}  // namespace quarnel::core::text
