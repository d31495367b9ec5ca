/*
 * Checks type names, the walk order, the wrapper stripping and the unique list, each with small
 * literal inputs. The walk tests go through types_of, which parses the text first, except for the
 * deep one, which builds its value by hand.
 */
#include "parse/structured_data.h"

#include <gtest/gtest.h>

#include "core/json/json.h"

namespace quarnel::parse {
namespace {

// A parse failure is reported with the text and gives an empty list, so the test goes on without
// reading a missing value.
std::vector<std::string> types_of(std::string_view json) {
  auto value = core::json::parse(json);
  EXPECT_TRUE(value.ok()) << json;
  return value ? collect_json_ld_types(*value) : std::vector<std::string>{};
}

TEST(ShortTypeName, KeepsTheLastSegment) {
  const std::pair<std::string, std::string> cases[] = {
      {"https://schema.org/Product", "Product"},
      {"http://schema.org/Product/", "Product"},
      {"schema:Product", "Product"},
      {"Product", "Product"},
      {"http://example.test/vocab#Thing", "Thing"},
      {"https://schema.org/", "schema.org"},
      {" \u00A0https://schema.org/Event// ", "Event"},
      {"", ""},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(short_type_name(in), want) << in;
}

TEST(CollectJsonLdTypes, WalksLastToFirstAndSkipsContexts) {
  EXPECT_EQ(types_of(R"({"@type": ["Product", 3]})"), std::vector<std::string>{"Product"});
  EXPECT_EQ(types_of(R"({"@context": {"@type": "Hidden"}, "@type": "Thing"})"),
            std::vector<std::string>{"Thing"});
  EXPECT_EQ(types_of(R"({"@graph": [{"@type": "WebSite"}, {"@type": "Organization"},
                                     {"@type": "schema:Person"}]})"),
            (std::vector<std::string>{"Person", "Organization", "WebSite"}));
  // The outer object gives Product first. Its last member, "review", is popped before "offers",
  // and the author inside it before "offers" as well, so Offer comes last.
  EXPECT_EQ(types_of(R"({"@type": "Product", "offers": {"@type": "Offer"},
                         "review": [{"@type": "Review", "author": {"@type": "Person"}}]})"),
            (std::vector<std::string>{"Product", "Review", "Person", "Offer"}));
  EXPECT_EQ(types_of(R"({"@type": {"x": 1}})"), std::vector<std::string>{});
}

// Wraps one typed object in 5000 arrays, a depth the walk must handle without recursion.
TEST(CollectJsonLdTypes, DeepBlocksDoNotExhaustTheStack) {
  core::json::Value v = core::json::Object::from_members({{"@type", core::json::Value("Deep")}});
  for (int i = 0; i < 5000; ++i) {
    core::json::Array wrapper;
    wrapper.push_back(std::move(v));
    v = core::json::Value(std::move(wrapper));
  }
  EXPECT_EQ(collect_json_ld_types(v), std::vector<std::string>{"Deep"});
}

// The nested case loses its comment first and its CDATA section second, which leaves "[]".
// Wrappers with nothing inside give an empty string.
TEST(CleanJsonLd, DropsCommentAndCdataWrappers) {
  const std::pair<std::string, std::string> cases[] = {
      {" {\"a\": 1} ", "{\"a\": 1}"},
      {"<!--\n{\"a\": 1}\n-->", "{\"a\": 1}"},
      {"//<![CDATA[\n{}\n//]]>", "{}"},
      {"<!-- //<![CDATA[ [] //]]> -->", "[]"},
      {"<!-- -->", ""},
      {" \n ", ""},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(clean_json_ld(in), want) << in;
}

// Letter case matters, so "product" joins "Product", while the repeated "Product" is dropped.
TEST(PushUnique, ComparesExactly) {
  std::vector<std::string> list;
  push_unique(list, "Product");
  push_unique(list, "product");
  push_unique(list, "Product");
  EXPECT_EQ(list, (std::vector<std::string>{"Product", "product"}));
}

}  // namespace
}  // namespace quarnel::parse
