#include "analysis/structured_data/structured_data_rules.h"

#include <gtest/gtest.h>

#include "analysis/finding_catalogue.h"
#include "parse/parse_fixtures.h"
#include "parse/parse_page.h"

namespace quarnel::analysis {
namespace {

using F = StructuredDataFinding;

core::StructuredData structured_of(const std::string& body) {
  const std::string html = "<!DOCTYPE html><html><head><title>t</title></head><body>" + body +
                           "</body></html>";
  return parse::parse_page(parse::testing::html_fetch(html), core::CrawlConfig{}).structured;
}

std::string ld(std::string_view json) {
  return "<script type=\"application/ld+json\">" + std::string(json) + "</script>";
}

struct PageCase {
  std::string name;
  std::string body;
  std::vector<F> findings;
};

TEST(StructuredDataFindings, FixturePages) {
  const std::string deep(5000, '[');
  const PageCase cases[] = {
      {"no markup", "<p>plain</p>", {{kSdMissing, {}}}},
      {"a valid organisation",
       ld(R"({"@context": "https://schema.org", "@type": "Organization", "name": "Shop",
             "url": "https://shop.test/", "logo": "https://shop.test/logo.png"})"),
       {{kSdJsonLd, {}}, {kSdContains, {}}}},
      {"a product with a bare offer and a misspelt property",
       ld(R"({"@context": "https://schema.org", "@type": "Product", "name": "Lamp",
             "image": "l.jpg", "description": "A lamp", "sku": "L1", "brand": "Lumo",
             "colour": "red", "offers": {"@type": "Offer", "priceValidUntil": "31/12/2025"}})"),
       {{kSdJsonLd, {}},
        {kSdContains, {}},
        {kSdValidationErrors, {"Offer.price: required property is missing"}},
        {kSdValidationWarnings,
         {"Product.colour: property is not recognised for this type",
          "Offer.availability: recommended property is missing",
          "Offer.url: recommended property is missing",
          "Offer.priceValidUntil: `31/12/2025` is not an ISO 8601 date"}}}},
      {"document errors of a block",
       ld(R"([{"@type": "Thing"}, "x", {"@context": "https://schema.org"}])"),
       {{kSdJsonLd, {}},
        {kSdContains, {}},
        {kSdValidationErrors,
         {"(document).@context: missing or non-schema.org @context",
          "(document): top-level JSON-LD value is not an object",
          "(document).@type: node has no @type"}}}},
      {"microdata of an unknown type",
       R"(<div itemscope itemtype="https://schema.org/Product https://example.test/Widget">
            <span itemprop="name">Lamp</span></div>)",
       {{kSdMicrodata, {}},
        {kSdContains, {}},
        {kSdValidationWarnings, {"Widget: type is not a recognised schema.org type"}}}},
      {"RDFa only",
       R"(<div vocab="https://schema.org/" typeof="Person"><span property="name">Jo</span></div>)",
       {{kSdRdfa, {}}, {kSdContains, {}}}},
      {"all three kinds",
       ld(R"({"@context": "https://schema.org", "@type": "Thing"})") +
           R"(<div itemscope itemtype="https://schema.org/Thing"></div>
              <div typeof="schema:Thing"></div>)",
       {{kSdJsonLd, {}}, {kSdMicrodata, {}}, {kSdRdfa, {}}, {kSdContains, {}}}},
      {"a block that is not JSON",
       ld(R"({"@type": "Thing",})"),
       {{kSdJsonLd, {}},
        {kSdContains, {}},
        {kSdParseErrors,
         {"JSON-LD block 1: trailing comma at line 1 column 19",
          "invalid JSON: trailing comma at line 1 column 19"}}}},
      {"a blank block",
       ld("  "),
       {{kSdContains, {}},
        {kSdParseErrors,
         {"JSON-LD block 1: empty JSON-LD block",
          "invalid JSON: EOF while parsing a value at line 1 column 0"}}}},
      {"a block in an HTML comment reads as JSON",
       ld("<!--\n{\"@context\": \"https://schema.org\", \"@type\": \"Thing\"}\n-->"),
       {{kSdJsonLd, {}}, {kSdContains, {}}}},
      {"a hostile block nested thousands deep",
       ld(deep),
       {{kSdJsonLd, {}},
        {kSdContains, {}},
        {kSdParseErrors,
         {"JSON-LD block 1: recursion limit exceeded at line 1 column 128",
          "invalid JSON: recursion limit exceeded at line 1 column 128"}}}},
  };
  for (const PageCase& c : cases) {
    EXPECT_EQ(structured_data_findings(structured_of(c.body)), c.findings) << c.name;
  }
}

TEST(StructuredDataFindings, BlankBlockRecordIsMissingYetUnparsed) {
  core::StructuredData data;
  data.json_ld = {" "};
  EXPECT_EQ(structured_data_findings(data),
            (std::vector<F>{{kSdMissing, {}},
                            {kSdParseErrors,
                             {"invalid JSON: EOF while parsing a value at line 1 column 0"}}}));
}

TEST(StructuredDataFindings, TypesOrParseErrorsAloneCountAsContaining) {
  core::StructuredData types_only;
  types_only.types = {"Thing"};
  EXPECT_EQ(structured_data_findings(types_only), (std::vector<F>{{kSdContains, {}}}));
  core::StructuredData errors_only;
  errors_only.parse_errors = {"JSON-LD block 1: x"};
  EXPECT_EQ(structured_data_findings(errors_only),
            (std::vector<F>{{kSdContains, {}}, {kSdParseErrors, {"JSON-LD block 1: x"}}}));
}

TEST(StructuredDataFindings, IdsAreTheCataloguesOwn) {
  for (std::string_view id : {kSdJsonLd, kSdMicrodata, kSdRdfa, kSdContains, kSdMissing,
                              kSdParseErrors, kSdValidationErrors, kSdValidationWarnings}) {
    const FilterDef* def = find_filter(id);
    ASSERT_NE(def, nullptr) << id;
    EXPECT_EQ(def->tab, core::Tab::structured_data) << id;
  }
}

}  // namespace
}  // namespace quarnel::analysis
