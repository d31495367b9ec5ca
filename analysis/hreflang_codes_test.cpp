/*
 * Checks the two code lists against Debian's iso-codes data, and the validator against values it
 * must accept and refuse. Both sides of the list test become sets, so the order of the codes plays
 * no part in the comparison.
 */
#include "analysis/hreflang_codes.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "core/json/json.h"
#include "testing/oracle.h"

namespace quarnel::analysis {
namespace {

std::set<std::string> codes_of(std::string_view list) {
  std::set<std::string> out;
  std::istringstream in{std::string(list)};
  for (std::string code; in >> code;) out.insert(code);
  return out;
}

// The alpha_2 codes of one list of Debian's iso-codes data.
std::set<std::string> iso_codes(const std::string& file, const std::string& key) {
  std::ifstream in("/usr/share/iso-codes/json/" + file);
  std::stringstream text;
  text << in.rdbuf();
  auto value = core::json::parse(text.str());
  EXPECT_TRUE(value) << file;
  std::set<std::string> out;
  if (!value) return out;
  for (const core::json::Value& entry : value->as_object().find(key)->as_array()) {
    // An entry without a two-letter code is skipped: many languages in ISO 639-2 have only
    // three-letter ones.
    if (const core::json::Value* code = entry.as_object().find("alpha_2")) out.insert(code->as_string());
  }
  return out;
}

TEST(HreflangCodes, ListsAgreeWithDebiansIsoCodes) {
  QUARNEL_NEEDS_ORACLE(static_cast<bool>(std::ifstream("/usr/share/iso-codes/json/iso_639-2.json")),
                       "iso-codes", ::quarnel::testing::apt_install("iso-codes"));
  const auto languages = codes_of(language_code_list());
  const auto regions = codes_of(region_code_list());
  // A set folds duplicates, so the counts show distinct codes.
  EXPECT_EQ(languages.size(), 184u);
  EXPECT_EQ(regions.size(), 249u);
  EXPECT_EQ(languages, iso_codes("iso_639-2.json", "639-2"));
  EXPECT_EQ(regions, iso_codes("iso_3166-1.json", "3166-1"));
}

// " X-Default " shows that case and outer spaces are ignored, and "en-Abcd" that a script is
// judged by its shape, not looked up in a list.
TEST(HreflangCodes, ValidValues) {
  for (const char* lang : {"en", "EN", "en-US", "en-us", "es-419", "zh-Hant", "zh-Hant-TW",
                           "x-default", " X-Default ", "de-CH", "sr-Latn", "en-Abcd", "bh"}) {
    EXPECT_FALSE(is_invalid_hreflang_code(lang)) << lang;
  }
}

// "iw" has the right shape but is not in the language list, while "en-1234" fits neither a
// four-letter script nor a three-digit region.
TEST(HreflangCodes, InvalidValues) {
  for (const char* lang : {"", "eng", "en_US", "en-UK", "en-US-x", "en--US", "zh-Hant-TW-x", "iw",
                           "en-1234", "e1", "en-", "-en", "en-EU", "en-XK"}) {
    EXPECT_TRUE(is_invalid_hreflang_code(lang)) << lang;
  }
}

}  // namespace
}  // namespace quarnel::analysis
