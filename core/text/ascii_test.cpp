#include "core/text/ascii.h"

#include <gtest/gtest.h>

namespace quarnel::core::text {
namespace {

TEST(Ascii, CaseInsensitiveEqualityFoldsOnlyAsciiLetters) {
  struct Case {
    std::string_view a;
    std::string_view b;
    bool equal;
  };
  const Case cases[] = {
      {"Content-Type", "content-type", true},
      {"DIGEST", "digest", true},
      {"", "", true},
      {"cookie", "cookies", false},
      {"a", "", false},
      {"[", "{", false},           // 0x5B and 0x7B differ by the case bit but are not letters
      {"@", "`", false},
      {"\xC3\x89", "\xC3\xA9", false},  // É and é: not ASCII
  };
  for (const Case& c : cases) EXPECT_EQ(ascii_iequals(c.a, c.b), c.equal) << c.a << " / " << c.b;
  static_assert(ascii_iequals("Host", "hOST"));
}

}  // namespace
}  // namespace quarnel::core::text
