/*
 * Checks the structured-data findings at two levels. Whole HTML pages are parsed and run through
 * the per-page rules, which covers the parser, the validator and the summarised detail together.
 * Hand-built StructuredData records then go straight to structured_data_findings, to reach
 * combinations that are easier to state without HTML. A last test ties the finding ids to the
 * catalogue.
 */
#include "analysis/structured_data/structured_data_rules.h"

#include <gtest/gtest.h>

#include "analysis/finding_catalogue.h"
#include "analysis/rules/rule_cases.h"
#include "parse/parse_fixtures.h"
#include "parse/parse_page.h"

namespace quarnel::analysis {
namespace {

using F = StructuredDataFinding;
using testing::Expected;
using testing::RuleCase;

// Whole fixture pages, parsed and run through the per-page check.
RuleCase page_case(std::string name, std::string body, std::vector<Expected> expected) {
  const std::string html = "<!DOCTYPE html><html><head><title>t</title></head><body>" + body +
                           "</body></html>";
  // The lambda holds its own copy of html, since it is called after this function has returned. It
  // replaces page.data only, and takes the URL from the page it is given.
  return {std::move(name),
          [html](core::PageRecord& page, core::CrawlConfig& config) {
            page.data = parse::parse_page(parse::testing::html_fetch(html, page.url), config);
          },
          std::move(expected)};
}

std::string ld(std::string_view json) {
  return "<script type=\"application/ld+json\">" + std::string(json) + "</script>";
}

// The stale-date id is watched beside the group's own, otherwise the row with a date in the future
// would say nothing about staleness.
const std::vector<std::string> kWatched = {"structured_data.", "geo.stale_date"};

TEST(StructuredDataRules, FixturePages) {
  // Far deeper than the JSON parser accepts: the matching row expects a recursion-limit error at
  // column 128, not a crash.
  const std::string deep(5000, '[');
  // Details show the first three texts and count the rest. In the bare offer row the fourth
  // warning is the date 31/12/2025, and no priceCurrency error appears because there is neither
  // price nor lowPrice. In the document errors row the three document errors come first, and the
  // three more are Offer.price and two from the Review. In the row that is not JSON, column 19 is
  // the closing brace after the comma. Parse failures appear twice, once from the page parser and
  // once from the validator.
  const std::vector<RuleCase> cases = {
      page_case("no markup", "<p>plain</p>", {{"structured_data.missing", {}}}),
      page_case("a valid organisation",
                ld(R"({"@context": "https://schema.org", "@type": "Organization", "name": "Shop",
                      "url": "https://shop.test/", "logo": "https://shop.test/logo.png"})"),
                {{"structured_data.json_ld", {}}, {"structured_data.contains", {}}}),
      page_case(
          "a product with a bare offer and a misspelt property",
          ld(R"({"@context": "https://schema.org", "@type": "Product", "name": "Lamp",
                "image": "l.jpg", "description": "A lamp", "sku": "L1", "brand": "Lumo",
                "colour": "red", "offers": {"@type": "Offer", "priceValidUntil": "31/12/2025"}})"),
          {{"structured_data.json_ld", {}},
           {"structured_data.contains", {}},
           {"structured_data.validation_errors", "Offer.price: required property is missing"},
           {"structured_data.validation_warnings",
            "Product.colour: property is not recognised for this type, "
            "Offer.availability: recommended property is missing, "
            "Offer.url: recommended property is missing (+1 more)"}}),
      page_case("document errors of a block, five errors summarised",
                ld(R"([{"@type": "Offer"}, "x", {"@context": "https://schema.org"},
                       {"@context": "https://schema.org", "@type": "Review"}])"),
                {{"structured_data.json_ld", {}},
                 {"structured_data.contains", {}},
                 {"structured_data.validation_errors",
                  "(document).@context: missing or non-schema.org @context, "
                  "(document): top-level JSON-LD value is not an object, "
                  "(document).@type: node has no @type (+3 more)"},
                 {"structured_data.validation_warnings",
                  "Offer.availability: recommended property is missing, "
                  "Offer.url: recommended property is missing, "
                  "Offer.priceValidUntil: recommended property is missing (+1 more)"}}),
      page_case("microdata of an unknown type",
                R"(<div itemscope itemtype="https://schema.org/Product https://example.test/Widget">
                     <span itemprop="name">Lamp</span></div>)",
                {{"structured_data.microdata", {}},
                 {"structured_data.contains", {}},
                 {"structured_data.validation_warnings",
                  "Widget: type is not a recognised schema.org type"}}),
      page_case("RDFa only",
                R"(<div vocab="https://schema.org/" typeof="Person">
                     <span property="name">Jo</span></div>)",
                {{"structured_data.rdfa", {}}, {"structured_data.contains", {}}}),
      page_case("all three kinds",
                ld(R"({"@context": "https://schema.org", "@type": "Thing"})") +
                    R"(<div itemscope itemtype="https://schema.org/Thing"></div>
                       <div typeof="schema:Thing"></div>)",
                {{"structured_data.json_ld", {}},
                 {"structured_data.microdata", {}},
                 {"structured_data.rdfa", {}},
                 {"structured_data.contains", {}}}),
      page_case("a block that is not JSON", ld(R"({"@type": "Thing",})"),
                {{"structured_data.json_ld", {}},
                 {"structured_data.contains", {}},
                 {"structured_data.parse_errors",
                  "JSON-LD block 1: trailing comma at line 1 column 19, "
                  "invalid JSON: trailing comma at line 1 column 19"}}),
      page_case("a blank block", ld("  "),
                {{"structured_data.contains", {}},
                 {"structured_data.parse_errors",
                  "JSON-LD block 1: empty JSON-LD block, "
                  "invalid JSON: EOF while parsing a value at line 1 column 0"}}),
      page_case("a block in an HTML comment reads as JSON",
                ld("<!--\n{\"@context\": \"https://schema.org\", \"@type\": \"Thing\"}\n-->"),
                {{"structured_data.json_ld", {}}, {"structured_data.contains", {}}}),
      page_case("a hostile block nested thousands deep", ld(deep),
                {{"structured_data.json_ld", {}},
                 {"structured_data.contains", {}},
                 {"structured_data.parse_errors",
                  "JSON-LD block 1: recursion limit exceeded at line 1 column 128, "
                  "invalid JSON: recursion limit exceeded at line 1 column 128"}}),
      page_case("a date in the future is never stale",
                ld(R"({"@context": "https://schema.org", "@type": "Thing",
                      "dateModified": "2999-01-01"})"),
                {{"structured_data.json_ld", {}}, {"structured_data.contains", {}}}),
  };
  testing::expect_cases(cases, kWatched);
}

