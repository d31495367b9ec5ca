/*
 * Pins how the stored URL rewriting rules are read from and written to JSON, without applying them
 * to a URL. Good input is read through read_both and compared as whole records, and one filled
 * record also makes a round trip. Bad input is checked once as text, with columns, and once as a
 * ready value, without them. Some cases go through CrawlConfig to cover the rules as a nested
 * member.
 */
#include "core/config/url_rewrite.h"

#include <gtest/gtest.h>

#include "core/config/crawl_config.h"
#include "core/testing/json_cases.h"

namespace quarnel::core {
namespace {

using testing::expect_text_errors;
using testing::expect_value_errors;
using testing::read_both;

TEST(UrlRewrite, DefaultIsNoRewritingAndIsWrittenInFull) {
  EXPECT_EQ(read_both<CrawlConfig>("{}").url_rewrite, UrlRewrite{});
  // "Lowercase" differs from the real key in case, so its true is ignored like the other unknown
  // member and lowercase stays false.
  for (const char* text : {"{}", "[]", R"({"extra":[1,{"a":2}],"Lowercase":true})"}) {
    EXPECT_EQ(read_both<UrlRewrite>(text), UrlRewrite{}) << text;
  }
  // Members that hold their defaults are written too, empty lists included.
  EXPECT_EQ(json::write_json(UrlRewrite{}),
            R"({"remove_all_parameters":false,"remove_parameters":[],"regex_replace":[],)"
            R"("lowercase":false})");
}

TEST(UrlRewrite, ReadsObjectAndPositionalForms) {
  // A positional list may stop early: the single element goes to the first member and the rest
  // keep their defaults.
  UrlRewrite only_first = read_both<UrlRewrite>("[true]");
  EXPECT_TRUE(only_first.remove_all_parameters);
  EXPECT_TRUE(only_first.remove_parameters.empty());
  EXPECT_FALSE(only_first.lowercase);

  // Lists keep order, duplicates and empty texts; a pattern that does not
  // compile is stored as it is.
  const UrlRewrite expected{true,
                            {"utm_source", "", "utm_source"},
                            {{"^(.*)/index\\.html$", "$1/"}, {"(", ""}, {"", "x"}},
                            true};
  // The keys stand in the reverse of declaration order, which must make no difference to the
  // result. In the raw string "\\." is a JSON escape for one backslash and a dot, the same text
  // that the ordinary literal above produces.
  const char* text =
      R"({"lowercase":true,"regex_replace":[["^(.*)/index\\.html$","$1/"],["(",""],["","x"]],)"
      R"("remove_parameters":["utm_source","","utm_source"],"remove_all_parameters":true})";
  EXPECT_EQ(read_both<UrlRewrite>(text), expected);
  EXPECT_EQ(read_both<UrlRewrite>(R"([true,["utm_source","","utm_source"],)"
                                  R"([["^(.*)/index\\.html$","$1/"],["(",""],["","x"]],true])"),
            expected);
  testing::expect_round_trip(expected);
}

TEST(UrlRewrite, ReadingErrors) {
  // A pair that is too short is reported at its closing bracket, column 23 for ["a"], whereas one
  // that is too long is reported where the third element starts, column 28. The record itself
  // follows the same rule: it has four members, so the fifth element at column 20 is refused.
  expect_text_errors<UrlRewrite>({
      {R"({"lowercase":true,"lowercase":true})", "duplicate field `lowercase` at line 1 column 29"},
      {R"({"regex_replace":[["a"]]})",
       "invalid length 1, expected a tuple of size 2 at line 1 column 23"},
      {R"({"regex_replace":[[]]})",
       "invalid length 0, expected a tuple of size 2 at line 1 column 20"},
      {R"({"regex_replace":[["a","b","c"]]})", "trailing characters at line 1 column 28"},
      {R"({"regex_replace":["a"]})",
       "invalid type: string \"a\", expected a tuple of size 2 at line 1 column 21"},
      {R"({"regex_replace":[["a",1]]})",
       "invalid type: integer `1`, expected a string at line 1 column 24"},
      {R"({"remove_parameters":"utm_source"})",
       "invalid type: string \"utm_source\", expected a sequence at line 1 column 33"},
      {R"({"remove_all_parameters":1})",
       "invalid type: integer `1`, expected a boolean at line 1 column 26"},
      {R"({"lowercase":"true"})",
       "invalid type: string \"true\", expected a boolean at line 1 column 19"},
      {"[false,[],[],false,1]", "trailing characters at line 1 column 20"},
      {"null", "invalid type: null, expected struct UrlRewrite at line 1 column 4"},
  });
  // Null is not the same as absent: a configuration without the key gets the default rules, one
  // with null is refused.
  expect_text_errors<CrawlConfig>({
      {R"({"url_rewrite":null})",
       "invalid type: null, expected struct UrlRewrite at line 1 column 19"},
  });
  // A ready value gives the full count for lists that are too long, 3 for the pair and 5 for the
  // record. An object is not taken for a pair, even with a single key and value.
  expect_value_errors<UrlRewrite>({
      {R"({"regex_replace":[["a"]]})", "invalid length 1, expected a tuple of size 2"},
      {R"({"regex_replace":[["a","b","c"]]})",
       "invalid length 3, expected fewer elements in array"},
      {R"({"regex_replace":[{"a":"b"}]})", "invalid type: map, expected a tuple of size 2"},
      {"[false,[],[],false,1]", "invalid length 5, expected fewer elements in array"},
      {"null", "invalid type: null, expected struct UrlRewrite"},
  });
}

}  // namespace
}  // namespace quarnel::core
