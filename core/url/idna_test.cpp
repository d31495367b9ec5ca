#include "core/url/idna.h"

#include <gtest/gtest.h>
#include <unicode/uidna.h>

#include <random>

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

// The whole domain through ICU in one call, as domain_to_ascii does for
// domains of ordinary length.
std::optional<std::string> icu_in_one_call(const std::string& domain) {
  UErrorCode status = U_ZERO_ERROR;
  UIDNA* idna =
      uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII |
                          UIDNA_NONTRANSITIONAL_TO_UNICODE,
                      &status);
  std::string out(domain.size() * 4 + 64, '\0');
  UIDNAInfo info = UIDNA_INFO_INITIALIZER;
  status = U_ZERO_ERROR;
  int32_t len = uidna_nameToASCII_UTF8(idna, domain.data(), int32_t(domain.size()), out.data(),
                                       int32_t(out.size()), &info, &status);
  uidna_close(idna);
  const uint32_t ignored = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                           UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                           UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
  if (U_FAILURE(status) || (info.errors & ~ignored)) return std::nullopt;
  out.resize(len);
  return out;
}

// Huge domains go through ICU in slices (its time is quadratic in the
// labels); the result, Bidi checks included, must be the one-call result.
TEST(Idna, HugeDomainsInSlicesMatchOneCall) {
  const char* const kCommon[] = {"a", "b\xC3\xBC", "ab", "\xEF\xBC\xA1", "xn--bcher-kva"};
  const char* const kRare[] = {"1",
                               "",
                               "\xE3\x80\x82",
                               "a\xE2\x80\x8C"
                               "b",
                               "xn--a",
                               "\xCC\x81x",
                               "\xD8\xA7\xD9\xA1",
                               "a\xD7\x90"};
  const char* const kRtl = "\xD7\x90\xD7\x91";  // a fine right-to-left label
  const char* const kLtrBadInBidi = "a-";       // fine unless the domain has RTL text
  std::mt19937 rng(5);
  int passed = 0;
  for (int round = 0; round < 40; ++round) {
    std::vector<std::string> labels;
    size_t count = 1400 + rng() % 2000;
    for (size_t i = 0; i < count; ++i) labels.push_back(kCommon[rng() % std::size(kCommon)]);
    auto put = [&](const char* label) { labels[rng() % labels.size()] = label; };
    switch (round % 5) {
      case 0:
        break;  // passes
      case 1:
        put(kRtl);
        break;  // passes: a Bidi domain
      case 2:
        put(kLtrBadInBidi);
        break;  // passes: no RTL text
      case 3:   // fails, even with the two far apart
        labels.front() = kRtl;
        labels.back() = kLtrBadInBidi;
        if (rng() % 2) std::swap(labels.front(), labels.back());
        break;
      case 4:
        put(kRare[rng() % std::size(kRare)]);
        break;
    }
    std::string domain;
    for (const auto& label : labels) domain += label + ".";
    if (rng() % 2) domain.pop_back();
    ASSERT_GT(domain.size(), 4096u);
    auto want = icu_in_one_call(domain);
    auto got = domain_to_ascii(domain);
    passed += want.has_value();
    ASSERT_EQ(got.ok(), want.has_value()) << "round " << round;
    if (want) {
      EXPECT_EQ(*got, *want) << "round " << round;
    }
  }
  EXPECT_GT(passed, 20) << "too few domains passed to compare outputs";
}

}  // namespace
}  // namespace quarnel::core