// The stale finding's age depends on today, so its detail is checked by
// shape here; the day count itself is tested with a fixed clock.
TEST(StructuredDataRules, StaleContentOnIndexablePagesOnly) {
  // The page carries two dates, 2001-02-03 in the meta tag and 2000-01-01 inside the graph. The
  // finding is expected to name the first, without its time of day.
  const std::string html =
      "<html><head><title>t</title><meta property='article:published_time' "
      "content='2001-02-03T04:05:06Z'></head><body>" +
      ld(R"({"@context": "https://schema.org", "@type": "WebPage",
            "@graph": [{"@type": "WebPage", "dateModified": "2000-01-01"}]})") +
      "</body></html>";
  core::PageRecord page = testing::html_page();
  const core::CrawlConfig config;
  page.data = parse::parse_page(parse::testing::html_fetch(html, page.url), config);
  const auto stale = testing::watched_findings(check_response_rules(page, config), {"geo."});
  // These have to be ASSERTs: the lines below index the vector and dereference the optional, which
  // must not happen when either is empty.
  ASSERT_EQ(stale.size(), 1u);
  EXPECT_EQ(stale[0].id, "geo.stale_date");
  ASSERT_TRUE(stale[0].detail);
  EXPECT_TRUE(stale[0].detail->starts_with("2001-02-03 (")) << *stale[0].detail;
  EXPECT_TRUE(stale[0].detail->ends_with(" days old)")) << *stale[0].detail;

  // Only the indexability fields change and the parsed data stays, so the finding can vanish for
  // no other reason.
  page.indexability = core::Indexability::non_indexable;
  page.indexability_reason = "noindex";
  EXPECT_TRUE(testing::watched_findings(check_response_rules(page, config), {"geo.stale_date"})
                  .empty());
}

// The kind check skips blank blocks and nothing else is set, so the page counts as missing. The
// validator still tries to parse the block and reports it. On a parsed page the parser adds its
// own parse error, which is why the blank block row above expects contains.
TEST(StructuredDataFindings, BlankBlockRecordIsMissingYetUnparsed) {
  core::StructuredData data;
  data.json_ld = {" "};
  EXPECT_EQ(structured_data_findings(data),
            (std::vector<F>{{kSdMissing, {}},
                            {kSdParseErrors,
                             {"invalid JSON: EOF while parsing a value at line 1 column 0"}}}));
}

// A block the page's cut at its size broke off is JSON-LD of the page, but
// no broken JSON of the site's: it is not judged.
TEST(StructuredDataFindings, ABlockCutWithThePageIsNoParseError) {
  core::StructuredData data;
  // The text is also invalid JSON, with an open string and no closing brace, so the mark at its
  // end is what keeps the parse error away. The block is not blank, so it still counts as JSON-LD.
  data.json_ld = {"{\"@type\": \"Product\", \"name\": \"nn" + std::string(core::kExtractionCutMark)};
  EXPECT_EQ(structured_data_findings(data), (std::vector<F>{{kSdJsonLd, {}}, {kSdContains, {}}}));
}

// Each record sets one field, so each reaches a different operand of the contains condition while
// no markup kind is found. A parse error already in the record is passed on unchanged.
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
  // The ids are plain string constants, so a spelling that differs from the catalogue would
  // compile. The lookup here is what catches it.
  for (std::string_view id : {kSdJsonLd, kSdMicrodata, kSdRdfa, kSdContains, kSdMissing,
                              kSdParseErrors, kSdValidationErrors, kSdValidationWarnings}) {
    const FilterDef* def = find_filter(id);
    // Stops the test on an unknown id, because def is dereferenced next.
    ASSERT_NE(def, nullptr) << id;
    EXPECT_EQ(def->tab, core::Tab::structured_data) << id;
  }
}

}  // namespace
}  // namespace quarnel::analysis
