#include "core/json/empty_list_key.h"

#include <gtest/gtest.h>

namespace quarnel::core::json {
namespace {

TEST(EmptyListKey, OnlyASingleEmptyListAnswersWithoutReading) {
  struct Case {
    std::string_view text;
    bool only_empty;
  };
  const Case cases[] = {
      {R"({"url":"a","data":null})", true},                            // absent
      {R"({"data":{"types":[],"n":1}})", true},                         // once, empty
      {R"({"data":{"types":["Product"]}})", false},                     // once, not empty
      {R"({"data":{"types":[ ]}})", false},                             // not as written: read it
      {R"({"a":{"types":[]},"b":{"types":["x"]}})", false},             // empty, then another
      {R"({"a":{"types":["x"]},"b":{"types":[]}})", false},             // another, then empty
      {R"({"title":"\"types\":[1]","data":{"types":[]}})", true},       // inside a string
      {R"({"data":{"microdata_types":["x"],"types":[]}})", true},       // a longer key
  };
  for (const Case& c : cases) EXPECT_EQ(only_empty_list(c.text, "\"types\":"), c.only_empty) << c.text;
}

}  // namespace
}  // namespace quarnel::core::json
