/*
 * Checks the JSON form of CustomExtractor, above all its kind, which is an object or array
 * carrying a tag and not a bare string. Extractors are tested alone and as elements of
 * custom_extractors in a CrawlConfig. Accepted shapes are compared with the extractor they must
 * give, rejected ones with the exact message, once from text with a position and once from parsed
 * values without.
 */
#include "core/config/custom_extractor.h"

#include <gtest/gtest.h>

#include "core/config/crawl_config.h"
#include "core/testing/json_cases.h"

namespace quarnel::core {
namespace {

using testing::expect_text_errors;
using testing::expect_value_errors;
using testing::read_both;

TEST(CustomExtractor, KindIsWrittenAsATaggedObject) {
  const CustomExtractor price{"price", ExtractorKind::css_path, ".price", std::nullopt};
  const std::string written = json::write_json(price);
  // An attribute that is not set is written as null, not left out, and the members follow the
  // order of describe().
  EXPECT_EQ(written,
            R"({"name":"price","kind":{"kind":"css_path"},"expr":".price","attribute":null})");
  EXPECT_EQ(read_both<CustomExtractor>(written), price);
  EXPECT_EQ(json::write_json(ExtractorKind::x_path), R"({"kind":"x_path"})");
  EXPECT_EQ(json::write_json(ExtractorKind::regex, json::Form::pretty),
            "{\n  \"kind\": \"regex\"\n}");
  // The comma in the searched text is part of the check: the list is written even when empty, and
  // another member follows it.
  EXPECT_NE(json::write_json(default_crawl_config()).find(R"("custom_extractors":[],)"),
            std::string::npos);
  // These must survive unchanged: an attribute that is present but empty, which differs from no
  // attribute, and "(", which is no valid regular expression but is stored without being compiled.
  for (const CustomExtractor& e :
       {price, CustomExtractor{"", ExtractorKind::x_path, "", std::string("")},
        CustomExtractor{"a", ExtractorKind::regex, "(", std::string("href")}}) {
    testing::expect_round_trip(e);
  }
}

TEST(CustomExtractor, ReadsKindAndRecordInEveryShape) {
  // The tag need not come first in the object, and members beside it are skipped whatever they
  // hold. In the array form the tag is the first and only element.
  const struct {
    const char* text;
    ExtractorKind kind;
  } kKinds[] = {
      {R"({"kind":"x_path"})", ExtractorKind::x_path},
      {R"({"id":[1,{"a":null}],"kind":"css_path","more":true})", ExtractorKind::css_path},
      {R"(["regex"])", ExtractorKind::regex},
      {R"(["x_path"])", ExtractorKind::x_path},
  };
  for (const auto& c : kKinds) {
    EXPECT_EQ(read_both<ExtractorKind>(c.text), c.kind) << c.text;
  }

  EXPECT_EQ(read_both<CustomExtractor>(R"({"expr":"//h1","kind":["x_path"],"name":"h1"})"),
            (CustomExtractor{"h1", ExtractorKind::x_path, "//h1", std::nullopt}));
  // Three elements are enough in the positional form because only the attribute, the last field,
  // has a default. The next case gives a fourth, empty element and must keep it as a text, not
  // turn it into nullopt.
  EXPECT_EQ(read_both<CustomExtractor>(R"(["h1",{"kind":"x_path"},"//h1"])"),
            (CustomExtractor{"h1", ExtractorKind::x_path, "//h1", std::nullopt}));
  EXPECT_EQ(read_both<CustomExtractor>(R"(["a",{"kind":"css_path"},"a",""])"),
            (CustomExtractor{"a", ExtractorKind::css_path, "a", std::string("")}));
  EXPECT_EQ(read_both<CustomExtractor>(
                R"({"name":"a","kind":{"kind":"css_path"},"expr":"a","attribute":null,"x":1})"),
            (CustomExtractor{"a", ExtractorKind::css_path, "a", std::nullopt}));
  // Invalid expressions are stored as they are.
  EXPECT_EQ(read_both<CustomExtractor>(R"({"name":"","kind":{"kind":"regex"},"expr":"(["})").expr,
            "([");

  // One list may mix both record shapes and both kind shapes. The two extractors share the name
  // "a" and both must remain, as names need not be unique.
  const CrawlConfig c = read_both<CrawlConfig>(
      R"({"custom_extractors":[["a",["regex"],"x"],{"name":"a","kind":{"kind":"x_path"},"expr":"y"}]})");
  // Must stop the test on failure, since the next line indexes the second element.
  ASSERT_EQ(c.custom_extractors.size(), 2u);
  EXPECT_EQ(c.custom_extractors[1].kind, ExtractorKind::x_path);
}

// The tag is checked as it is read; the rest once the kind value was read,
// so those errors stand at its end.
TEST(CustomExtractor, ReadingErrorsFromText) {
  // In most rows {"name":"n","kind": fills the first 19 columns. The tag "xpath" then ends at
  // column 34 and is reported there, while the surplus 1 in ["x_path",1] is reported at the
  // bracket in column 31. A missing field is found at the closing brace of its object, and a
  // duplicate at the end of the repeated key. Too short an array names all 4 elements, although 3
  // would do.
  expect_text_errors<CustomExtractor>({
      {R"({"name":"n","kind":"css_path","expr":"e"})",
       "invalid type: string \"css_path\", expected internally tagged enum ExtractorKind at line "
       "1 column 29"},
      {R"({"name":"n","kind":null,"expr":"e"})",
       "invalid type: null, expected internally tagged enum ExtractorKind at line 1 column 23"},
      {R"({"name":"n","kind":{"id":1},"expr":"e"})", "missing field `kind` at line 1 column 27"},
      {R"({"name":"n","expr":"e"})", "missing field `kind` at line 1 column 23"},
      {R"({"name":"n","kind":{"kind":"xpath"},"expr":"e"})",
       "unknown variant `xpath`, expected one of `x_path`, `css_path`, `regex` at line 1 column "
       "34"},
      {R"({"name":"n","kind":{"kind":5},"expr":"e"})",
       "invalid type: integer `5`, expected variant identifier at line 1 column 28"},
      {R"({"name":"n","kind":{"kind":"regex","kind":"regex"},"expr":"e"})",
       "duplicate field `kind` at line 1 column 41"},
      {R"({"name":"n","kind":[],"expr":"e"})", "missing field `kind` at line 1 column 21"},
      {R"({"name":"n","kind":["x_path",1],"expr":"e"})",
       "invalid length 1, expected 0 elements in sequence at line 1 column 31"},
      {R"({"name":"n","kind":["x_path",1,2],"expr":"e"})",
       "invalid length 2, expected 0 elements in sequence at line 1 column 33"},
      {R"({"name":"n","kind":{"kind":"regex"},"kind":{"kind":"regex"}})",
       "duplicate field `kind` at line 1 column 42"},
      {R"({"kind":{"kind":"regex"}})", "missing field `name` at line 1 column 25"},
      {R"({"name":"n","kind":{"kind":"regex"}})", "missing field `expr` at line 1 column 36"},
      {R"({"name":"n","name":"m"})", "duplicate field `name` at line 1 column 18"},
      {R"({"name":5,"kind":{"kind":"regex"},"expr":"e"})",
       "invalid type: integer `5`, expected a string at line 1 column 9"},
      {R"({"name":"n","kind":{"kind":"regex"},"expr":null})",
       "invalid type: null, expected a string at line 1 column 47"},
      {R"({"name":"n","kind":{"kind":"regex"},"expr":"e","attribute":1})",
       "invalid type: integer `1`, expected a string at line 1 column 60"},
      {"[]",
       "invalid length 0, expected struct CustomExtractor with 4 elements at line 1 column 2"},
      {R"(["n"])",
       "invalid length 1, expected struct CustomExtractor with 4 elements at line 1 column 5"},
      {R"(["n",{"kind":"regex"}])",
       "invalid length 2, expected struct CustomExtractor with 4 elements at line 1 column 22"},
      {R"(["n",{"kind":"regex"},"e",null,1])", "trailing characters at line 1 column 32"},
      {R"("n")", "invalid type: string \"n\", expected struct CustomExtractor at line 1 column 3"},
  });
  // An object in place of the list is reported before its brace is consumed, at column 21, while
  // null is read first and reported at its end, column 25. An error inside an element keeps its
  // position in the whole text.
  expect_text_errors<CrawlConfig>({
      {R"({"custom_extractors":{}})", "invalid type: map, expected a sequence at line 1 column 21"},
      {R"({"custom_extractors":null})",
       "invalid type: null, expected a sequence at line 1 column 25"},
      {R"({"custom_extractors":[{"name":"n"}]})", "missing field `kind` at line 1 column 34"},
  });
}

// Without text there is no position to add. A record array that is too long also reads
// differently: five elements give "invalid length 5", where the text reader stops at the fifth and
// reports trailing characters.
TEST(CustomExtractor, ReadingErrorsFromValues) {
  expect_value_errors<CustomExtractor>({
      {R"({"name":"n","kind":"css_path","expr":"e"})",
       "invalid type: string \"css_path\", expected internally tagged enum ExtractorKind"},
      {R"({"name":"n","kind":{},"expr":"e"})", "missing field `kind`"},
      {R"({"name":"n","kind":{"kind":"xpath"},"expr":"e"})",
       "unknown variant `xpath`, expected one of `x_path`, `css_path`, `regex`"},
      {R"({"name":"n","kind":{"kind":[]},"expr":"e"})",
       "invalid type: sequence, expected variant identifier"},
      {R"({"name":"n","kind":[],"expr":"e"})", "missing field `kind`"},
      {R"({"name":"n","kind":["regex",{}],"expr":"e"})",
       "invalid length 1, expected 0 elements in sequence"},
      {R"({"expr":"e"})", "missing field `name`"},
      {R"(["n",["regex"]])", "invalid length 2, expected struct CustomExtractor with 4 elements"},
      {R"(["n",["regex"],"e",null,1])", "invalid length 5, expected fewer elements in array"},
  });
}

}  // namespace
}  // namespace quarnel::core
