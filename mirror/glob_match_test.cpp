#include "mirror/glob_match.h"

#include <gtest/gtest.h>

namespace quarnel::mirror {
namespace {

TEST(GlobMatch, WildcardsClassesAndEscapes) {
  const struct {
    const char* pattern;
    const char* text;
    bool ignore_case;
    bool path_aware;
    bool expected;
  } kCases[] = {
      {"*.jpg", "a.JPG", false, false, false},
      {"*.jpg", "a.JPG", true, false, true},
      {"a?c", "a/c", false, false, true},
      {"a?c", "a/c", false, true, false},
      {"*x", "a/bx", false, true, false},
      {"*x", "a/bx", false, false, true},
      {"[!a-c]x", "dx", false, false, true},
      {"[!a-c]x", "bx", false, false, false},
      {"[^a-c]x", "dx", false, false, true},
      {"[]]", "]", false, false, true},
      {"[!]]", "]", false, false, false},
      {"[a-]", "-", false, false, true},  // '-' before ']' is literal
      {"[a-]", "b", false, false, false},
      {"a[b", "a[b", false, false, true},  // an unclosed class is a literal '['
      {"a[b", "ab", false, false, false},
      {"[]", "[]", false, false, true},  // "]" is the first member, no closing: literal
      {"[/]", "/", false, false, true},
      {"[/]", "/", false, true, false},  // a class never meets '/' in path-aware mode
      {"[!a]", "/", false, true, false},
      {"\\*", "*", false, false, true},
      {"\\*", "a", false, false, false},
      {"a\\", "a\\", false, false, true},  // a final backslash is itself
      {"", "", false, false, true},
      {"", "a", false, false, false},
      {"***", "", false, false, true},
      {"*a", "", false, false, false},
      {"/docs/*", "/docs/api", false, true, true},
      {"/docs/*", "/docs/api/ref", false, true, false},
      {"/docs/*", "/docs", false, true, false},
      {"/private*", "/privately", false, true, true},
      {"*b*c", "abxbyc", false, false, true},
      {"a*b*c", "abcbc", false, false, true},
      {"a*", "a/b/c", false, false, true},
      {"\xC3\x89t\xC3\xA9*", "\xC3\xA9t\xC3\xA9.txt", true, false, true},  // Été* vs été.txt
      {"?", "\xC3\xA9", false, false, true},  // one character, two bytes
      {"??", "\xC3\xA9", false, false, false},
      {"[\xC3\xA0-\xC3\xBF]", "\xC3\xA9", false, false, true},  // [à-ÿ] by code point
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(glob_match(c.pattern, c.text, c.ignore_case, c.path_aware), c.expected)
        << c.pattern << " vs " << c.text << " ignore_case=" << c.ignore_case
        << " path_aware=" << c.path_aware;
  }
}

// Only the latest '*' is a backtracking point: many stars over a long text
// stay fast.
TEST(GlobMatch, ManyStarsOverALongText) {
  const std::string pattern = std::string(50, '*') + "b" + std::string(50, '*') + "c";
  const std::string text(100000, 'a');
  EXPECT_FALSE(glob_match(pattern, text, false, false));
  EXPECT_TRUE(glob_match(pattern, text + "bc", false, false));
}

}  // namespace
}  // namespace quarnel::mirror
