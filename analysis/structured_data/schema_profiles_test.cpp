/*
 * Pins the lookups that structured-data validation rests on: the profile a type name resolves to,
 * the names that count as known, and the properties a profile requires, recommends or recognises.
 * Each test feeds literal inputs and compares the answers, so an edit to the lookup data shows up
 * as a failed row. The tests share no state and may run in any order.
 */
#include "analysis/structured_data/schema_profiles.h"

#include <gtest/gtest.h>

#include <vector>

namespace quarnel::analysis {
namespace {

TEST(SchemaTypeProfile, MapsTypeNamesExactly) {
  // The lookup is exact, so lower case, a leading blank or a full URL gives nullopt. Callers strip
  // blanks and the URL part first, as jsonld_types does through normalise_type_name; letter case
  // is left as it was.
  const std::pair<std::string_view, std::optional<std::string_view>> cases[] = {
      {"Product", "Product"},
      {"IndividualProduct", "Product"},
      {"AggregateOffer", "Offer"},
      {"Rating", "AggregateRating"},
      {"Report", "Article"},
      {"Restaurant", "LocalBusiness"},
      {"PostOffice", "LocalBusiness"},
      {"Library", "Organization"},
      {"Airline", "Organization"},
      {"ImageGallery", "WebPage"},
      {"MediaObject", "CreativeWork"},
      {"EmployerReview", "Review"},
      {"VisualArtsEvent", "Event"},
      {"Thing", std::nullopt},
      {"HowToStep", std::nullopt},
      {"SoftwareApplication", std::nullopt},
      {"product", std::nullopt},
      {" Product", std::nullopt},
      {"https://schema.org/Product", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [name, want] : cases) EXPECT_EQ(schema_type_profile(name), want) << name;
}

TEST(IsKnownSchemaType, ListedNamesOnly) {
  // Known is wider than profiled: Thing, HowToStep and SoftwareApplication are known here but map
  // to no profile above. check_type therefore raises no unknown-type warning for them and skips
  // the property checks.
  for (std::string_view name : {"Thing", "HowToStep", "SoftwareApplication", "Syllabus", "Vein",
                                "WPAdBlock", "Restaurant", "Rating"}) {
    EXPECT_TRUE(is_known_schema_type(name)) << name;
  }
  for (std::string_view name : {"product", "Organisation", "schema:Thing", "", "Thing "}) {
    EXPECT_FALSE(is_known_schema_type(name)) << name;
  }
}

TEST(ProfileProperties, RequiredAndRecommendedInTestOrder) {
  using List = std::vector<std::string_view>;
  // std::span has no operator==, so the contents are copied into a vector that gtest can compare
  // and print.
  auto list = [](std::span<const std::string_view> s) { return List(s.begin(), s.end()); };
  // Order matters as well as content, because check_type reports missing properties in list order.
  EXPECT_EQ(list(required_properties("Event")), (List{"name", "startDate", "location"}));
  EXPECT_EQ(list(recommended_properties("Product")),
            (List{"image", "description", "sku", "brand"}));
  EXPECT_EQ(list(recommended_properties("Recipe")).back(), "recipeYield");
  EXPECT_EQ(list(required_properties("ListItem")), (List{"position"}));
  // Empty does not mean unchecked: Offer's price conditions depend on several properties at once
  // and sit in profile_rule.
  EXPECT_TRUE(required_properties("Offer").empty());
  EXPECT_TRUE(recommended_properties("WebSite").empty());
  EXPECT_TRUE(required_properties("Restaurant").empty());  // a type name, not a profile
}

TEST(IsRecognisedProperty, ThingListPlusTheProfilesLists) {
  struct Case {
    // The type name is passed beside the profile because it can change the answer: breadcrumb is
    // recognised for AboutPage but not for ImageGallery, though both use the WebPage profile.
    std::string_view profile, type_name, property;
    bool want;
  };
  const Case cases[] = {
      {"WebPage", "AboutPage", "breadcrumb", true},
      {"WebPage", "ImageGallery", "breadcrumb", false},
      {"WebPage", "WebPage", "breadcrumb", true},
      {"WebPage", "ImageGallery", "headline", true},
      {"QAPage", "QAPage", "breadcrumb", true},
      {"FAQPage", "FAQPage", "mainEntity", true},
      {"Article", "BlogPosting", "breadcrumb", false},
      {"LocalBusiness", "LocalBusiness", "logo", true},
      {"LocalBusiness", "Restaurant", "geo", true},
      {"Organization", "Organization", "geo", false},
      {"Person", "Person", "url", true},
      {"Person", "Person", "worksFor", true},
      {"Person", "Person", "logo", false},
      {"WebSite", "WebSite", "issn", true},
      {"AggregateRating", "Rating", "bestRating", true},
      {"Product", "Product", "keywords", true},
      {"Product", "Product", "Name", false},
      {"Thing", "Thing", "name", false},  // no profile, no set
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_recognised_property(c.profile, c.type_name, c.property), c.want)
        << c.profile << " " << c.type_name << " " << c.property;
  }
}

}  // namespace
}  // namespace quarnel::analysis
