/*
 * Covers the accepted forms, the reason given for each refused form, and agreement with the
 * two-letter code list. The function is called directly on plain strings, so no crawl has to be
 * set up.
 */
#include "export/reports/hreflang_check.h"

#include <gtest/gtest.h>

#include <sstream>

#include "analysis/hreflang_codes.h"

namespace quarnel::exporting {
namespace {

TEST(CheckHreflangCode, AcceptsLanguageScriptAndRegionForms) {
  // "es-419" takes the three-digit region branch, and "eng" passes by its shape alone, without a
  // lookup in the code list.
  for (const char* value : {"en", "EN", " en\t", "en-GB", "en-gb", "es-419", "zh-Hant", "zh-Hant-TW", "sr-Latn-RS",
                            "eng", "X-DEFAULT", "  x-default  "}) {
    EXPECT_EQ(check_hreflang_code(value), std::nullopt) << value;
  }
}

// Some values break two rules and so fix the order of the checks: "en-GB_x" also has a bad region,
// yet the underscore is what gets reported.
TEST(CheckHreflangCode, GivesTheFirstReasonThatApplies) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "Empty value"},
      {"   ", "Empty value"},
      {"en_GB", "Uses underscore instead of hyphen"},
      {"en-GB_x", "Uses underscore instead of hyphen"},
      {"xx", "Unknown language code 'xx'"},
      {"english", "Unknown language code 'english'"},
      {"e1n", "Unknown language code 'e1n'"},
      {"Qq-GB", "Unknown language code 'Qq'"},
      {"x-klingon", "Unknown language code 'x'"},
      {"de DE", "Unknown language code 'de DE'"},
      {"-en", "Unknown language code ''"},
      {"en-USA", "Invalid region 'USA'"},
      {"en-1234", "Invalid region '1234'"},
      {"en-", "Invalid region ''"},
      {"zh-Hant-", "Invalid region ''"},
      {"en-GB-oxendict", "Unexpected subtags"},
      {"zh-Hant-TW-x", "Unexpected subtags"},
  };
  for (const auto& [value, reason] : cases) {
    EXPECT_EQ(check_hreflang_code(value), std::optional<std::string>(reason)) << value;
  }
}

TEST(CheckHreflangCode, KnowsExactlyTheListedTwoLetterCodes) {
  std::istringstream list{std::string(analysis::language_code_list())};
  std::string code;
  int count = 0;
  while (list >> code) {
    ++count;
    EXPECT_EQ(check_hreflang_code(code), std::nullopt) << code;
  }
  // Without the count, an empty list would pass, since the loop above would have checked nothing.
  EXPECT_EQ(count, 184);
  EXPECT_NE(check_hreflang_code("iw"), std::nullopt);  // a withdrawn code
}

}  // namespace
}  // namespace quarnel::exporting
