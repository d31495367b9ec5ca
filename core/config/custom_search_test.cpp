/*
 * Pins the JSON form of CustomSearch and CustomScript: the exact text written, the object and
 * array forms accepted, and the exact error messages. The write and read cases compare against
 * expected text or structs, while the error tables pair an input with its message. Text errors end
 * in a line and column and value errors do not, so the two kinds of reading have separate tables.
 * The lists inside CrawlConfig are checked along the way.
 */
#include "core/config/custom_search.h"

#include <gtest/gtest.h>

#include "core/config/crawl_config.h"
#include "core/testing/json_cases.h"

namespace quarnel::core {
namespace {

using testing::expect_text_errors;
using testing::expect_value_errors;
using testing::read_both;

TEST(CustomSearch, WrittenFormsAndRoundTrips) {
  const CustomSearch search{"Has price", "itemprop=\"price\"", false, true};
  EXPECT_EQ(
      json::write_json(search),
      R"({"name":"Has price","pattern":"itemprop=\"price\"","is_regex":false,"must_contain":true})");
  EXPECT_EQ(json::write_json(CustomScript{"t", "return 1;", false}),
            R"({"name":"t","code":"return 1;","action":false})");
  const std::string defaults = json::write_json(default_crawl_config());
  // One needle holds the three keys together, so this also fails if the lists are written in
  // another order or no longer stand side by side.
  EXPECT_NE(defaults.find(R"("custom_searches":[],"custom_extractors":[],"custom_scripts":[],)"),
            std::string::npos);
  // Patterns are carried as plain text: "(" does not compile as a regular expression, yet it must
  // survive writing and reading, as must empty and blank names.
  for (const CustomSearch& s :
       {search, CustomSearch{"", "", true, false}, CustomSearch{"bad", "(", true, false}}) {
    testing::expect_round_trip(s);
  }
  for (const CustomScript& s :
       {CustomScript{"   ", "", true}, CustomScript{"x", "await new Promise(r => r());", false}}) {
    testing::expect_round_trip(s);
  }
}

TEST(CustomSearch, ReadsObjectAndPositionalForms) {
  // The members come in another order than the written one, and the key "code", which CustomSearch
  // does not know, is skipped.
  EXPECT_EQ(read_both<CustomSearch>(
                R"({"must_contain":false,"code":"x","is_regex":true,"pattern":"(","name":"n"})"),
            (CustomSearch{"n", "(", true, false}));
  EXPECT_EQ(read_both<CustomSearch>(R"(["n","p",false,true])"),
            (CustomSearch{"n", "p", false, true}));

  // action may be left out, never null.
  EXPECT_EQ(read_both<CustomScript>(R"({"name":"n","code":"c","pattern":"p"})"),
            (CustomScript{"n", "c", false}));
  // Two elements are enough because action comes last; left out, it reads as false.
  EXPECT_EQ(read_both<CustomScript>(R"(["n","c"])"), (CustomScript{"n", "c", false}));
  EXPECT_EQ(read_both<CustomScript>(R"(["n","c",true])"), (CustomScript{"n", "c", true}));
  EXPECT_EQ(read_both<CrawlConfig>("{}").custom_scripts, std::vector<CustomScript>{});
}

TEST(CustomSearch, ReadingErrors) {
  // A missing field is noticed at the closing brace (column 42 in the first case), a wrong type at
  // the last byte of the value. A repeated key is refused as soon as it is read: column 68 is the
  // closing quote of the second "name".
  expect_text_errors<CustomSearch>({
      {R"({"name":"n","pattern":"p","is_regex":true})",
       "missing field `must_contain` at line 1 column 42"},
      {R"({"name":"n","must_contain":true})", "missing field `pattern` at line 1 column 32"},
      {R"({"name":"n","pattern":"p","is_regex":"true","must_contain":true})",
       "invalid type: string \"true\", expected a boolean at line 1 column 43"},
      {R"({"name":"n","pattern":5,"is_regex":true,"must_contain":true})",
       "invalid type: integer `5`, expected a string at line 1 column 23"},
      {R"({"name":"n","pattern":"p","is_regex":true,"must_contain":true,"name":"m"})",
       "duplicate field `name` at line 1 column 68"},
      {"[]", "invalid length 0, expected struct CustomSearch with 4 elements at line 1 column 2"},
      {R"(["n","p",true])",
       "invalid length 3, expected struct CustomSearch with 4 elements at line 1 column 14"},
      {R"(["n","p",true,true,1])", "trailing characters at line 1 column 20"},
      {R"("n")", "invalid type: string \"n\", expected struct CustomSearch at line 1 column 3"},
  });
  // The length messages speak of 3 elements although two are accepted, since action still counts
  // as an element.
  expect_text_errors<CustomScript>({
      {R"({"name":"n","code":"c","action":null})",
       "invalid type: null, expected a boolean at line 1 column 36"},
      {R"({"name":"n","code":"c","action":"yes"})",
       "invalid type: string \"yes\", expected a boolean at line 1 column 37"},
      {R"({"code":"c"})", "missing field `name` at line 1 column 12"},
      {R"({"name":"n"})", "missing field `code` at line 1 column 12"},
      {"[]", "invalid length 0, expected struct CustomScript with 3 elements at line 1 column 2"},
      {R"(["n"])",
       "invalid length 1, expected struct CustomScript with 3 elements at line 1 column 5"},
      {R"(["n","c",false,1])", "trailing characters at line 1 column 16"},
      {"7", "invalid type: integer `7`, expected struct CustomScript at line 1 column 1"},
  });
  // The null is consumed before it is refused, so column 22 is its last byte; the map is refused
  // unopened, so column 19 is the colon before it.
  expect_text_errors<CrawlConfig>({
      {R"({"custom_scripts":null})", "invalid type: null, expected a sequence at line 1 column 22"},
      {R"({"custom_searches":{}})", "invalid type: map, expected a sequence at line 1 column 19"},
  });
  // A parsed array has a known length, so a fifth element gives "invalid length 5" here, where the
  // text reader stops at it with "trailing characters".
  expect_value_errors<CustomSearch>({
      {R"(["n","p",true])", "invalid length 3, expected struct CustomSearch with 4 elements"},
      {R"({"name":"n","pattern":"p","must_contain":true})", "missing field `is_regex`"},
      {R"(["n","p",true,true,1])", "invalid length 5, expected fewer elements in array"},
  });
  expect_value_errors<CustomScript>({
      {R"({"name":"n","code":"c","action":null})", "invalid type: null, expected a boolean"},
      {R"(["n"])", "invalid length 1, expected struct CustomScript with 3 elements"},
  });
}

}  // namespace
}  // namespace quarnel::core
