#include "core/url/idna.h"

#include <gtest/gtest.h>

namespace quarnel::core {
namespace {

TEST(Idna, DomainToAscii) {
  const std::string long_label = "\xC3\xBC" + std::string(70, 'a') + ".com";
  const std::pair<std::string, const char*> cases[] = {
      {"EXAMPLE.com", "example.com"},  // ASCII: lower-cased only
      {"a..b.", "a..b."},              // empty labels are fine
      {"-abc-.com", "-abc-.com"},      // CheckHyphens is off
      {"ab--cd.com", "ab--cd.com"},
      {"B\xC3\xBC"
       "cher.de",
       "xn--bcher-kva.de"},                      // Bücher.de
      {"fa\xC3\x9F.de", "xn--fa-hia.de"},        // nontransitional: ß stays
      {"XN--BCHER-KVA.de", "xn--bcher-kva.de"},  // an ACE label is checked and lower-cased
      {"a\xE3\x80\x82"
       "b",
       "a.b"},                        // U+3002 is a dot
      {"\xEF\xBC\xA1.com", "a.com"},  // fullwidth A maps
      {long_label, nullptr},          // filled in below
      {"a\xE2\x80\x8C"
       "b",
       ""},              // ZWNJ outside its context: CheckJoiners
      {"xn--a", ""},     // invalid Punycode
      {"xn--abc-", ""},  // Punycode of ASCII alone
      {"\xD7\x90"
       "1a",
       ""},                  // Bidi: RTL label ending in L
      {"\xE2\x80\x8B", ""},  // only a zero-width space: empty result
      {"", ""},
  };
  for (const auto& [input, want] : cases) {
    auto got = domain_to_ascii(input);
    if (want == nullptr) {
      ASSERT_TRUE(got.ok()) << "VerifyDnsLength is off, so a long label is fine";
      EXPECT_EQ(got->substr(0, 4), "xn--");
    } else if (*want == '\0') {
      ASSERT_FALSE(got.ok()) << input << " -> " << *got;
      EXPECT_EQ(got.error(), UrlError::kInvalidIdn);
    } else {
      ASSERT_TRUE(got.ok()) << input;
      EXPECT_EQ(*got, want) << input;
    }
  }
}

TEST(Idna, DomainToUnicodeForDisplay) {
  EXPECT_EQ(domain_to_unicode("xn--bcher-kva.de"),
            "b\xC3\xBC"
            "cher.de");
  EXPECT_EQ(domain_to_unicode("www.example.com"), "www.example.com");
  EXPECT_EQ(domain_to_unicode("xn--fa-hia.xn--bcher-kva.de"),
            "fa\xC3\x9F.b\xC3\xBC"
            "cher.de");
}

}  // namespace
}  // namespace quarnel::core
